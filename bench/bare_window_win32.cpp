// The baseline for start-up time and memory under Windows: a bare Win32 program that shows an
// empty window of the editor's size (a File menu over a 274 x 103 client area), and nothing else.
// With QUENMOOR_START_TRACE set to a file name, it writes there when its window's first WM_PAINT
// came, as Quenmoor.exe's start-up trace does (the same first line, then its marks).
//
// Built again with parts of what Quenmoor.exe does before its first paint, to tell what each
// costs (bench/CMakeLists.txt; the manifest is the program's, linked as a resource):
//   BARE_COMMON_CONTROLS  imports comctl32 and calls InitCommonControlsEx, as the program does
//   BARE_CONTROLS         the program's seven controls, in the system's message font
//   BARE_TOOLTIPS         a tooltip control with a tool over each of them
// Such a variant is titled as the program is, so scripts/bench's start-up script can time it in
// the program's place.
#include <windows.h>

#if defined(BARE_COMMON_CONTROLS) || defined(BARE_TOOLTIPS)
#include <commctrl.h>
#endif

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

#ifndef BARE_TITLE
#define BARE_TITLE L"Bare Window"
#endif

#ifdef BARE_CONTROLS
void createControls(HWND window, HINSTANCE instance) {
    struct Control {
        const wchar_t* className;
        const wchar_t* text;
        DWORD style;
        DWORD exStyle;
        RECT place; // left, top, width, height
    };
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    const Control controls[] = {
        {L"STATIC", L"Stars Left", kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, {16, 32, 49, 17}},
        {L"EDIT", L"", kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, {72, 24, 41, 19}},
        {L"STATIC", L"Lives", kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, {16, 56, 49, 17}},
        {L"EDIT", L"", kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, {72, 48, 41, 19}},
        {L"BUTTON", L"Save!", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, {128, 24, 57, 25}},
        {L"BUTTON", L"Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, {128, 56, 57, 25}},
        {L"BUTTON", L"Fantastic Dizzy ", kChild | BS_GROUPBOX, 0, {8, 8, 257, 89}},
    };
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
#ifdef BARE_TOOLTIPS
    const HWND tips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance, nullptr);
    wchar_t tipText[] = L"tip";
#endif
    for (const Control& c : controls) {
        const HWND control =
            CreateWindowExW(c.exStyle, c.className, c.text, c.style, c.place.left, c.place.top,
                            c.place.right, c.place.bottom, window, nullptr, instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
#ifdef BARE_TOOLTIPS
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = window;
        tool.lpszText = tipText;
        tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
#endif
    }
}
#endif

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    GetSystemTimePreciseAsFileTime(&started);
#ifdef BARE_COMMON_CONTROLS
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
#endif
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
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, BARE_TITLE, kStyle, CW_USEDEFAULT,
                                  CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                                  nullptr, bar, instance, nullptr);
#ifdef BARE_CONTROLS
    createControls(window, instance);
#endif
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
