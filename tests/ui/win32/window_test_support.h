#pragma once

// What the Win32 window tests share: running the window's messages as the program's loop does,
// reading controls, and files named in UTF-16.
#include "ui/win32/windows_api.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quenmoor {
class MainForm;
}

namespace quenmoor::test {

// Runs every message waiting for this thread, with `form`'s dialog keys, as the program's loop
// does; posted work (a file named at start, a drop) runs here.
void pump(MainForm& form);

// Pumps until `done` holds; false if it still does not after `limit`.
bool pumpUntil(MainForm& form, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// One key press as it reaches the window: through the dialog keys first, then to the control
// with the focus. `shift` holds Shift down meanwhile; `extended` is a key of the extended set
// (the keypad's Enter, say).
void pressKey(MainForm& form, WPARAM key, bool shift = false, bool extended = false);

// A drop as the shell hands it over: a DROPFILES block with the name in UTF-16.
[[nodiscard]] HGLOBAL dropOf(const std::wstring& name);

[[nodiscard]] std::wstring textOf(HWND window);
[[nodiscard]] std::wstring classOf(HWND window);

// A window's rectangle in its parent's client coordinates: left, top, width, height.
struct Place {
    int left, top, width, height;
    friend bool operator==(const Place&, const Place&) = default;
};
[[nodiscard]] Place placeOf(HWND window);

// Files named in UTF-16, so a test can use any name Windows allows.
void writeBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes);
[[nodiscard]] std::vector<std::uint8_t> readBytes(const std::wstring& path);

// The top-level windows of this thread, and the child windows of a window (theirs too).
[[nodiscard]] std::vector<HWND> threadWindows();
[[nodiscard]] std::vector<HWND> childrenOf(HWND window);

// Each top-level window of this thread whose class is `className` and that is shown.
[[nodiscard]] std::vector<HWND> shownWindowsOfClass(const wchar_t* className);

// Runs `inspect` on a timer while this thread sits in a modal loop (a dialog or message box),
// once per tick until it returns true; after `limit` every shown dialog of the thread is
// cancelled so the test cannot hang. True when `inspect` finished in time.
class WhileModal {
  public:
    explicit WhileModal(std::function<bool()> inspect,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));
    ~WhileModal();
    WhileModal(const WhileModal&) = delete;
    WhileModal& operator=(const WhileModal&) = delete;
    [[nodiscard]] bool finished() const { return m_finished; }

  private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
    std::function<bool()> m_inspect;
    std::chrono::steady_clock::time_point m_deadline;
    UINT_PTR m_timer = 0;
    bool m_finished = false;
};

} // namespace quenmoor::test
