#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quenmoor {

// What failed, on which file or value, and why: enough for one message a user can act on.
struct Error {
    // How a file's name appears in a message.
    using NameStyle = std::string (*)(std::string_view name);

    // What kind of failure this is. The kinds form an open set: this layer names those of
    // files and the system, and a layer above defines its own the same way, unknown here. Each
    // kind says how its message reads; kinds are compared by identity.
    class Kind {
      public:
        struct Definition {
            const char* name; // for a test's failure report
            std::string (*message)(const Error& error, NameStyle showName);
        };
        constexpr explicit Kind(const Definition& definition) : m_definition(&definition) {}
        [[nodiscard]] const char* name() const { return m_definition->name; }
        [[nodiscard]] std::string message(const Error& error, NameStyle showName) const {
            return m_definition->message(error, showName);
        }
        friend bool operator==(Kind, Kind) = default;

        static const Kind Open;          // the file could not be opened
        static const Kind NotRegular;    // the path names a directory, FIFO, device or socket
        static const Kind Stat;          // the file's kind or size could not be read
        static const Kind Lock;          // the system failed to lock the file
        static const Kind Gone;          // the name led nowhere once the wait for the file ended
        static const Kind WaitCancelled; // a wait for another program was ended on request
        static const Kind WaitTimedOut;  // another program held the file for the whole wait
        static const Kind Read;          // a byte could not be read
        static const Kind Write;         // a byte could not be written
        static const Kind Resize;        // a grown file could not be returned to its old length
        static const Kind Flush;         // the written bytes could not be forced to disk
        static const Kind Close;         // closing reported a failure
        static const Kind Backup;        // a copy of the file could not be made before it changed
        // Not failures: what a user is told while or after the work goes on.
        static const Kind BackupUnsure; // the backup is in place; its name may not survive a crash
        static const Kind Waiting;      // another program holds the file; the work waits for it

      private:
        const Definition* m_definition;
    };

    Kind kind;
    std::string subject;     // the file's path, or what a refused value was given for
    std::string detail;      // the system's reason, or the offending text
    int errorNumber = 0;     // the system's error code for a system failure, else 0
    std::string target = {}; // a second file the failure concerns (the backup), if any

    // A system call failed on `path`: the detail is the system's own text for `code` (an errno,
    // or a GetLastError code on Windows).
    [[nodiscard]] static Error system(Kind kind, std::string path, unsigned long code);
    // A failure on `path` told in the program's own words; `code` is the system's code behind
    // it, where there is one.
    [[nodiscard]] static Error forFile(Kind kind, std::string path, std::string detail,
                                       int code = 0);
    // A refused value: `text` is what was given, `subject` what it was given for.
    [[nodiscard]] static Error forValue(Kind kind, std::string subject, std::string text);

    // The same error, concerning `second` too (the backup a copy was meant for).
    [[nodiscard]] Error concerning(std::string second) &&;

    // The parts of a message one after the other: what a kind's message function builds its line
    // with (one function for all of them, rather than chains of string additions, each of which
    // the compiler would spell out again).
    [[nodiscard]] static std::string joined(std::initializer_list<std::string_view> parts);

    // The name as every message quotes it (quotedName): in double quotes, or escaped where it
    // holds a character that would mislead the reader.
    static std::string quoted(std::string_view name);

    // One line: names the subject and what is wrong with it.
    [[nodiscard]] std::string message(NameStyle showName = quoted) const;
};

} // namespace quenmoor
