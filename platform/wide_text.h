#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenmoor {

// Text as the Windows API takes it: the program works in UTF-8 and meets the system in UTF-16.

// UTF-8 as UTF-16; nothing when the text is not well-formed UTF-8.
[[nodiscard]] std::optional<std::wstring> toUtf16(std::string_view text);

// UTF-8 as UTF-16 for text that is only shown: bytes that are not UTF-8 become U+FFFD rather
// than the whole text being lost.
[[nodiscard]] std::wstring toUtf16Shown(std::string_view text);

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string toUtf8(std::wstring_view text);

// UTF-16 as UTF-8, where a surrogate alone (which Windows names may hold, and UTF-8 cannot)
// keeps its three-byte form (WTF-8). That is no UTF-8, so toUtf16 refuses it: a name holding one
// is refused wherever it is used, shown escaped byte for byte, and never taken for another name.
[[nodiscard]] std::string toUtf8Keeping(std::wstring_view text);

// UTF-16 as UTF-8 that turns back into the same UTF-16; nothing when the text holds an
// unpaired surrogate, which UTF-8 cannot carry.
[[nodiscard]] std::optional<std::string> toUtf8Exact(std::wstring_view text);

} // namespace quenmoor
