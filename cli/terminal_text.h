#pragma once

#include <string>
#include <string_view>

namespace quenmoor::cli {

// A file name as it may be shown on a terminal or written into output a script reads. An
// ordinary name is given as it is. A name holding control characters, or bytes that are not
// UTF-8, is written in the shell's quoting, as GNU tools write it ('a'$'\n''b'), so no name can
// start a new line, forge a line of output or send an escape sequence to the terminal, and the
// name can still be pasted back into a shell.
[[nodiscard]] std::string escapedName(std::string_view name);

// The name as a message shows it: an ordinary name in double quotes, any other escaped as above
// (already quoted).
[[nodiscard]] std::string quotedName(std::string_view name);

} // namespace quenmoor::cli
