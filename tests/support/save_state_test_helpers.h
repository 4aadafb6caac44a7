#pragma once

// What the load and save tests of every platform share: saves and loads as the window and the
// command line make them, and a fresh file in a folder of its own for each test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/save_state.h"
#include "core/save_state_fields.h"
#include "tests/support/error_kind.h"
#include "tests/support/held_lock.h"
#include "tests/support/test_files.h"

namespace quenmoor::test {

// A save of typed texts, as the window makes it.
inline Expected<SavedState> saveTexts(const std::string& path,
                                      std::optional<std::string_view> stars,
                                      std::optional<std::string_view> lives,
                                      const SaveOptions& options = {}) {
    auto update = ParseFieldTexts({stars, lives});
    if (!update)
        return Unexpected(update.error().why);
    return SaveState(path, *update, options);
}

// The values a load found, or its error.
inline Expected<FieldValues> loadValues(const std::string& path,
                                        std::chrono::milliseconds timeout = kWaitTimeout) {
    auto loaded = LoadState(path, {.timeout = timeout});
    if (!loaded)
        return Unexpected(loaded.error());
    return loaded->values;
}

// The values a save left, or its error.
inline Expected<FieldValues> saveValues(const std::string& path,
                                        std::optional<std::string_view> stars,
                                        std::optional<std::string_view> lives) {
    auto saved = saveTexts(path, stars, lives);
    if (!saved)
        return Unexpected(saved.error());
    return saved->after;
}

inline std::uint8_t starsOf(const FieldValues& values) {
    return values[index(FieldId::StarsLeft)];
}
inline std::uint8_t livesOf(const FieldValues& values) {
    return values[index(FieldId::Lives)];
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One type for the tests of every file, so they form one suite.
class SaveStateFile : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = dir.file("dizzy.gs0");
};

} // namespace quenmoor::test
