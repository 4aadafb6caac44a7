/*
 * Converts between UTF-8 and UTF-16 in two passes: one call asks for the needed length, and a
 * second fills a buffer of exactly that size. toUtf8 and exactFileName share utf8From and differ
 * only in whether UTF-16 that is not well formed fails.
 */
#include "ui/win32/wide_text.h"

#include "ui/win32/windows_api.h"

#include <limits>

namespace quenmoor {
namespace {

// Longer input is clamped, so only its first INT_MAX units would be converted.
int lengthOf(std::size_t size) {
    // Win32 counts in int; no text the window handles comes near that.
    return size > static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(size);
}

std::string utf8From(std::wstring_view utf16, DWORD flags, bool& ok) {
    ok = true;
    if (utf16.empty())
        return {};
    const int length = lengthOf(utf16.size());
    // With WC_ERR_INVALID_CHARS, a lone surrogate makes this return 0, which sets `ok` to false.
    // Without the flag, the surrogate is replaced instead.
    const int needed =
        WideCharToMultiByte(CP_UTF8, flags, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        ok = false;
        return {};
    }
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, flags, utf16.data(), length, out.data(), needed, nullptr, nullptr);
    return out;
}

} // namespace

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int length = lengthOf(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    // A failing conversion gives an empty string, the same as empty input does.
    if (needed <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), needed);
    return out;
}

std::string toUtf8(std::wstring_view utf16) {
    bool ok = false;
    return utf8From(utf16, 0, ok);
}

Expected<std::string> exactFileName(std::wstring_view utf16) {
    bool ok = false;
    std::string exact = utf8From(utf16, WC_ERR_INVALID_CHARS, ok);
    if (!ok)
        return Unexpected(Error{Error::Kind::Open, toUtf8(utf16),
                                "its name holds a character that is not valid Unicode; rename it",
                                0});
    return exact;
}

} // namespace quenmoor
