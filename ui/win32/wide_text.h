#pragma once

#include <string>
#include <string_view>

#include "platform/expected.h"

namespace quenmoor {

// Text inside the program is UTF-8; the Win32 calls take UTF-16. Bytes that are not UTF-8 (or
// UTF-16 that is not well formed) become U+FFFD: for text that is only shown.
[[nodiscard]] std::wstring toWide(std::string_view utf8);
[[nodiscard]] std::string toUtf8(std::wstring_view utf16);

// A file name from the system, as UTF-8 that names the same file again. A Windows name may hold a
// lone surrogate, which UTF-8 cannot carry: that name is an error rather than a lookalike.
[[nodiscard]] Expected<std::string> exactFileName(std::wstring_view utf16);

} // namespace quenmoor
