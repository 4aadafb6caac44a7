// The window tests' main: every window on a desktop of the tests' own.
#include <gtest/gtest.h>

#include "ui/win32/windows_api.h"

#include <cstdio>
#include <string>

namespace {

// Wine shows a desktop of another name as a virtual desktop, when it is given a size, and runs
// it itself: a window closes there at once (on the bare X display wine waits two seconds for a
// window manager that is not there), and no other program's window can take the focus.
// Each test program has a desktop of its own name: wine's desktop process for the program before
// may still be closing down when the next one starts, and a window made on that desktop then
// fails to be made.
std::wstring desktopName() {
    return L"QuenmoorWindowTests-" + std::to_wstring(GetCurrentProcessId());
}

constexpr wchar_t kDesktopSizes[] = L"Software\\Wine\\Explorer\\Desktops";

bool useDesktopOfOurOwn(const std::wstring& name) {
    HKEY sizes = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopSizes, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &sizes, nullptr) == ERROR_SUCCESS) {
        constexpr wchar_t kSize[] = L"800x600";
        RegSetValueExW(sizes, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kSize),
                       sizeof kSize);
        RegCloseKey(sizes);
    }
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return desktop && SetThreadDesktop(desktop);
}

// The desktop's size is not left behind in the prefix once its program has ended.
void forgetDesktop(const std::wstring& name) {
    HKEY sizes = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopSizes, 0, KEY_SET_VALUE, &sizes) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(sizes, name.c_str());
        RegCloseKey(sizes);
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const std::wstring name = desktopName();
    if (!useDesktopOfOurOwn(name)) {
        std::fprintf(stderr, "cannot make a desktop for the window tests (error %lu)\n",
                     GetLastError());
        forgetDesktop(name);
        return 1;
    }
    const int failed = RUN_ALL_TESTS();
    forgetDesktop(name);
    return failed;
}
