#include "ui/win32/win32_wait_runner.h"

#include <process.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "editor/long_text.h"
#include "platform/wide_text.h"
#include "ui/win32/dpi.h"
#include "ui/win32/scoped_gdi.h"

namespace quenmoor {
namespace {

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

// The box's one button and its text; Cancel, Esc and closing the box all request the stop.
LRESULT CALLBACK boxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            box, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* stop = reinterpret_cast<std::stop_source*>(GetWindowLongPtrW(box, GWLP_USERDATA));
    const bool cancelled =
        (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE;
    if (cancelled) {
        if (stop)
            stop->request_stop();
        EnableWindow(GetDlgItem(box, IDCANCEL), FALSE); // pressed once is enough
        return 0;
    }
    return DefWindowProcW(box, message, wParam, lParam);
}

void registerBoxClassOnce() {
    static const ATOM registered = [] {
        WNDCLASSEXW boxClass{};
        boxClass.cbSize = sizeof boxClass;
        boxClass.lpfnWndProc = boxProcedure;
        boxClass.hInstance = instance();
        boxClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        boxClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        boxClass.lpszClassName = Win32WaitRunner::kBoxClass;
        return RegisterClassExW(&boxClass);
    }();
    (void)registered;
}

// The size `text` takes in `font`, on lines of its own.
SIZE extentOf(HWND owner, const std::wstring& text, HFONT font) {
    const WindowDC dc(owner);
    const SelectedObject selected(dc.get(), font);
    RECT lines{0, 0, 0, 0};
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &lines,
              DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    return {lines.right - lines.left, lines.bottom - lines.top};
}

// A window of `size` centred over `owner`, or over the screen when there is none.
POINT centredOver(HWND owner, SIZE size) {
    RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &over);
    return {over.left + ((over.right - over.left) - size.cx) / 2,
            over.top + ((over.bottom - over.top) - size.cy) / 2};
}

// The box, centred over its owner, in the system's message font at the owner's DPI.
HWND makeBox(HWND owner, const std::wstring& text, std::stop_source* stop, HFONT font) {
    registerBoxClassOnce();
    const UINT dpi = owner ? dpi::ofWindow(owner) : dpi::ofSystem();
    const auto px = [dpi](int at96) { return MulDiv(at96, static_cast<int>(dpi), 96); };
    const SIZE extent = extentOf(owner, text, font); // a long name is on lines of its own
    const int margin = px(12);
    const SIZE button{px(75), px(23)};
    const int textWidth = std::max<int>(extent.cx, px(200));
    RECT client{0, 0, textWidth + 2 * margin, margin + extent.cy + margin + button.cy + margin};
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
    const RECT outer = dpi::windowRectFor(client, kStyle, false, kExStyle, dpi);
    const SIZE size{outer.right - outer.left, outer.bottom - outer.top};
    const POINT at = centredOver(owner, size);

    const HWND box =
        CreateWindowExW(kExStyle, Win32WaitRunner::kBoxClass, L"Quenmoor", kStyle, at.x, at.y,
                        size.cx, size.cy, owner, nullptr, instance(), stop);
    if (!box)
        return nullptr;
    const HWND label = CreateWindowExW(
        0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, margin,
        margin, textWidth, extent.cy, box, nullptr, instance(), nullptr);
    const HWND cancel = CreateWindowExW(
        0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        (client.right - button.cx) / 2, margin + extent.cy + margin, button.cx, button.cy, box,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDCANCEL)), instance(), nullptr);
    for (HWND control : {label, cancel})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ShowWindow(box, SW_SHOW);
    SetFocus(cancel);
    return box;
}

// A kernel event, closed with its holder.
struct Event {
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        if (handle)
            CloseHandle(handle);
    }
};

// The thread a waiting work runs on. Its stack is a small reservation: the work's own needs are
// small, and under wine every thread made with the program's default stack cost about a megabyte
// of memory.
constexpr unsigned kWorkerStackBytes = 256 * 1024;

struct Worker {
    const WaitRunner::Work& work;
    std::stop_source& stop;
    HANDLE waiting;
    HANDLE finished;
};

unsigned __stdcall runWorker(void* given) {
    const auto& worker = *static_cast<Worker*>(given);
    worker.work(worker.stop.get_token(), [event = worker.waiting] { SetEvent(event); });
    SetEvent(worker.finished);
    return 0;
}

// The worker's thread, or null when it or the events it tells by could not be made.
HANDLE startWorker(Worker& worker) {
    if (!worker.waiting || !worker.finished)
        return nullptr;
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, kWorkerStackBytes, runWorker, &worker,
                                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
}

// Whether `window` is `owner` or one of its controls.
bool isOf(HWND owner, HWND window) {
    return window && (window == owner || IsChild(owner, window));
}

