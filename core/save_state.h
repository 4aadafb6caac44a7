#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/save_state_fields.h"
#include "platform/expected.h"

namespace quenmoor {

using FieldValues = PerField<std::uint8_t>;                // the two values, as bytes
using FieldTexts = PerField<std::string>;                  // the two values in their display form
using FieldUpdate = PerField<std::optional<std::uint8_t>>; // the bytes to write; empty: keep

[[nodiscard]] FieldTexts toTexts(const FieldValues& values);

// How long a load or save waits for another save of the same file to finish.
inline constexpr std::chrono::milliseconds kLockTimeout{10000};

// What a load found in a file.
struct LoadedState {
    FieldValues values;
    // Empty when the file looks like a save state of the emulator; otherwise why it does not.
    std::string notASaveState;
    // The file's length as it was read.
    std::uint64_t size = 0;
};

// Told, once, when a load or save has waited about a second for another program that holds the
// file (a lease another program keeps on it); the notice names the file and what it waits for.
using WaitNotice = std::function<void(const Error& notice)>;

// Reads the two values of a file. Opens it read-only and never creates it; a position beyond
// the end of the file reads as 0. Waits for a save of the same file in progress to finish; a
// requested `stop` ends that wait (or one for a lease) early, and `lockWaiting` is told once it
// has to wait.
[[nodiscard]] Expected<LoadedState> LoadState(const std::string& fileName,
                                              std::chrono::milliseconds lockTimeout = kLockTimeout,
                                              const WaitNotice& onWait = {},
                                              std::stop_token stop = {},
                                              std::function<void()> lockWaiting = {});

// A typed text that was refused: its field, and why (the error's subject is the field's label,
// so its message names the field).
struct RefusedField {
    FieldId field;
    Error why;
};

// Converts typed texts (empty: leave that field as it is) into the bytes to write; the first
// text refused, in table order, is the one reported.
[[nodiscard]] ExpectedOf<FieldUpdate, RefusedField>
ParseFieldTexts(const PerField<std::optional<std::string_view>>& texts);

struct SaveOptions {
    // Refuse a file that does not look like a save state of the emulator.
    bool onlySaveStates = false;
    std::chrono::milliseconds lockTimeout = kLockTimeout;
    // Before the first write, copy the file to its name with this suffix added; where the copy
    // cannot be made, the file is not touched.
    std::optional<std::string> backupSuffix = {};
    // Told when the save has waited about a second for another program that holds the file.
    WaitNotice onWait = {};
    // Ends a wait for another program (its lock, or its lease) early, and nothing is written;
    // `lockWaiting` is told once the save has to wait.
    std::stop_token stop = {};
    std::function<void()> lockWaiting = {};
    // Refuse, as not a save state, a file too short to hold both fields (which the save would
    // lengthen), whatever else it holds.
    bool refuseTooShort = false;
};

struct SavedState {
    FieldValues before; // what the file held
    FieldValues after;  // what it holds now
    // What the user should know of a save that succeeded: a backup whose name may not survive a
    // crash.
    std::vector<Error> warnings = {};
};

// Writes the given bytes into a file, in place: only the field bytes may change, and a file
// shorter than a position grows to hold it, before any byte changes.
// - A save of both fields is one write of the span between them, so a process killed at any
//   moment leaves both values old or both new.
// - All or nothing: a failing write or flush puts back what was written (and the old length)
//   before the failure is reported.
// - One save at a time: the file is locked from reading its old bytes until it is closed.
// - Success is returned only once the bytes are on disk.
[[nodiscard]] Expected<SavedState> SaveState(const std::string& fileName, const FieldUpdate& update,
                                             const SaveOptions& options = {});

} // namespace quenmoor
