#include "ui/win32/win32_wait_runner.h"

#include <process.h>

#include <algorithm>
#include <chrono>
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

// The box, centred over its owner, in the system's message font at the owner's DPI.
HWND makeBox(HWND owner, const std::wstring& text, std::stop_source* stop, HFONT font) {
    registerBoxClassOnce();
    const UINT dpi = owner ? dpi::ofWindow(owner) : dpi::ofSystem();
    const auto px = [dpi](int at96) { return MulDiv(at96, static_cast<int>(dpi), 96); };
    SIZE extent{};
    {
        const WindowDC dc(owner);
        const SelectedObject selected(dc.get(), font);
        RECT lines{0, 0, 0, 0}; // a long name is on lines of its own
        DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &lines,
                  DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
        extent = {lines.right - lines.left, lines.bottom - lines.top};
    }

    const int margin = px(12);
    const int buttonWidth = px(75);
    const int buttonHeight = px(23);
    const int textWidth = std::max<int>(extent.cx, px(200));
    RECT client{0, 0, textWidth + 2 * margin, margin + extent.cy + margin + buttonHeight + margin};
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
    const RECT outer = dpi::windowRectFor(client, kStyle, false, kExStyle, dpi);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &over);
    const int left = over.left + ((over.right - over.left) - width) / 2;
    const int top = over.top + ((over.bottom - over.top) - height) / 2;

    const HWND box = CreateWindowExW(kExStyle, Win32WaitRunner::kBoxClass, L"Quenmoor", kStyle,
                                     left, top, width, height, owner, nullptr, instance(), stop);
    if (!box)
        return nullptr;
    const HWND label = CreateWindowExW(
        0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, margin,
        margin, textWidth, extent.cy, box, nullptr, instance(), nullptr);
    const HWND cancel = CreateWindowExW(
        0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        (client.right - buttonWidth) / 2, margin + extent.cy + margin, buttonWidth, buttonHeight,
        box, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDCANCEL)), instance(), nullptr);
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

} // namespace

std::chrono::steady_clock::time_point Win32WaitRunner::boxClosedAt() {
    return gBoxClosed;
}

std::wstring Win32WaitRunner::waitingText(std::string_view waitingFor) {
    return toUtf16Shown(
        withLongRunsBroken("Waiting for " + std::string(waitingFor) + " to be released."));
}

void Win32WaitRunner::run(std::string_view waitingFor, const Work& work) {
    // Most work never waits, and runs here at once, with no thread to make. Work that has to wait
    // is stopped where it says so (before it holds the lock, so nothing is written yet) and runs
    // again from the start on a thread of its own, while this one runs the window's messages.
    {
        std::stop_source here;
        bool mustWait = false;
        m_stop = &here;
        work(here.get_token(), [&here, &mustWait] {
            mustWait = true;
            here.request_stop();
        });
        m_stop = nullptr;
        if (!mustWait)
            return;
    }
    std::stop_source stop;
    m_stop = &stop;
    Event waiting;
    Event finished;
    Worker context{work, stop, waiting.handle, finished.handle};
    const auto thread = waiting.handle && finished.handle
                            ? reinterpret_cast<HANDLE>(
                                  _beginthreadex(nullptr, kWorkerStackBytes, runWorker, &context,
                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr))
                            : nullptr;
    if (!thread) { // no thread or no events to wait on: the work runs here
        work(stop.get_token(), [] {});
        m_stop = nullptr;
        return;
    }

    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    LOGFONTW logical = dpi::messageFont(m_owner ? dpi::ofWindow(m_owner) : dpi::ofSystem());
    const OwnedFont font(CreateFontIndirectW(&logical));
    HWND box = nullptr;
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        const HANDLE handles[] = {finished.handle, waiting.handle};
        const DWORD count = box ? 1 : 2;
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0)
            break;
        if (woken == WAIT_OBJECT_0 + 1 && count == 2) {
            box = makeBox(m_owner, waitingText(waitingFor), &stop, font.get());
            if (!box) // none to show: the cursor alone tells of the wait
                ResetEvent(waiting.handle);
            continue;
        }
        if (woken == WAIT_FAILED) {
            stop.request_stop();
            WaitForSingleObject(finished.handle, INFINITE);
            break;
        }
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The program is ending: the wait ends with it, and the loop that runs the
                // program is told once this one is over.
                quit = true;
                quitCode = message.wParam;
                stop.request_stop();
                continue;
            }
            // Alt+F4 closes the window, whichever of the two has the keyboard.
            if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 && m_owner &&
                (message.hwnd == box || isOf(m_owner, message.hwnd))) {
                PostMessageW(m_owner, WM_CLOSE, 0, 0);
                continue;
            }
            // As under a modal box, the owner takes no input but goes on painting; it is not
            // disabled, though, as the system (and wine) would then drop its title bar's close.
            if (isInputForOwner(m_owner, message))
                continue;
            if (box && IsDialogMessageW(box, &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (box) { // before its font goes
        // Input meant for the box that has not reached it yet never reaches what comes next.
        MSG input{};
        while (PeekMessageW(&input, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) ||
               PeekMessageW(&input, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
        DestroyWindow(box);
        gBoxClosed = std::chrono::steady_clock::now();
    }
    m_stop = nullptr;
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
}

void Win32WaitRunner::cancel() {
    if (m_stop)
        m_stop->request_stop();
}

} // namespace quenmoor
