#include "ui/win32/window_text.h"

#include "ui/win32/windows_api.h"

#include <limits>

#include "platform/wide_text.h"

namespace quenmoor {
namespace {

// Win32 counts in int; no text the window handles comes near that.
int lengthOf(std::size_t size) {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(size > kMax ? kMax : size);
}

} // namespace

std::wstring displayText(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int length = lengthOf(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), needed);
    return out;
}

Expected<std::string> exactFileName(std::wstring_view utf16) {
    if (utf16.empty())
        return std::string{};
    const int length = lengthOf(utf16.size());
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length,
                                           nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return Unexpected(Error{Error::Kind::Open, toUtf8(utf16),
                                "its name holds a character that is not valid Unicode; rename it",
                                0});
    std::string exact(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, exact.data(), needed,
                        nullptr, nullptr);
    return exact;
}

} // namespace quenmoor
