// The window tests' main: every window on a desktop of the tests' own.
#include <gtest/gtest.h>

#include "ui/win32/windows_api.h"

#include <cstdio>

namespace {

constexpr wchar_t kDesktop[] = L"QuenmoorWindowTests";

// Wine shows a desktop of another name as a virtual desktop, when it is given a size, and runs
// it itself: a window closes there at once (on the bare X display wine waits two seconds for a
// window manager that is not there), and no other program's window can take the focus.
bool useDesktopOfOurOwn() {
    HKEY sizes = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &sizes, nullptr) == ERROR_SUCCESS) {
        constexpr wchar_t kSize[] = L"800x600";
        RegSetValueExW(sizes, kDesktop, 0, REG_SZ, reinterpret_cast<const BYTE*>(kSize),
                       sizeof kSize);
        RegCloseKey(sizes);
    }
    HDESK desktop = CreateDesktopW(kDesktop, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return desktop && SetThreadDesktop(desktop);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !useDesktopOfOurOwn()) {
        std::fprintf(stderr, "cannot make a desktop for the window tests (error %lu)\n",
                     GetLastError());
        return 1;
    }
    return RUN_ALL_TESTS();
}
