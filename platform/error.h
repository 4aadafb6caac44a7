#pragma once

#include <string>

namespace quenmoor {

// What failed, on which file or field, and why: enough for one message a user can act on.
struct Error {
    enum class Kind {
        Open,         // the file could not be opened
        NotRegular,   // the path names a directory, FIFO, device or socket
        Stat,         // the file's kind or size could not be read
        Read,         // a byte could not be read
        Write,        // a byte could not be written
        Resize,       // a grown file could not be returned to its old length
        Flush,        // the written bytes could not be forced to disk
        Close,        // closing reported a failure
        TypeMismatch, // a text is not a number
        Overflow,     // a number lies outside 0 to 255 after rounding
    };

    Kind kind;
    std::string subject; // the file's path, or the field's label for a value
    std::string detail;  // the system's reason, or the offending text
    int errorNumber = 0; // errno for a system failure, else 0

    // One line: names the subject and what is wrong with it.
    [[nodiscard]] std::string message() const;
};

} // namespace quenmoor
