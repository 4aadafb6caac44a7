#include "platform/system_text.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace quenmoor {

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

bool isNoSuchFile(unsigned long code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

} // namespace quenmoor
