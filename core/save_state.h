#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace quenmoor {

// The two values of a save state, as bytes.
struct FieldValues {
    std::uint8_t starsLeft = 0;
    std::uint8_t lives = 0;
};

// The two values in their display form, as the editor's boxes hold them.
struct FieldTexts {
    std::string starsLeft;
    std::string lives;
};

[[nodiscard]] FieldTexts toTexts(const FieldValues& values);

// Reads the two values of a save state. Opens the file read-only and never creates it; a
// position beyond the end of the file reads as 0.
[[nodiscard]] Expected<FieldValues> LoadState(const std::string& fileName);

// Writes the given texts into a save state, in place: only the two field bytes may change, and
// a file shorter than a position grows to hold it. A field given as nullopt is left as it is.
// All or nothing: both texts are converted before anything is written, and a failing write or
// flush puts back what was written (and the old length) before the failure is reported.
// Success is returned only once the bytes are on disk. Gives the values the file now holds.
[[nodiscard]] Expected<FieldValues> SaveState(const std::string& fileName,
                                              std::optional<std::string_view> starsLeft,
                                              std::optional<std::string_view> lives);

} // namespace quenmoor
