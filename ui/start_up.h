#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenmoor {

class MainForm;

// What the command line asks of the window.
struct StartRequest {
    std::optional<std::string> file; // a FILE to load at start, its bytes exactly as given
    std::string usageError;          // non-empty when the arguments make no sense
};

// `arguments` after the program's name, as Qt has left them: its own options taken out of those
// before "--"; everything after "--" is a file name.
[[nodiscard]] StartRequest parseStartArguments(std::span<const std::string_view> arguments);

// Loads `file` as soon as the event loop runs, so an error box appears over the shown window.
void openAtStart(MainForm& form, const std::string& file);

} // namespace quenmoor
