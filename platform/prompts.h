#pragma once

#include <string>
#include <string_view>

#include "platform/expected.h"

namespace quenmoor {

// The modal open-file dialog. The window holds one and asks it for a file each time it loads.
class OpenFileDialog {
  public:
    virtual ~OpenFileDialog() = default;

    // Filter entries as "Description|pattern", e.g. "Gens Save States|*.gs*".
    virtual void setFilter(std::string filter) = 0;

    // The next showOpen() starts in the folder that holds `file` (none given: where the dialog
    // would start anyway).
    virtual void startIn(const std::string& file) = 0;

    // Shows the dialog and waits until the user closes it. False when the user cancelled; an
    // error when the chosen file's name cannot be passed on exactly.
    [[nodiscard]] virtual Expected<bool> showOpen() = 0;

    // The path chosen at the last showOpen() that returned true, as the system spells it.
    [[nodiscard]] virtual std::string fileName() const = 0;
};

// A modal message with one OK button; returns once the user has dismissed it. The prompt and
// title are shown as plain text: nothing in them (a file name, a typed value) is interpreted.
class MessageBox {
  public:
    enum class Icon { Exclamation, Critical };

    virtual ~MessageBox() = default;
    virtual void show(std::string_view prompt, std::string_view title, Icon icon) = 0;
};

// Ends the program at once: no further events, no questions asked.
class ProgramEnd {
  public:
    virtual ~ProgramEnd() = default;
    virtual void end() = 0;
};

} // namespace quenmoor
