/*
 * Sends UTF-8 text to a console window as UTF-16 through WriteConsoleW; GetConsoleMode failing on
 * the stream's handle marks a file or pipe. A stream that is no console, or text that does not
 * convert, comes back as NotAConsole for the caller to write as bytes.
 */
#include "platform/console.h"

#include <io.h>
#include <windows.h>

#include "platform/wide_text.h"

namespace quenmoor {

ConsoleWrite writeToConsole(std::FILE* stream, std::string_view text) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return ConsoleWrite::NotAConsole;
    const auto wide = toUtf16(text);
    if (!wide)
        return ConsoleWrite::NotAConsole; // not text: the bytes go as they are
    // Without this flush, bytes still buffered in the C stream would appear after the text written
    // straight to the console.
    if (std::fflush(stream) != 0)         // what went through the stream before comes first
        return ConsoleWrite::Failed;
    const wchar_t* rest = wide->data();
    std::size_t left = wide->size();
    while (left > 0) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
        // Each call takes at most 8192 characters and resumes at what it wrote; a call that fails
        // or writes none ends the loop with Failed rather than spinning.
        if (!WriteConsoleW(handle, rest, chunk, &written, nullptr) || written == 0)
            return ConsoleWrite::Failed;
        rest += written;
        left -= written;
    }
    return ConsoleWrite::Written;
}

} // namespace quenmoor
