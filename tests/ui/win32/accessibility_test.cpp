// What a screen reader reads from the Win32 window: each control's name and role through Active
// Accessibility (the system's proxies for standard controls), against the table both windows'
// tests share.
#include <gtest/gtest.h>

#include "ui/win32/windows_api.h"

#include <oleacc.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "accessible_names.h" // kAccessibleNames: tests/ui/accessible_names.txt, built in
#include "platform/wide_text.h"
#include "tests/editor/fake_prompts.h"
#include "tests/ui/win32/window_test_support.h"
#include "ui/win32/main_form.h"

namespace quenmoor {
namespace {

struct Row {
    std::string control, name, role;
};

std::vector<Row> table() {
    std::vector<Row> rows;
    std::istringstream lines{std::string(kAccessibleNames)};
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#')
            continue;
        const auto first = line.find('|'), second = line.find('|', first + 1);
        rows.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                        line.substr(second + 1)});
    }
    return rows;
}

struct Control {
    const char* name;
    ControlId id;
};
constexpr Control kControls[] = {
    {"Frame1", ControlId::Frame1},    {"Label1", ControlId::Label1},
    {"Label2", ControlId::Label2},    {"Text1", ControlId::Text1},
    {"Text2", ControlId::Text2},      {"Command1", ControlId::Command1},
    {"Command2", ControlId::Command2}};

// Each role of the table, and the window class and button style Windows' own proxies give it.
struct Role {
    const char* name;
    LONG role;
    const wchar_t* className;
    LONG buttonStyle; // for class Button: BS_* in the style's low bits
};
constexpr Role kRoles[] = {{"text", ROLE_SYSTEM_TEXT, L"Edit", 0},
                           {"push button", ROLE_SYSTEM_PUSHBUTTON, L"Button", BS_PUSHBUTTON},
                           {"group", ROLE_SYSTEM_GROUPING, L"Button", BS_GROUPBOX}};

bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring trimmed(std::wstring text) {
    text.erase(0, text.find_first_not_of(L' '));
    text.erase(text.find_last_not_of(L' ') + 1);
    return text;
}

class AccessibilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        form = std::make_unique<MainForm>(dialog, messages, end, waits);
        ASSERT_NE(form->window(), nullptr);
        form->show(SW_SHOWNORMAL);
        test::pump(*form);
    }
    void TearDown() override {
        form.reset();
        CoUninitialize();
    }

    test::FakeOpenFileDialog dialog;
    test::FakeMessageBox messages;
    test::FakeProgramEnd end;
    test::FakeWaitRunner waits;
    std::unique_ptr<MainForm> form;
};

TEST_F(AccessibilityTest, EachControlHasTheNameAndRoleOfTheSharedTable) {
    const std::vector<Row> rows = table();
    ASSERT_EQ(rows.size(), 5u) << "the table of names and roles was not read";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        const auto control = std::find_if(std::begin(kControls), std::end(kControls),
                                          [&](const Control& c) { return row.control == c.name; });
        const auto role = std::find_if(std::begin(kRoles), std::end(kRoles),
                                       [&](const Role& r) { return row.role == r.name; });
        ASSERT_NE(control, std::end(kControls)) << "no control " << row.control;
        ASSERT_NE(role, std::end(kRoles)) << "no role " << row.role;
        const HWND window = form->control(control->id);
        ASSERT_NE(window, nullptr);

        IAccessible* accessible = nullptr;
        ASSERT_EQ(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                             IID_IAccessible,
                                             reinterpret_cast<void**>(&accessible)),
                  S_OK);
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        EXPECT_EQ(accessible->get_accName(self, &name), S_OK);
        EXPECT_EQ(trimmed(name ? std::wstring(name, SysStringLen(name)) : L""),
                  toUtf16Shown(row.name));
        SysFreeString(name);
        VARIANT got{};
        EXPECT_EQ(accessible->get_accRole(self, &got), S_OK);
        EXPECT_EQ(got.vt, VT_I4);
        // Wine's oleacc has a proxy for edit boxes but none for buttons: it calls every button
        // a plain client area. There the control must be the class and style that Windows'
        // button proxy reports as the table's role.
        if (got.lVal == ROLE_SYSTEM_CLIENT && role->role != ROLE_SYSTEM_CLIENT && underWine()) {
            const std::wstring className = test::classOf(window);
            EXPECT_EQ(CompareStringOrdinal(className.c_str(), -1, role->className, -1, TRUE),
                      CSTR_EQUAL)
                << "role " << row.role;
            EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK, role->buttonStyle)
                << "role " << row.role;
        } else {
            EXPECT_EQ(got.lVal, role->role) << "role " << row.role;
        }
        accessible->Release();
    }
}

} // namespace
} // namespace quenmoor
