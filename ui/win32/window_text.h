#pragma once

#include <string>
#include <string_view>

#include "platform/expected.h"

namespace quenmoor {

// A file name from the system (the open dialog, a drop, the command line) as UTF-8 that names
// the same file again. A Windows name may hold a lone surrogate, which UTF-8 cannot carry: that
// name is an error rather than a lookalike.
[[nodiscard]] Expected<std::string> exactFileName(std::wstring_view utf16);

} // namespace quenmoor