// Mouse or keyboard input for the owner or its controls. Its caption still moves it, and its
// close and minimise buttons still work.
bool isInputForOwner(HWND owner, const MSG& message) {
    if (!owner || !isOf(owner, message.hwnd))
        return false;
    const UINT m = message.message;
    if ((m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST))
        return true;
    if (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK)
        return message.wParam != HTCAPTION && message.wParam != HTCLOSE &&
               message.wParam != HTMINBUTTON;
    return false;
}

std::chrono::steady_clock::time_point gBoxClosed{};

// This thread's messages while the work runs on its own, until it has finished; once it says it
// waits, the box that tells so.
class WaitLoop {
  public:
    WaitLoop(HWND owner, std::string_view waitingFor, std::stop_source& stop, HANDLE waiting,
             HANDLE finished)
        : m_owner(owner), m_waitingFor(waitingFor), m_stop(stop), m_waiting(waiting),
          m_finished(finished) {
        LOGFONTW logical = dpi::messageFont(owner ? dpi::ofWindow(owner) : dpi::ofSystem());
        m_font.reset(CreateFontIndirectW(&logical));
    }

    void run() {
        for (;;) {
            const HANDLE handles[] = {m_finished, m_waiting};
            const DWORD count = m_box ? 1 : 2;
            const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT,
                                                            MWMO_INPUTAVAILABLE);
            if (woken == WAIT_OBJECT_0)
                return;
            if (woken == WAIT_OBJECT_0 + 1 && count == 2) {
                showBox();
                continue;
            }
            if (woken == WAIT_FAILED) {
                m_stop.request_stop();
                WaitForSingleObject(m_finished, INFINITE);
                return;
            }
            runMessages();
        }
    }

    // Once the work is over: the box goes, and what was typed or clicked for it with it.
    void closeBox() {
        if (!m_box)
            return;
        // Input meant for the box that has not reached it yet never reaches what comes next.
        MSG input{};
        while (PeekMessageW(&input, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) ||
               PeekMessageW(&input, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
        DestroyWindow(m_box);
        m_box = nullptr;
        gBoxClosed = std::chrono::steady_clock::now();
    }

    // The program's end, when it was asked for meanwhile: its exit code.
    [[nodiscard]] std::optional<WPARAM> quit() const { return m_quit; }

  private:
    void showBox() {
        m_box = makeBox(m_owner, Win32WaitRunner::waitingText(m_waitingFor), &m_stop, m_font.get());
        if (!m_box) // none to show: the cursor alone tells of the wait
            ResetEvent(m_waiting);
    }

    void runMessages() {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The program is ending: the wait ends with it, and the loop that runs the
                // program is told once this one is over.
                m_quit = message.wParam;
                m_stop.request_stop();
                continue;
            }
            if (takenHere(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Whether `message` is used up here rather than dispatched.
    bool takenHere(MSG& message) {
        // Alt+F4 closes the window, whichever of the two has the keyboard.
        if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 && m_owner &&
            (message.hwnd == m_box || isOf(m_owner, message.hwnd))) {
            PostMessageW(m_owner, WM_CLOSE, 0, 0);
            return true;
        }
        // As under a modal box, the owner takes no input but goes on painting; it is not
        // disabled, though, as the system (and wine) would then drop its title bar's close.
        if (isInputForOwner(m_owner, message))
            return true;
        return m_box && IsDialogMessageW(m_box, &message);
    }

    HWND m_owner;
    std::string_view m_waitingFor;
    std::stop_source& m_stop;
    HANDLE m_waiting;
    HANDLE m_finished;
    OwnedFont m_font; // the box's, which outlives it
    HWND m_box = nullptr;
    std::optional<WPARAM> m_quit;
};

} // namespace

std::chrono::steady_clock::time_point Win32WaitRunner::boxClosedAt() {
    return gBoxClosed;
}

std::wstring Win32WaitRunner::waitingText(std::string_view waitingFor) {
    return toUtf16Shown(
        withLongRunsBroken("Waiting for " + std::string(waitingFor) + " to be released."));
}

void Win32WaitRunner::run(std::string_view waitingFor, const Work& work) {
    // Work that has to wait runs again on a thread of its own, while this one runs the window's
    // messages.
    if (!ranWithoutWaiting(work, m_stop))
        runOnThread(waitingFor, work);
}

void Win32WaitRunner::runOnThread(std::string_view waitingFor, const Work& work) {
    std::stop_source stop;
    m_stop = &stop;
    Event waiting;
    Event finished;
    Worker context{work, stop, waiting.handle, finished.handle};
    const HANDLE thread = startWorker(context);
    if (!thread) { // no thread or no events to wait on: the work runs here
        work(stop.get_token(), [] {});
        m_stop = nullptr;
        return;
    }
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    WaitLoop loop(m_owner, waitingFor, stop, waiting.handle, finished.handle);
    loop.run();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    loop.closeBox();
    m_stop = nullptr;
    if (const std::optional<WPARAM> quit = loop.quit())
        PostQuitMessage(static_cast<int>(*quit));
}

void Win32WaitRunner::cancel() {
    if (m_stop)
        m_stop->request_stop();
}

} // namespace quenmoor
