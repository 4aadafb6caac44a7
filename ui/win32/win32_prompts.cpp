#include "ui/win32/win32_prompts.h"

#include <commctrl.h>
#include <commdlg.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "editor/long_text.h"
#include "platform/wide_text.h"
#include "ui/win32/win32_wait_runner.h"
#include "ui/win32/window_text.h"

namespace quenmoor {

void Win32OpenFileDialog::setFilter(std::string filter) {
    // The dialog takes description and pattern pairs, each ended by a NUL, the list by another.
    m_filter = toUtf16Shown(filter);
    for (wchar_t& c : m_filter)
        if (c == L'|')
            c = L'\0';
    m_filter.push_back(L'\0');
    m_filter.push_back(L'\0');
}

void Win32OpenFileDialog::startIn(const std::string& file) {
    // A name that is not UTF-8 names no folder the dialog could open.
    const std::wstring path = toUtf16(file).value_or(std::wstring{});
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        m_startFolder.clear();
        return;
    }
    // "C:\x.gs0" lies in "C:\", not in the drive's current folder "C:".
    const bool driveRoot = separator == 2 && path[1] == L':';
    m_startFolder = path.substr(0, separator == 0 || driveRoot ? separator + 1 : separator);
}

std::wstring Win32OpenFileDialog::dialogStartFolder(const std::wstring& folder) {
    // The dialog keeps its starting folder with a separator and more after it in a MAX_PATH
    // buffer, and its set-up breaks on a longer one (under wine it writes through a null pointer
    // from 258 characters on): such a folder goes as its short 8.3 form, or not at all.
    constexpr std::size_t kLongest = MAX_PATH - 3;
    if (folder.size() <= kLongest)
        return folder;
    const DWORD needed = GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (needed == 0 || needed > kLongest + 1)
        return {};
    std::wstring shortForm(needed, L'\0');
    const DWORD length = GetShortPathNameW(folder.c_str(), shortForm.data(), needed);
    if (length == 0 || length > kLongest)
        return {};
    shortForm.resize(length);
    return shortForm;
}

Expected<bool> Win32OpenFileDialog::showOpen() {
    std::vector<wchar_t> name(kNameCapacity, L'\0');
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = m_owner;
    request.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = name.data();
    request.nMaxFile = kNameCapacity;
    const std::wstring startFolder = dialogStartFolder(m_startFolder);
    request.lpstrInitialDir = startFolder.empty() ? nullptr : startFolder.c_str();
    // No read-only check box: the editor always writes. The process's current folder stays
    // where it was, so a relative name given at start-up keeps its meaning.
    request.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&request)) {
        const DWORD failure = CommDlgExtendedError();
        if (failure == 0)
            return false; // cancelled
        // Only a failing system (no memory, a broken installation) gets here.
        return Unexpected(Error::forFile(Error::Kind::Open, "the open dialog",
                                         "the system reported error " + std::to_string(failure),
                                         static_cast<int>(failure)));
    }
    auto exact = exactFileName(std::wstring_view(name.data()));
    if (!exact)
        return Unexpected(exact.error());
    m_fileName = std::move(*exact);
    return true;
}

namespace {

// Until when a box that came up just as the waiting box went takes no button presses
// (WaitRunner::kInputGuard).
std::chrono::steady_clock::time_point gGuardUntil{};

LRESULT CALLBACK guardedBox(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                            DWORD_PTR) {
    if (message == WM_COMMAND && std::chrono::steady_clock::now() < gGuardUntil)
        return 0;
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(box, guardedBox, id);
    return DefSubclassProc(box, message, wParam, lParam);
}

LRESULT CALLBACK guardBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const auto window = reinterpret_cast<HWND>(wParam);
        wchar_t name[8]{};
        if (GetClassNameW(window, name, 8) == 6 && std::wstring_view(name) == L"#32770")
            SetWindowSubclass(window, guardedBox, 1, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int messageBox(HWND owner, std::string_view prompt, std::string_view title, UINT flags) {
    // A long name holds no blank to wrap at: broken into lines, so the box fits the screen.
    const std::wstring text = toUtf16Shown(withLongRunsBroken(prompt));
    const std::wstring caption = toUtf16Shown(title);
    const auto guardUntil = Win32WaitRunner::boxClosedAt() + WaitRunner::kInputGuard;
    if (Win32WaitRunner::boxClosedAt() == std::chrono::steady_clock::time_point{} ||
        std::chrono::steady_clock::now() >= guardUntil)
        return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
    gGuardUntil = guardUntil;
    const HHOOK hook = SetWindowsHookExW(WH_CBT, guardBoxes, nullptr, GetCurrentThreadId());
    const int answer = ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
    if (hook)
        UnhookWindowsHookEx(hook);
    return answer;
}

} // namespace

void Win32MessageBox::show(std::string_view prompt, std::string_view title, Icon icon) {
    const UINT kind = icon == Icon::Exclamation ? MB_ICONEXCLAMATION : MB_ICONERROR;
    messageBox(m_owner, prompt, title, MB_OK | kind);
}

bool Win32MessageBox::ask(std::string_view prompt, std::string_view title) {
    return messageBox(m_owner, prompt, title, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) ==
           IDYES;
}

void Win32ProgramEnd::end() {
    if (m_window && IsWindow(m_window))
        DestroyWindow(m_window);
    m_window = nullptr;
    PostQuitMessage(0);
}

} // namespace quenmoor
