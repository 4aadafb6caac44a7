/*
 * Converts between UTF-8 and UTF-16 through MultiByteToWideChar and WideCharToMultiByte. wideFrom
 * and narrowFrom each call the API twice: once without a buffer to learn the length, then again to
 * fill a string of exactly that length. The public functions choose strict or lenient conversion
 * and decide what a failure becomes: nothing, or an empty string. toUtf8Keeping walks the text
 * itself, so each lone surrogate gets its own three-byte form while the well-formed runs between
 * them go through toUtf8.
 */
#include "platform/wide_text.h"

#include <windows.h>

#include <limits>

namespace quenmoor {

namespace {

// The conversions themselves; `strict` refuses what the other encoding cannot hold exactly
// instead of putting U+FFFD in its place. Win32 counts in int: a longer text fails.
std::optional<std::wstring> wideFrom(std::string_view text, bool strict) {
    // An empty input makes the API return 0, which the check below would read as failure.
    if (text.empty())
        return std::wstring{};
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int size = static_cast<int>(text.size());
    // Passing the size rather than -1 converts embedded NULs and leaves the terminator out of the
    // count.
    const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
    // With MB_ERR_INVALID_CHARS, a byte that is not UTF-8 makes the call fail here.
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    // Same input and flags as the measuring call, so the length fits exactly.
    MultiByteToWideChar(CP_UTF8, flags, text.data(), size, wide.data(), length);
    return wide;
}

std::optional<std::string> narrowFrom(std::wstring_view text, bool strict) {
    if (text.empty())
        return std::string{};
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::nullopt;
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, flags, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

} // namespace

std::optional<std::wstring> toUtf16(std::string_view text) {
    return wideFrom(text, true);
}

std::wstring toUtf16Shown(std::string_view text) {
    // Lenient mode puts U+FFFD in place of bad bytes, so only an over-long text or a failing call
    // gives the empty string.
    return wideFrom(text, false).value_or(std::wstring{});
}

std::string toUtf8(std::wstring_view text) {
    return narrowFrom(text, false).value_or(std::string{});
}

std::optional<std::string> toUtf8Exact(std::wstring_view text) {
    return narrowFrom(text, true);
}

std::string toUtf8Keeping(std::wstring_view text) {
    std::string out;
    std::size_t start = 0; // the well-formed part not yet converted
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        // A high surrogate followed by a low one is a valid pair and stays in the run for toUtf8.
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i; // a pair: one character
            continue;
        }
        if (!high && !low)
            continue;
        // The run before the lone surrogate is converted first, so the output keeps its order.
        out += toUtf8(text.substr(start, i - start));
        const auto unit = static_cast<unsigned>(c);
        // Three bytes as for any character from U+0800 to U+FFFF: a lone 0xD800 gives ED A0 80.
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
        start = i + 1;
    }
    // The run after the last lone surrogate, or the whole text when there was none.
    return out + toUtf8(text.substr(start));
}

} // namespace quenmoor
