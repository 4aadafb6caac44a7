#pragma once

#include <QStringList>
#include <optional>
#include <string>

namespace quenmoor {

class MainForm;

// What the command line asks of the window, once Qt has taken out its own options.
struct StartRequest {
    std::optional<std::string> file; // a FILE to load at start
    std::string usageError;          // non-empty when the arguments make no sense
};

// `arguments` as QApplication::arguments() gives them, program name first.
[[nodiscard]] StartRequest parseStartArguments(const QStringList& arguments);

// Loads `file` as soon as the event loop runs, so an error box appears over the shown window.
void openAtStart(MainForm& form, const std::string& file);

} // namespace quenmoor
