#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenmoor {

// Text as the Windows API takes it: the program works in UTF-8 and meets the system in UTF-16.

// UTF-8 as UTF-16; nothing when the text is not well-formed UTF-8.
[[nodiscard]] std::optional<std::wstring> toUtf16(std::string_view text);

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string toUtf8(std::wstring_view text);

// The system's own one-line text for a Windows error code, as FormatMessage gives it.
[[nodiscard]] std::string systemErrorText(unsigned long code);

} // namespace quenmoor
