#pragma once

#include "ui/win32/windows_api.h"

namespace quenmoor {

// The per-monitor DPI functions of Windows 10 (1607 and later), looked up when first used so the
// program still starts on older systems, which lay everything out at the system's DPI instead.
namespace dpi {

inline constexpr UINT kDefault = 96; // the DPI at which the layout's twips are whole pixels

// The DPI a window is shown at: its monitor's under per-monitor awareness, else the system's.
[[nodiscard]] UINT ofWindow(HWND window);

// The system's DPI, for a window that does not exist yet.
[[nodiscard]] UINT ofSystem();

// Twips (1/1440 inch) in whole pixels at `dpi`.
[[nodiscard]] int fromTwips(int twips, UINT dpi);

// The window rectangle that has `client` as its client area, at `dpi`.
[[nodiscard]] RECT windowRectFor(RECT client, DWORD style, bool hasMenu, DWORD exStyle, UINT dpi);

// The system's message font, sized for `dpi`.
[[nodiscard]] LOGFONTW messageFont(UINT dpi);

// A system metric (SM_CXICON, ...) at `dpi`.
[[nodiscard]] int systemMetric(int index, UINT dpi);

} // namespace dpi
} // namespace quenmoor
