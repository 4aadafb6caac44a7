#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/save_state_fields.h"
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

// The bytes a save writes, in field-table order; a field left empty keeps what the file holds.
using FieldUpdate = std::array<std::optional<std::uint8_t>, kFields.size()>;

// Converts typed texts (nullopt: leave that field as it is) into the bytes to write. A refused
// text's error names its field.
[[nodiscard]] Expected<FieldUpdate> ParseFieldTexts(std::optional<std::string_view> starsLeft,
                                                    std::optional<std::string_view> lives);

// Writes the given bytes into a save state, in place: only the two field bytes may change, and
// a file shorter than a position grows to hold it. All or nothing: a failing write or flush
// puts back what was written (and the old length) before the failure is reported. Success is
// returned only once the bytes are on disk. Gives the values the file now holds.
[[nodiscard]] Expected<FieldValues> SaveState(const std::string& fileName,
                                              const FieldUpdate& update);

// ParseFieldTexts, then SaveState: a bad text writes nothing, since both texts are converted
// before the file is touched.
[[nodiscard]] Expected<FieldValues> SaveState(const std::string& fileName,
                                              std::optional<std::string_view> starsLeft,
                                              std::optional<std::string_view> lives);

} // namespace quenmoor
