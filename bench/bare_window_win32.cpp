// The baseline for start-up time and memory under Windows: a bare Win32 program that shows an
// empty window of the editor's size (a File menu over a 274 x 103 client area), and nothing else.
// With QUENMOOR_START_TRACE set to a file name, it writes there when its window's first WM_PAINT
// came, as Quenmoor.exe's start-up trace does (the same first line, then its marks).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

FILETIME started; // when wWinMain began, for the trace

ULONGLONG ticksOf(FILETIME time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void traceFirstPaint() {
    static bool done = false;
    const wchar_t* name = _wgetenv(L"QUENMOOR_START_TRACE");
    if (done || !name)
        return;
    done = true;
    FILETIME now, created, exited, kernel, user;
    GetSystemTimePreciseAsFileTime(&now);
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return;
    const auto since = [&created](FILETIME time) {
        return static_cast<double>(ticksOf(time) - ticksOf(created)) / 10000.0;
    };
    constexpr ULONGLONG kFrom1601To1970 = 116444736000000000ULL;
    std::FILE* file = _wfopen(name, L"w");
    if (!file)
        return;
    std::fprintf(file, "%.3f\tprocess created at %.3f ms since 1970 (UTC)\n", 0.0,
                 static_cast<double>(ticksOf(created) - kFrom1601To1970) / 10000.0);
    std::fprintf(file, "%.3f\t+%.3f\twWinMain\n", since(started), since(started));
    std::fprintf(file, "%.3f\t+%.3f\tfirst WM_PAINT\n", since(now), since(now) - since(started));
    std::fclose(file);
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT)
        traceFirstPaint();
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    GetSystemTimePreciseAsFileTime(&started);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BareWindow";
    RegisterClassW(&windowClass);

    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), L"&File");
    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT outer{0, 0, 274, 103};
    AdjustWindowRectEx(&outer, kStyle, TRUE, 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Bare Window", kStyle,
                                  CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                                  outer.bottom - outer.top, nullptr, bar, instance, nullptr);
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
