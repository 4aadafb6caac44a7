#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "version.h"

namespace quenmoor {

// What the command line asks of the window program.
struct StartRequest {
    enum class Kind {
        Open,       // show the window, with `file` loaded if given
        Help,       // print the usage and end
        Version,    // print kVersionAnswer and end
        UsageError, // say `usageError` and end
    };
    Kind kind = Kind::Open;
    std::optional<std::string> file; // a FILE to load at start, its bytes exactly as given
    std::string usageError;          // what makes no sense in the arguments
};

// What the window program answers to --version.
inline constexpr std::string_view kVersionAnswer = QUENMOOR_APP_NAME " " QUENMOOR_VERSION_TEXT;

// Whether "/?" asks for help, as it does of the programs of Windows.
enum class SlashQuestion { IsAFileName, AsksForHelp };

// The arguments after the program's name; everything after "--" is a file name. The first of
// --help, -h (or "/?") and --version before "--" is answered whatever else is given, so that a
// request for help is never refused for the rest of the line.
[[nodiscard]] StartRequest parseStartArguments(std::span<const std::string_view> arguments,
                                               SlashQuestion slash = SlashQuestion::IsAFileName);

} // namespace quenmoor
