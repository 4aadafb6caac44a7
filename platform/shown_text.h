#pragma once

#include <string>
#include <string_view>

namespace quenmoor {

// Names and typed texts as every program here shows them: on a terminal, in output a script
// reads, in a window's messages and tooltips. One rule for all, so a name reads the same
// wherever it appears.

// A file name as it may be shown. An ordinary name is given as it is. A name holding control
// characters, characters that are invisible yet change how the text reads (bidirectional
// controls, zero-width and other format characters, line and paragraph separators) or bytes that
// are not UTF-8 is written in the shell's quoting, as GNU tools write it ('a'$'\n''b'), so no
// name can start a new line, forge a line of output, send an escape sequence to the terminal or
// turn the rest of a message round, and the name can still be pasted back into a shell.
[[nodiscard]] std::string escapedName(std::string_view name);

// The name, or a typed text, as a message quotes it: an ordinary one in double quotes, any other
// escaped as above (already quoted).
[[nodiscard]] std::string quotedName(std::string_view name);

} // namespace quenmoor
