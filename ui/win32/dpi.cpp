/*
 * Answers DPI questions for windows and their sizes. It uses the per-monitor user32 functions when
 * the running system exports them, and otherwise falls back to the older system-wide calls,
 * scaling their results by hand. Each function is looked up by name once, into a static table
 * shared by every function here. Each public function checks its entry and takes the fallback when
 * the entry is null.
 */
#include "ui/win32/dpi.h"

#include "editor/window_layout.h"
#include "ui/win32/scoped_gdi.h"

namespace quenmoor::dpi {
namespace {

using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using GetDpiForSystemCall = UINT(WINAPI*)();
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using SystemParametersInfoForDpiCall = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using GetSystemMetricsForDpiCall = int(WINAPI*)(int, UINT);

// Null when user32 is not loaded or does not export `name`; callers read null as "not on this
// system".
template <class Call> Call user32(const char* name) {
    // user32 is loaded by every program with a window; the handle needs no freeing.
    const HMODULE module = GetModuleHandleW(L"user32.dll");
    return module ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

struct Calls {
    GetDpiForWindowCall getDpiForWindow = user32<GetDpiForWindowCall>("GetDpiForWindow");
    GetDpiForSystemCall getDpiForSystem = user32<GetDpiForSystemCall>("GetDpiForSystem");
    AdjustWindowRectExForDpiCall adjustWindowRectExForDpi =
        user32<AdjustWindowRectExForDpiCall>("AdjustWindowRectExForDpi");
    SystemParametersInfoForDpiCall systemParametersInfoForDpi =
        user32<SystemParametersInfoForDpiCall>("SystemParametersInfoForDpi");
    GetSystemMetricsForDpiCall getSystemMetricsForDpi =
        user32<GetSystemMetricsForDpiCall>("GetSystemMetricsForDpi");
};

const Calls& calls() {
    // A function-local static, so every lookup runs once, on the first call from any function
    // here.
    static const Calls found;
    return found;
}

} // namespace

UINT ofSystem() {
    if (calls().getDpiForSystem)
        return calls().getDpiForSystem();
    // Without GetDpiForSystem, the screen's vertical pixels per inch are read instead; no DC or a
    // non-positive value gives kDefault.
    const WindowDC screen(nullptr);
    const int found = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return found > 0 ? static_cast<UINT>(found) : kDefault;
}

UINT ofWindow(HWND window) {
    if (calls().getDpiForWindow) {
        // A zero answer falls through to the system's DPI.
        if (const UINT found = calls().getDpiForWindow(window))
            return found;
    }
    return ofSystem();
}

int fromTwips(int twips, UINT dpi) {
    return pixelsFromTwips(twips, static_cast<int>(dpi)); // as every view of the window rounds
}

RECT windowRectFor(RECT client, DWORD style, bool hasMenu, DWORD exStyle, UINT dpi) {
    if (calls().adjustWindowRectExForDpi)
        calls().adjustWindowRectExForDpi(&client, style, hasMenu, exStyle, dpi);
    else
        AdjustWindowRectEx(&client, style, hasMenu, exStyle);
    return client;
}

LOGFONTW messageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // Missing or failing, this falls back to the system-DPI call below.
    if (calls().systemParametersInfoForDpi &&
        calls().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                           dpi))
        return metrics.lfMessageFont;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        LOGFONTW fallback{};
        // If even that fails, the stock GUI font's description is used.
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof fallback, &fallback);
        metrics.lfMessageFont = fallback;
    }
    // Without per-monitor DPI the system font is sized for the system's DPI.
    metrics.lfMessageFont.lfHeight =
        MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(ofSystem()));
    // Rescaled above, for example an lfHeight of -12 at a system DPI of 96 becomes -18 when `dpi`
    // is 144.
    return metrics.lfMessageFont;
}

int systemMetric(int index, UINT dpi) {
    if (calls().getSystemMetricsForDpi)
        return calls().getSystemMetricsForDpi(index, dpi);
    // For example, 32 pixels at a system DPI of 96 becomes MulDiv(32, 120, 96) = 40 at a `dpi` of
    // 120.
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(ofSystem()));
}

} // namespace quenmoor::dpi
