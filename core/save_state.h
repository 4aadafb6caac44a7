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
#include "platform/waiting.h"

namespace quenmoor {

using FieldValues = PerField<std::uint8_t>;                // the two values, as bytes
using FieldTexts = PerField<std::string>;                  // the two values in their display form
using FieldUpdate = PerField<std::optional<std::uint8_t>>; // the bytes to write; empty: keep

[[nodiscard]] FieldTexts toTexts(const FieldValues& values);

// What a load found in a file.
struct LoadedState {
    FieldValues values;
    // Empty when the file looks like a save state of the emulator; otherwise why it does not.
    std::string notASaveState;
    // The file's length as it was read.
    std::uint64_t size = 0;
};

// Reads the two values of a file. Opens it read-only and never creates it; a position beyond
// the end of the file reads as 0. Waits, as `waiting` says, for a save of the same file in
// progress to finish (or another program's lease), and reads the file that has the name then.
[[nodiscard]] Expected<LoadedState> LoadState(const std::string& fileName,
                                              const Waiting& waiting = {});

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
    // Before the first write, copy the file to BackupName(file, suffix); where the copy cannot
    // be made, the file is not touched.
    std::optional<std::string> backupSuffix = {};
    // How the save waits for another program that holds the file: its lock or lease, or the
    // file being replaced meanwhile. A wait ended early writes nothing.
    Waiting waiting = {};
    // Refuse, as not a save state, a file too short to hold both fields (which the save would
    // lengthen), whatever else it holds.
    bool refuseTooShort = false;
};

// Why a backup suffix cannot be used for any file, or nothing when it can: it must not be empty
// or hold a path separator ('/', and '\\' on Windows), so that the backup is always a file
// beside the one saved, in the same folder.
[[nodiscard]] std::optional<std::string> BackupSuffixProblem(std::string_view suffix);

// The name of `fileName`'s backup: FILE+SUFFIX, in FILE's folder. Refused where the suffix is
// (see BackupSuffixProblem), or where the name would lead elsewhere than a name beside the file:
// "." or ".." (and on Windows a name ending in a dot or a space, which Windows would take for
// another).
[[nodiscard]] Expected<std::string> BackupName(const std::string& fileName,
                                               std::string_view suffix);

struct SavedState {
    FieldValues before; // what the file held
    FieldValues after;  // what it holds now
    // What the user should know of a save that succeeded: a backup whose name may not survive a
    // crash.
    std::vector<Error> warnings = {};
};

// Writes the given bytes into a file, in place: only the field bytes may change, and a file
// shorter than a position grows to hold it, before any byte changes.
// - A save of both fields is one write of the span between them, read again under the lock just
//   before that write (after any backup), so a process killed at any moment leaves both values
//   old or both new, and a byte between them holds what it held just before the write call.
// - The file saved is the one that has the name once the lock is held (see
//   ByteFile::openLocked); a name that led nowhere then is Error::Kind::Gone, and nothing is
//   written or backed up.
// - All or nothing: a failing write or flush puts back what was written (and the old length)
//   before the failure is reported.
// - One save at a time: the file is locked from reading its old bytes until it is closed.
// - Success is returned only once the bytes are on disk.
[[nodiscard]] Expected<SavedState> SaveState(const std::string& fileName, const FieldUpdate& update,
                                             const SaveOptions& options = {});

} // namespace quenmoor
