#pragma once

#include <string>
#include <string_view>

namespace quenmoor {

// What failed, on which file or field, and why: enough for one message a user can act on.
struct Error {
    enum class Kind {
        Open,         // the file could not be opened
        NotRegular,   // the path names a directory, FIFO, device or socket
        Stat,         // the file's kind or size could not be read
        Lock,         // the file stayed locked by another save, or could not be locked
        Read,         // a byte could not be read
        Write,        // a byte could not be written
        Resize,       // a grown file could not be returned to its old length
        Flush,        // the written bytes could not be forced to disk
        Close,        // closing reported a failure
        Backup,       // a copy of the file could not be made before it was changed
        NotSaveState, // the file does not look like a save state (where one is required)
        TypeMismatch, // a text is not a number
        Overflow,     // a number lies outside 0 to 255 after rounding
        // Not failures: what a user is told while or after the work goes on.
        BackupUnsure, // the backup is in place, but its name may not survive a crash
        Waiting,      // another program holds the file; the work waits for it to let go
    };

    Kind kind;
    std::string subject;     // the file's path, or the field's label for a value
    std::string detail;      // the system's reason, or the offending text
    int errorNumber = 0;     // the system's error code for a system failure, else 0
    std::string target = {}; // a second file the failure concerns (the backup), if any

    // How a file's name appears in a message.
    using NameStyle = std::string (*)(std::string_view name);

    // The name in double quotes, exactly as given: for a window, where nothing is interpreted.
    static std::string quoted(std::string_view name);

    // One line: names the subject and what is wrong with it.
    [[nodiscard]] std::string message(NameStyle showName = quoted) const;
};

} // namespace quenmoor
