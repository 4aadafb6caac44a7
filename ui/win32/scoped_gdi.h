#pragma once

// Scoped holders for what the window takes from GDI and USER and must give back: a window's
// device context, an object selected into one, fonts and icons.
#include "ui/win32/windows_api.h"

#include <utility>

namespace quenmoor {

// A window's device context (GetDC), released with its holder. A null window gives the screen's.
class WindowDC {
  public:
    explicit WindowDC(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    ~WindowDC() {
        if (m_dc)
            ReleaseDC(m_window, m_dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    [[nodiscard]] HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

  private:
    HWND m_window;
    HDC m_dc;
};

// An object selected into a device context; the one it replaced goes back with its holder.
class SelectedObject {
  public:
    SelectedObject(HDC dc, HGDIOBJ object)
        : m_dc(dc), m_previous(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (m_previous && m_previous != HGDI_ERROR)
            SelectObject(m_dc, m_previous);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

  private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// A handle owned alone: freed with its holder, or when another takes its place.
template <class Handle, auto Free> class Owned {
  public:
    Owned() = default;
    explicit Owned(Handle handle) : m_handle(handle) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    void reset(Handle handle = nullptr) {
        if (m_handle)
            Free(m_handle);
        m_handle = handle;
    }
    [[nodiscard]] Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

  private:
    Handle m_handle = nullptr;
};

inline void deleteFont(HFONT font) {
    DeleteObject(font);
}

inline void destroyIcon(HICON icon) {
    DestroyIcon(icon);
}

using OwnedFont = Owned<HFONT, deleteFont>;
using OwnedIcon = Owned<HICON, destroyIcon>;

} // namespace quenmoor
