#include "platform/console.h"

namespace quenmoor {

// A terminal here takes UTF-8 bytes through the stream like any file.
ConsoleWrite writeToConsole(std::FILE*, std::string_view) {
    return ConsoleWrite::NotAConsole;
}

} // namespace quenmoor
