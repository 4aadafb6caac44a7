/*
 * Helpers for the Win32 window tests. pump feeds each queued message to the form's dialog-key
 * handling before translating and dispatching it, and pumpUntil repeats that with 20 ms waits
 * until a condition holds or a time limit passes. pressKey builds key-down and key-up messages and
 * sends them down the same path. Other helpers read a window's text, class and place, write and
 * read files named in UTF-16, and list this thread's windows. WhileModal leaves its active
 * instance in a file-level pointer, which a thread timer reads while a modal loop runs.
 */
#include "tests/ui/win32/window_test_support.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "ui/win32/main_form.h"

namespace quenmoor::test {
namespace {

// The one WhileModal that tick serves. It is null when none exists, while its inspection runs, and
// after its deadline passes.
WhileModal* gActive = nullptr;

// Collects the windows an enumeration hands over (a named function: a lambda would have the
// wrong calling convention on 32-bit Windows).
BOOL CALLBACK collect(HWND window, LPARAM windows) {
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
    return TRUE;
}

void dispatch(MainForm& form, MSG& message) {
    // A message the form takes as a dialog key is used up here and is never translated or
    // dispatched.
    if (form.takeDialogKey(message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

} // namespace

void pump(MainForm& form) {
    form.waitForMessages(0); // notes a change to the file's folder, as the program's loop does
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // A test that ends the program looks for this itself; leave it for the next look.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatch(form, message);
    }
}

bool pumpUntil(MainForm& form, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump(form);
        if (done())
            return true;
        // The deadline is checked after done(), so a condition met on the last pass still returns
        // true.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        form.waitForMessages(20);
    }
}

void pressKey(MainForm& form, WPARAM key, bool shift, bool extended) {
    BYTE state[256]{};
    GetKeyboardState(state);
    // 0x80 is the high bit that marks a key as down. Handlers that read Shift's state during the
    // dispatch see it held.
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    const HWND target = GetFocus() ? GetFocus() : form.window();
    const LPARAM extendedBit = extended ? LPARAM{1} << 24 : 0;
    // lParam 1 is a repeat count of one. Bit 24 marks a key of the extended set.
    MSG down{target, WM_KEYDOWN, key, 1 | extendedBit, static_cast<DWORD>(GetMessageTime()), {}};
    dispatch(form, down);
    MSG up{target,
           WM_KEYUP,
           key,
           static_cast<LPARAM>(0xC0000001) | extendedBit,
           static_cast<DWORD>(GetMessageTime()),
           {}};
    dispatch(form, up);
    state[VK_SHIFT] = 0;
    SetKeyboardState(state);
    pump(form);
}

HGLOBAL dropOf(const std::wstring& name) {
    // Two extra wide characters end the name and then the list. GHND zeroes the block, so both are
    // already zero. A five-character name takes sizeof(DROPFILES) + 14 bytes.
    const std::size_t size = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset of the name list from the start of the block, so the name follows the
    // header directly.
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), name.c_str(),
                name.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

std::wstring textOf(HWND window) {
    // One extra character leaves room for the terminator that GetWindowTextW writes. The string is
    // then cut to the count it copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[256]{};
    GetClassNameW(window, name, 256);
    return name;
}

Place placeOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // The RECT is treated as two POINTs, so both corners move from screen coordinates into the
    // parent's client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void writeBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        throw std::runtime_error("cannot create a test file");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, so the file is always closed before either failure
    // throws.
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write a test file");
}

std::vector<std::uint8_t> readBytes(const std::wstring& path) {
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        throw std::runtime_error("cannot open a test file");
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

std::vector<HWND> threadWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> childrenOf(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(window, collect, reinterpret_cast<LPARAM>(&children));
    return children;
}

std::vector<HWND> shownWindowsOfClass(const wchar_t* className) {
    std::vector<HWND> found;
    for (HWND window : threadWindows())
        if (IsWindowVisible(window) && classOf(window) == className)
            found.push_back(window);
    return found;
}

WhileModal::WhileModal(std::function<bool()> inspect, std::chrono::milliseconds limit)
    : m_inspect(std::move(inspect)), m_deadline(std::chrono::steady_clock::now() + limit) {
    gActive = this;
    // A timer with no window posts WM_TIMER to this thread's queue. Any message loop on the
    // thread, a modal one included, then dispatches it to tick every 50 ms.
    m_timer = SetTimer(nullptr, 0, 50, tick);
}

WhileModal::~WhileModal() {
    if (m_timer)
        KillTimer(nullptr, m_timer);
    gActive = nullptr;
}

void CALLBACK WhileModal::tick(HWND, UINT, UINT_PTR, DWORD) {
    WhileModal* self = gActive;
    if (!self || self->m_finished)
        return;
    // The inspection may itself end the modal loop; it must not be entered twice meanwhile.
    gActive = nullptr;
    const bool done = self->m_inspect();
    gActive = self;
    // Once m_finished is set, later ticks return at once.
    if (done) {
        self->m_finished = true;
        return;
    }
    if (std::chrono::steady_clock::now() > self->m_deadline) {
        // "#32770" is the class of standard dialogs and message boxes. Posting IDCANCEL closes
        // each one, which lets the modal loop end.
        for (HWND dialog : shownWindowsOfClass(L"#32770"))
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        self->m_finished = false;
        // With gActive null, later ticks do nothing, and finished() reports false.
        gActive = nullptr;
    }
}

} // namespace quenmoor::test
