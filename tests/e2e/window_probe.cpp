// window_probe.exe: what the end-to-end test under wine reads of the windows on screen, from a
// process of its own, as a user would see them. For each shown top-level window:
//   window<TAB>TITLE<TAB>[active]<TAB>CLIENT_WIDTHxCLIENT_HEIGHT
// then one line for each of its controls, in Z order (the order of Tab):
//   CLASS#N<TAB>TEXT<TAB>[focus]
// where N counts the controls of that class in the window from 1. Texts are read with
// WM_GETTEXT, which reaches another process's controls; output is UTF-8, lines end with LF.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring textOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return L"?";
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    text.resize(static_cast<std::size_t>(copied));
    // One line per control: a line break in a text would read as another control.
    for (wchar_t& c : text)
        if (c == L'\n' || c == L'\r' || c == L'\t')
            c = L' ';
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[256]{};
    GetClassNameW(window, name, 256);
    return name;
}

// Collects the windows an enumeration hands over (a named function: a lambda would have the
// wrong calling convention on 32-bit Windows).
BOOL CALLBACK collect(HWND window, LPARAM windows) {
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
    return TRUE;
}

void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void describe(HWND window) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
    RECT client{};
    GetClientRect(window, &client);
    print("window\t" + utf8(textOf(window)) +
          (thread.hwndActive == window ? "\tactive\t" : "\t\t") + std::to_string(client.right) +
          "x" + std::to_string(client.bottom));

    std::vector<HWND> controls;
    EnumChildWindows(window, collect, reinterpret_cast<LPARAM>(&controls));
    std::map<std::wstring, int> counts;
    for (HWND control : controls) {
        if (!IsWindowVisible(control))
            continue;
        const std::wstring kind = classOf(control);
        const int n = ++counts[kind];
        print(utf8(kind) + "#" + std::to_string(n) + "\t" + utf8(textOf(control)) +
              (thread.hwndFocus == control ? "\tfocus" : "\t"));
    }
}

} // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<HWND> windows;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows)
        if (IsWindowVisible(window))
            describe(window);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
