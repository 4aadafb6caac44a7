#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenmoor {

// What the command line asks of the window.
struct StartRequest {
    std::optional<std::string> file; // a FILE to load at start, its bytes exactly as given
    std::string usageError;          // non-empty when the arguments make no sense
};

// The arguments after the program's name, once the window toolkit has taken out its own options
// from those before "--"; everything after "--" is a file name.
[[nodiscard]] StartRequest parseStartArguments(std::span<const std::string_view> arguments);

} // namespace quenmoor
