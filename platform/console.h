#pragma once

#include <cstdio>
#include <string_view>

namespace quenmoor {

enum class ConsoleWrite {
    NotAConsole, // nothing written: the stream takes the UTF-8 bytes as they are
    Written,
    Failed,
};

// Writes UTF-8 text to a stream that is a console window, through the console's own UTF-16
// interface, so that every name shows as it is whatever the console's code page. A file, a pipe
// or a POSIX terminal is not a console.
[[nodiscard]] ConsoleWrite writeToConsole(std::FILE* stream, std::string_view text);

} // namespace quenmoor
