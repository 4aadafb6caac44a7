#pragma once

#include <string>
#include <string_view>

#include "platform/expected.h"

namespace quenmoor {

// Text the window only shows (labels, values, messages, tips) in the UTF-16 the system draws:
// bytes that are not UTF-8 are shown as U+FFFD rather than not at all.
[[nodiscard]] std::wstring displayText(std::string_view utf8);

// A file name from the system (the open dialog, a drop, the command line) as UTF-8 that names
// the same file again. A Windows name may hold a lone surrogate, which UTF-8 cannot carry: that
// name is an error rather than a lookalike.
[[nodiscard]] Expected<std::string> exactFileName(std::wstring_view utf16);

} // namespace quenmoor
