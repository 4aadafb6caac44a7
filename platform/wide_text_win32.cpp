#include "platform/wide_text.h"

#include <windows.h>

namespace quenmoor {

std::optional<std::wstring> toUtf16(std::string_view text) {
    if (text.empty())
        return std::wstring{};
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string systemErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The system's texts end in a line break, and a few span several lines: a message is one.
    std::wstring text;
    for (DWORD i = 0; i < length; ++i) {
        const wchar_t c = buffer[i] == L'\r' || buffer[i] == L'\n' ? L' ' : buffer[i];
        if (!(c == L' ' && (text.empty() || text.back() == L' ')))
            text += c;
    }
    LocalFree(buffer);
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    if (text.empty())
        return "system error " + std::to_string(code);
    return toUtf8(text);
}

} // namespace quenmoor
