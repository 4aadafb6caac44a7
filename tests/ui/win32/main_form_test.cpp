// The Win32 window, made in the test's own process with prompts of the test's own: its controls,
// menu, keys, font, tips, drops and DPI, and the commands as its menu items and buttons run them.
#include <gtest/gtest.h>

#include "ui/win32/windows_api.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "core/save_state.h"
#include "editor/long_text.h"
#include "editor/window_layout.h"
#include "platform/byte_file.h"
#include "platform/wide_text.h"
#include "tests/editor/fake_prompts.h"
#include "tests/support/test_files.h"
#include "tests/ui/win32/window_test_support.h"
#include "ui/win32/dpi.h"
#include "ui/win32/main_form.h"
#include "ui/win32/win32_wait_runner.h"
#include "ui/win32/window_text.h"

namespace quenmoor {
namespace {

using test::placeOf;
using test::pump;
using test::textOf;
using Place = test::Place;

struct Expected {
    ControlId id;
    const wchar_t* className;
    const wchar_t* text;
    Place at96; // client coordinates at 96 DPI
    Place at144;
    bool tabStop;
};

// The layout: Frame1 holds the labels and boxes; the buttons lie over it.
constexpr Expected kControls[] = {
    {ControlId::Frame1, L"Button", L"Fantastic Dizzy ", {8, 8, 257, 89}, {12, 12, 386, 134}, false},
    {ControlId::Label1, L"Static", L"Stars Left", {16, 32, 49, 17}, {24, 48, 74, 26}, false},
    {ControlId::Label2, L"Static", L"Lives", {16, 56, 49, 17}, {24, 84, 74, 26}, false},
    {ControlId::Text1, L"Edit", L"", {72, 24, 41, 19}, {108, 36, 62, 29}, true},
    {ControlId::Text2, L"Edit", L"", {72, 48, 41, 19}, {108, 72, 62, 29}, true},
    {ControlId::Command1, L"Button", L"Save!", {128, 24, 57, 25}, {192, 36, 86, 38}, true},
    {ControlId::Command2, L"Button", L"Cancel", {128, 56, 57, 25}, {192, 84, 86, 38}, true},
};

bool sameClass(const std::wstring& a, const wchar_t* b) {
    return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

LOGFONTW fontOf(HFONT font) {
    LOGFONTW logical{};
    GetObjectW(font, sizeof logical, &logical);
    return logical;
}

// A control as it draws itself (WM_PRINT), pixel by pixel, on the window's background.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

Picture pictureOf(HWND control) {
    RECT outer{};
    GetWindowRect(control, &outer);
    Picture picture;
    picture.width = outer.right - outer.left;
    picture.height = outer.bottom - outer.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT all{0, 0, picture.width, picture.height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    SendMessageW(control, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(first, first + picture.width * picture.height);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return picture;
}

// Where a control's text shows: the pixels that differ from the same control without its text.
struct Ink {
    int count = 0;
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN}; // inclusive
};

Ink inkOf(HWND control, const std::wstring& text) {
    SetWindowTextW(control, L"");
    const Picture bare = pictureOf(control);
    SetWindowTextW(control, text.c_str());
    const Picture full = pictureOf(control);
    Ink ink;
    for (int y = 0; y < full.height; ++y)
        for (int x = 0; x < full.width; ++x)
            if (full.at(x, y) != bare.at(x, y)) {
                ++ink.count;
                ink.box = {std::min<LONG>(ink.box.left, x), std::min<LONG>(ink.box.top, y),
                           std::max<LONG>(ink.box.right, x), std::max<LONG>(ink.box.bottom, y)};
            }
    return ink;
}

// The same control with the same text and font, made three times as wide and as high: where
// nothing can be cut off, it shows the whole text.
Ink inkWithRoomOf(HWND control, const std::wstring& text) {
    RECT outer{};
    GetWindowRect(control, &outer);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_EXSTYLE));
    const HWND twin =
        CreateWindowExW(exStyle, test::classOf(control).c_str(), L"", style & ~WS_VISIBLE, 0, 0,
                        3 * (outer.right - outer.left), 3 * (outer.bottom - outer.top),
                        GetParent(control), nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(twin, WM_SETFONT, SendMessageW(control, WM_GETFONT, 0, 0), FALSE);
    const Ink ink = inkOf(twin, text);
    DestroyWindow(twin);
    return ink;
}

// Whether every text of the window shows whole in its control, as the controls draw themselves:
// each label's and button's caption, the frame's, and "255" in a box show every pixel they show
// where there is room to spare; a button's caption keeps clear of its edges and of its focus
// rectangle; the frame's caption keeps clear of its sides and stays above the first box.
::testing::AssertionResult everyTextFits(HWND window) {
    const auto control = [window](ControlId id) { return GetDlgItem(window, itemIdOf(id)); };
    auto result = ::testing::AssertionSuccess();
    const auto check = [&result](bool fits, const std::wstring& text, const char* how) {
        if (!fits && result)
            result = ::testing::AssertionFailure() << toUtf8(text) << " " << how;
    };
    for (ControlId id : {ControlId::Label1, ControlId::Label2, ControlId::Frame1, ControlId::Text1,
                         ControlId::Text2, ControlId::Command1, ControlId::Command2}) {
        const HWND shown = control(id);
        const bool box = id == ControlId::Text1 || id == ControlId::Text2;
        const std::wstring before = textOf(shown);
        const std::wstring text = box ? L"255" : before;
        if (id == ControlId::Command1 || id == ControlId::Command2)
            SetFocus(shown); // drawn with its focus rectangle
        const Ink ink = inkOf(shown, text);
        const Ink whole = inkWithRoomOf(shown, text);
        check(ink.count > 0 && ink.count == whole.count, text, "is cut off");
        if (id == ControlId::Command1 || id == ControlId::Command2 || id == ControlId::Frame1) {
            // What the control draws besides its text: edges, focus rectangle, the frame's line.
            SetWindowTextW(shown, L"");
            const Picture bare = pictureOf(shown);
            const std::uint32_t background = bare.at(bare.width / 2, bare.height / 2);
            bool clear = true;
            if (id == ControlId::Frame1) {
                int left = INT_MAX, right = INT_MIN; // its sides
                for (int x = 0; x < bare.width; ++x)
                    if (bare.at(x, bare.height / 2) != background) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                clear = left < ink.box.left - 1 && ink.box.right + 1 < right;
                const Place frame = placeOf(shown);
                check(frame.top + ink.box.bottom < placeOf(control(ControlId::Text1)).top, text,
                      "reaches the first box");
            } else {
                clear = ink.box.left > 0 && ink.box.top > 0 && ink.box.right + 1 < bare.width &&
                        ink.box.bottom + 1 < bare.height;
                for (int y = ink.box.top - 1; clear && y <= ink.box.bottom + 1; ++y)
                    for (int x = ink.box.left - 1; clear && x <= ink.box.right + 1; ++x)
                        clear = bare.at(x, y) == background;
            }
            check(clear, text, "touches what the control draws around it");
        }
        SetWindowTextW(shown, before.c_str());
    }
    return result;
}

class MainFormTest : public ::testing::Test {
  protected:
    void SetUp() override { start(); }

    void start(MainForm::FontSource fontSource = nullptr) {
        form.reset();
        form = std::make_unique<MainForm>(dialog, messages, end, waits, fontSource);
        ASSERT_NE(form->window(), nullptr);
        waits.setOwner(form->window());
        form->show(SW_SHOWNORMAL);
        pump(*form);
    }

    HWND item(ControlId id) const { return form->control(id); }
    HFONT usedFont() const {
        return reinterpret_cast<HFONT>(SendMessageW(item(ControlId::Text1), WM_GETFONT, 0, 0));
    }
    void type(ControlId id, const wchar_t* text) { SetWindowTextW(item(id), text); }
    void command(MenuItemId menuItem) {
        SendMessageW(form->window(), WM_COMMAND, MAKEWPARAM(itemIdOf(menuItem), 0), 0);
    }
    void click(ControlId button) { SendMessageW(item(button), BM_CLICK, 0, 0); }
    bool focusOn(ControlId id) {
        return test::pumpUntil(*form, [&] { return GetFocus() == item(id); });
    }
    std::string makeFile(const char* name, std::uint8_t stars, std::uint8_t lives) {
        const std::string path = dir.file(name);
        test::writeFile(path, test::saveStateBytes(stars, lives));
        return path;
    }
    // The one message shown since the last call, or "" when none was.
    std::string lastMessage() {
        if (messages.messages.empty())
            return "";
        EXPECT_EQ(messages.messages.size(), 1u);
        const std::string prompt = messages.messages.back().prompt;
        messages.messages.clear();
        return prompt;
    }

    test::TempDir dir;
    test::FakeOpenFileDialog dialog;
    test::FakeMessageBox messages;
    test::FakeProgramEnd end;
    Win32WaitRunner waits;
    std::unique_ptr<MainForm> form;
};

TEST_F(MainFormTest, TheWindowHasItsCaptionAFixedSizeAndTheProgramsIcon) {
    ASSERT_EQ(dpi::ofWindow(form->window()), 96u) << "these sizes are the ones at 96 DPI";
    EXPECT_EQ(textOf(form->window()), toUtf16Shown(kMainForm.caption));
    RECT client{};
    GetClientRect(form->window(), &client);
    EXPECT_EQ(client.right, 274);
    EXPECT_EQ(client.bottom, 103);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(form->window(), GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & WS_THICKFRAME, 0u) << "not resizable";
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u) << "no maximise";
    for (auto [which, size] :
         {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
        SCOPED_TRACE(which);
        const auto icon =
            reinterpret_cast<HICON>(SendMessageW(form->window(), WM_GETICON, which, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(size));
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
}

TEST_F(MainFormTest, EachControlHasItsClassTextPlaceAndStyle) {
    ASSERT_EQ(dpi::ofWindow(form->window()), 96u);
    for (const Expected& c : kControls) {
        SCOPED_TRACE(toUtf8(c.text) + " #" + std::to_string(static_cast<int>(c.id)));
        const HWND control = item(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(GetParent(control), form->window()) << "a child of the window";
        EXPECT_TRUE(sameClass(test::classOf(control), c.className))
            << toUtf8(test::classOf(control));
        EXPECT_EQ(textOf(control), c.text);
        EXPECT_EQ(placeOf(control), c.at96);
        EXPECT_TRUE(IsWindowVisible(control));
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
        EXPECT_EQ((style & WS_TABSTOP) != 0, c.tabStop);
        if (sameClass(c.className, L"Button")) {
            const DWORD kind = style & BS_TYPEMASK;
            EXPECT_EQ(kind, c.id == ControlId::Frame1 ? static_cast<DWORD>(BS_GROUPBOX)
                                                      : static_cast<DWORD>(BS_PUSHBUTTON))
                << "no default button";
        } else if (sameClass(c.className, L"Edit")) {
            EXPECT_NE(style & ES_AUTOHSCROLL, 0u);
            EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY | ES_NUMBER | ES_PASSWORD), 0u);
            EXPECT_NE(GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
        } else {
            EXPECT_NE(style & SS_NOPREFIX, 0u) << "an & in a label is shown, not an access key";
        }
    }
}

TEST_F(MainFormTest, ControlsLieAboveTheFrameWhichPaintsNoneOfThem) {
    const HWND frame = item(ControlId::Frame1);
    EXPECT_NE(GetWindowLongPtrW(frame, GWL_STYLE) & WS_CLIPSIBLINGS, 0);
    int seen = 0;
    for (HWND child = GetWindow(form->window(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == frame)
            break;
        ++seen;
    }
    EXPECT_EQ(seen, 6) << "every other control is above the frame";
}

TEST_F(MainFormTest, Text1HasTheFocusFirstAndTabGoesRoundTheBoxesAndButtons) {
    ASSERT_TRUE(focusOn(ControlId::Text1));
    const ControlId order[] = {ControlId::Text2, ControlId::Command1, ControlId::Command2,
                               ControlId::Text1};
    for (ControlId next : order) {
        test::pressKey(*form, VK_TAB);
        EXPECT_EQ(GetFocus(), item(next)) << static_cast<int>(next);
    }
    for (ControlId previous :
         {ControlId::Command2, ControlId::Command1, ControlId::Text2, ControlId::Text1}) {
        test::pressKey(*form, VK_TAB, true);
        EXPECT_EQ(GetFocus(), item(previous)) << static_cast<int>(previous);
    }
}

TEST_F(MainFormTest, TabIntoABoxSelectsItsTextToTypeOver) {
    type(ControlId::Text2, L"123");
    ASSERT_TRUE(focusOn(ControlId::Text1));
    test::pressKey(*form, VK_TAB);
    DWORD start = 1, stop = 0;
    SendMessageW(item(ControlId::Text2), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&stop));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(stop, 3u);
}

// As in a dialog, Enter presses the push button that has the focus; neither is a default button,
// so Enter in a box does nothing, and Esc does nothing anywhere.
TEST_F(MainFormTest, EnterPressesTheFocusedButtonOnlyAndEscDoesNothing) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    const auto before = test::readFile(path);
    auto saved = before;
    saved[test::kStarsOffset] = 7;
    struct Case {
        ControlId focus;
        WPARAM key;
        bool saves;
    };
    const Case cases[] = {
        {ControlId::Text1, VK_RETURN, false},    {ControlId::Text2, VK_RETURN, false},
        {ControlId::Command2, VK_RETURN, false}, {ControlId::Command1, VK_RETURN, true},
        {ControlId::Text1, VK_ESCAPE, false},    {ControlId::Text2, VK_ESCAPE, false},
        {ControlId::Command1, VK_ESCAPE, false}, {ControlId::Command2, VK_ESCAPE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.focus));
        SCOPED_TRACE(c.key == VK_RETURN ? "Enter" : "Esc");
        test::writeFile(path, before);
        form->commands().openFile(path);
        type(ControlId::Text1, L"7");
        SetFocus(item(c.focus));
        ASSERT_TRUE(focusOn(c.focus));
        test::pressKey(*form, c.key);
        test::pump(*form);
        EXPECT_EQ(end.ended, 0);
        if (c.saves) {
            EXPECT_EQ(test::readFile(path), saved);
            EXPECT_EQ(lastMessage(), "Saved!");
        } else {
            EXPECT_EQ(test::readFile(path), before);
            EXPECT_TRUE(messages.messages.empty()) << messages.messages.front().prompt;
        }
        messages.messages.clear();
    }
}

TEST_F(MainFormTest, TheMenuIsFileWithLoadThenExitAndNothingElse) {
    const HMENU bar = GetMenu(form->window());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    wchar_t text[64]{};
    GetMenuStringW(bar, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&File");
    const HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(GetMenuItemCount(file), 2);
    const std::pair<const wchar_t*, MenuItemId> items[] = {{L"&Load", MenuItemId::MenuFileLoad},
                                                           {L"E&xit", MenuItemId::MenuFileExit}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = 64;
        ASSERT_TRUE(GetMenuItemInfoW(file, static_cast<UINT>(i), TRUE, &info));
        EXPECT_STREQ(text, items[i].first) << "no shortcut text either";
        EXPECT_EQ(info.wID, itemIdOf(items[i].second));
        EXPECT_EQ(info.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW), 0u);
        EXPECT_EQ(info.fState & (MFS_DISABLED | MFS_GRAYED | MFS_CHECKED), 0u);
        EXPECT_EQ(info.hSubMenu, nullptr);
    }
}

TEST_F(MainFormTest, LoadShowsTheValuesAndSaveWritesThemAndSaysSo) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    dialog.choose(path);
    command(MenuItemId::MenuFileLoad);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.filter, "Gens Save States|*.gs*");
    EXPECT_EQ(textOf(item(ControlId::Text1)), L"5");
    EXPECT_EQ(textOf(item(ControlId::Text2)), L"3");
    EXPECT_EQ(lastMessage(), "") << "a load says nothing";
    DWORD start = 0, stop = 0;
    SendMessageW(item(ControlId::Text1), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&stop));
    EXPECT_EQ(start, 1u) << "the caret after the value, as typing goes on";
    EXPECT_EQ(stop, 1u);

    type(ControlId::Text1, L"255");
    type(ControlId::Text2, L" 0 ");
    click(ControlId::Command1);
    auto expected = test::saveStateBytes(5, 3);
    expected[test::kStarsOffset] = 255;
    expected[test::kLivesOffset] = 0;
    EXPECT_EQ(test::readFile(path), expected);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "Quenmoor");
    EXPECT_EQ(messages.messages[0].icon, MessageBox::Icon::Exclamation);
    EXPECT_EQ(lastMessage(), "Saved!");

    // The next load starts in the folder of the file just edited.
    command(MenuItemId::MenuFileLoad);
    EXPECT_EQ(dialog.startedIn.back(), path);
}

TEST_F(MainFormTest, ARefusedValueWritesNothingAndTakesTheFocusWithItsTextSelected) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    const auto before = test::readFile(path);
    form->commands().openFile(path);
    struct Case {
        const wchar_t* stars;
        const wchar_t* lives;
        ControlId refused;
        const char* message;
    };
    const Case cases[] = {
        {L"12", L"x", ControlId::Text2, "Lives: \"x\" is not a number"},
        {L"256", L"3", ControlId::Text1, "Stars Left: 256 is outside 0 to 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        type(ControlId::Text1, c.stars);
        type(ControlId::Text2, c.lives);
        SetFocus(item(ControlId::Command1));
        click(ControlId::Command1);
        EXPECT_EQ(messages.messages.back().icon, MessageBox::Icon::Critical);
        EXPECT_EQ(lastMessage(), "Cannot save \"" + path + "\": " + c.message);
        EXPECT_EQ(test::readFile(path), before);
        ASSERT_TRUE(focusOn(c.refused));
        DWORD start = 1, stop = 0;
        SendMessageW(item(c.refused), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&stop));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(stop, static_cast<DWORD>(GetWindowTextLengthW(item(c.refused))));
        // The window being activated again (as when a message box closes) keeps it there.
        SendMessageW(form->window(), WM_ACTIVATE, WA_INACTIVE, 0);
        SendMessageW(form->window(), WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_EQ(GetFocus(), item(c.refused));
    }
}

TEST_F(MainFormTest, CancelDoesNothing) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    const auto before = test::readFile(path);
    form->commands().openFile(path);
    type(ControlId::Text1, L"9");
    click(ControlId::Command2);
    pump(*form);
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_EQ(end.ended, 0);
    EXPECT_EQ(textOf(item(ControlId::Text1)), L"9");
    EXPECT_EQ(test::readFile(path), before);
}

TEST_F(MainFormTest, TheBoxesKeepTextsOfAnyLength) {
    for (ControlId id : {ControlId::Text1, ControlId::Text2}) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_GE(static_cast<std::size_t>(SendMessageW(item(id), EM_GETLIMITTEXT, 0, 0)),
                  0x7FFFFFFEu);
        // As pasted: a replacement of the selection, which the box's limit cuts short.
        const std::wstring pasted(40000, L'7');
        type(id, L"");
        SendMessageW(item(id), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pasted.c_str()));
        EXPECT_EQ(GetWindowTextLengthW(item(id)), 40000);
    }
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    form->commands().openFile(path);
    type(ControlId::Text1, std::wstring(40000, L'7').c_str());
    click(ControlId::Command1);
    EXPECT_EQ(lastMessage(), "Cannot save \"" + path + "\": Stars Left: " + std::string(37, '7') +
                                 "... is outside 0 to 255")
        << "the whole text is judged, not its first 30,000 characters";
}

TEST_F(MainFormTest, ExitAndClosingTheWindowEndTheProgramWithoutAsking) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    const auto before = test::readFile(path);
    form->commands().openFile(path);
    type(ControlId::Text1, L"99");
    command(MenuItemId::MenuFileExit);
    EXPECT_EQ(end.ended, 1);
    SendMessageW(form->window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(end.ended, 2);
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(test::readFile(path), before);
}

TEST_F(MainFormTest, AFileNamedAtStartIsLoadedOnceTheWindowRunsItsMessages) {
    const std::string path = makeFile("start.gs0", 6, 1);
    form->commands().openFileLater(path);
    EXPECT_EQ(textOf(item(ControlId::Text1)), L"") << "not while the window is being set up";
    pump(*form);
    EXPECT_EQ(form->commands().currentFile(), path);
    EXPECT_EQ(textOf(item(ControlId::Text1)), L"6");
    EXPECT_EQ(textOf(item(ControlId::Text2)), L"1");
}

// A drop as the shell hands it over: a DROPFILES block with the names in UTF-16.
HGLOBAL dropOf(const std::wstring& name) {
    const std::size_t size = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), name.c_str(),
                name.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

TEST_F(MainFormTest, ADroppedFileIsLoadedOnceTheDropIsOverWhateverItsName) {
    const std::wstring path = dir.path().wstring() + L"\\caf\u00e9 \u2603 \U0001F600.gs0";
    test::writeBytes(path, test::saveStateBytes(12, 4));
    EXPECT_TRUE(DragQueryFileW(nullptr, 0, nullptr, 0) == 0);
    SendMessageW(form->window(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(path)), 0);
    EXPECT_EQ(textOf(item(ControlId::Text1)), L"") << "not inside the drop";
    pump(*form);
    EXPECT_EQ(form->commands().currentFile(), toUtf8(path));
    EXPECT_EQ(textOf(item(ControlId::Text1)), L"12");

    type(ControlId::Text2, L"5");
    click(ControlId::Command1);
    EXPECT_EQ(lastMessage(), "Saved!");
    EXPECT_EQ(test::readBytes(path), test::saveStateBytes(12, 5));
}

TEST_F(MainFormTest, ADroppedNameThatIsNotUnicodeIsAnErrorAndChangesNothing) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    form->commands().openFile(path);
    const std::wstring broken = dir.path().wstring() + L"\\half\xD800.gs0";
    SendMessageW(form->window(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(broken)), 0);
    pump(*form);
    const std::string message = lastMessage();
    EXPECT_NE(message.find("not valid Unicode"), std::string::npos) << message;
    // Named as it is, escaped, not as a name that looks like it (U+FFFD in its place).
    EXPECT_NE(message.find(R"(half'$'\355\240\200''.gs0')"), std::string::npos) << message;
    EXPECT_EQ(message.find("\uFFFD"), std::string::npos) << message;
    EXPECT_EQ(form->commands().currentFile(), path);
    EXPECT_EQ(textOf(item(ControlId::Text1)), L"5");
}

// The tips window the form made, with each of its tools' text.
struct Tip {
    std::wstring text;
    HWND control; // the box the tip belongs to; null for a rectangle of the window
    RECT rect;
};

std::vector<Tip> tipsOf(HWND window) {
    std::vector<Tip> tips;
    HWND found = nullptr;
    for (HWND candidate : test::threadWindows())
        if (test::classOf(candidate) == TOOLTIPS_CLASSW && GetWindow(candidate, GW_OWNER) == window)
            found = candidate;
    if (!found)
        return tips;
    const auto count = static_cast<int>(SendMessageW(found, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(32768, L'\0');
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.lpszText = text.data();
        SendMessageW(found, TTM_ENUMTOOLSW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&tool));
        tool.lpszText = text.data();
        SendMessageW(found, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
        text.resize(std::wcslen(text.c_str()));
        tips.push_back({text,
                        (tool.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.uId) : nullptr,
                        tool.rect});
    }
    return tips;
}

TEST_F(MainFormTest, TheCurrentFileIsTheTipOverTheFrameAndBothBoxes) {
    for (const Tip& tip : tipsOf(form->window()))
        EXPECT_EQ(tip.text, L"") << "no file, no tip";

    const std::wstring path = dir.path().wstring() + L"\\a & b %s \u00e9.gs0";
    test::writeBytes(path, test::saveStateBytes(5, 3));
    form->commands().openFile(toUtf8(path));
    const std::vector<Tip> tips = tipsOf(form->window());
    ASSERT_EQ(tips.size(), 3u);
    std::vector<HWND> over;
    for (const Tip& tip : tips) {
        EXPECT_EQ(tip.text, path) << "the name exactly, nothing read as markup or access key";
        if (tip.control) {
            over.push_back(tip.control);
        } else {
            const Place frame = placeOf(item(ControlId::Frame1));
            EXPECT_EQ((Place{tip.rect.left, tip.rect.top, tip.rect.right - tip.rect.left,
                             tip.rect.bottom - tip.rect.top}),
                      frame);
        }
    }
    EXPECT_EQ(over, (std::vector<HWND>{item(ControlId::Text1), item(ControlId::Text2)}));
}

// The window follows its file on disk: boxes the user has not changed show what another program
// saved, a file replaced by rename is followed by its name, and a file that is gone keeps the
// boxes, says so in the tip, and is not created by Save!.
TEST_F(MainFormTest, TheWindowFollowsItsFile) {
    const std::string path = makeFile("a.gs0", 51, 1);
    form->commands().openFile(path);
    const auto saveElsewhere = [&](std::uint8_t stars, std::uint8_t lives) {
        ASSERT_TRUE(SaveState(path, FieldUpdate{stars, lives}).has_value());
    };
    // Within a second, with room for a loaded machine.
    const auto shows = [&](ControlId id, const std::wstring& text) {
        return test::pumpUntil(
            *form, [&] { return textOf(item(id)) == text; }, std::chrono::seconds(3));
    };
    saveElsewhere(10, 2);
    EXPECT_TRUE(shows(ControlId::Text1, L"10"));
    EXPECT_EQ(textOf(item(ControlId::Text2)), L"2");

    type(ControlId::Text2, L"29");
    saveElsewhere(11, 3);
    EXPECT_TRUE(shows(ControlId::Text1, L"11"));
    EXPECT_EQ(textOf(item(ControlId::Text2)), L"29") << "the user's text stays";

    const std::wstring wide = toUtf16Shown(path);
    for (std::uint8_t stars : {12, 13}) {
        const std::wstring copy = wide + L".new";
        test::writeBytes(copy, test::saveStateBytes(stars, 4));
        ASSERT_TRUE(MoveFileExW(copy.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_TRUE(shows(ControlId::Text1, std::to_wstring(stars)));
    }

    ASSERT_TRUE(DeleteFileW(wide.c_str()));
    const std::wstring gone = toUtf16Shown(EditorCommands::kFileGone);
    EXPECT_TRUE(test::pumpUntil(*form, [&] {
        const auto tips = tipsOf(form->window());
        return !tips.empty() && tips[0].text == wide + L"\n" + gone;
    }));
    EXPECT_EQ(textOf(item(ControlId::Text1)), L"13");
    EXPECT_EQ(lastMessage(), "");
    click(ControlId::Command1);
    EXPECT_EQ(lastMessage().rfind("Cannot open \"" + path + "\": ", 0), 0u);
    EXPECT_EQ(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);

    test::writeBytes(wide, test::saveStateBytes(14, 5));
    EXPECT_TRUE(shows(ControlId::Text1, L"14"));
    EXPECT_EQ(tipsOf(form->window())[0].text, wide);
    click(ControlId::Command1);
    EXPECT_EQ(lastMessage(), "Saved!");
    EXPECT_EQ(test::readBytes(wide), test::saveStateBytes(14, 29));
}

// The name is followed whatever happens to its folder: removed and made again, or renamed away
// and another made in its place (a watch set on the old folder sees neither). (Windows refuses
// to rename a folder above one that is open, as the watched folder is.) A long name's tip is on
// lines that fit the screen.
TEST_F(MainFormTest, TheNameIsFollowedThroughItsFoldersAndItsTipFits) {
    const std::wstring gone = toUtf16Shown(EditorCommands::kFileGone);
    const auto tipSays = [&](const std::wstring& note) {
        return test::pumpUntil(
            *form,
            [&] {
                const auto tips = tipsOf(form->window());
                return !tips.empty() && tips[0].text.ends_with(note);
            },
            std::chrono::seconds(4));
    };
    std::uint8_t stars = 20;
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed" : "removed");
        // Each case in a folder of its own, whose folder sees no other change either.
        const std::filesystem::path above = dir.path() / (renamed ? "quiet2" : "quiet1");
        const std::filesystem::path folder = above / "d";
        const std::string path = test::utf8Path(folder / "f.gs0");
        std::filesystem::create_directories(folder);
        test::writeFile(path, test::saveStateBytes(stars, 1));
        form->commands().openFile(path);
        EXPECT_EQ(textOf(item(ControlId::Text1)), std::to_wstring(stars));
        if (renamed)
            std::filesystem::rename(folder, above / "d2");
        else
            std::filesystem::remove_all(folder);
        EXPECT_TRUE(tipSays(gone));
        std::filesystem::create_directories(folder);
        test::writeFile(path, test::saveStateBytes(++stars, 1));
        EXPECT_TRUE(test::pumpUntil(
            *form, [&] { return textOf(item(ControlId::Text1)) == std::to_wstring(stars); },
            std::chrono::seconds(4)));
        EXPECT_FALSE(tipSays(gone));
    }

    std::filesystem::path deep = dir.path();
    for (const wchar_t c : {L'a', L'b'})
        deep /= std::wstring(80, c);
    std::filesystem::create_directories(deep);
    const std::string longPath = test::utf8Path(deep / (std::wstring(40, L'f') + L".gs0"));
    ASSERT_GE(longPath.size(), 200u);
    test::writeFile(longPath, test::saveStateBytes(5, 3));
    form->commands().openFile(longPath);
    const auto tips = tipsOf(form->window());
    ASSERT_FALSE(tips.empty());
    std::wstring joined;
    std::size_t lines = 0;
    for (std::size_t start = 0; start <= tips[0].text.size(); ++lines) {
        std::size_t end = tips[0].text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = tips[0].text.size();
        EXPECT_LE(end - start, kLongestLine);
        joined += tips[0].text.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_GT(lines, 1u);
    EXPECT_EQ(joined, toUtf16Shown(longPath));
}

// A save waiting for another program's lock keeps the window answering: another thread's
// SendMessageTimeout gets its answer and Windows does not call the window hung. The wait shows
// in a box; Cancel ends it writing nothing, a released lock lets the save finish, and closing the
// window, whichever way (WM_CLOSE, the taskbar's SC_CLOSE, Alt+F4 in the box or in the window),
// ends the wait, then the program. The window takes no input meanwhile, yet stays enabled: the
// system drops the title bar's close of a disabled window.
TEST_F(MainFormTest, ASaveWaitingForALockNeverFreezesTheWindow) {
    enum class Then { Cancel, Release, Close, Taskbar, AltF4InBox, AltF4InWindow };
    struct Case {
        Then then;
        const char* what;
        std::uint8_t lives; // in the file afterwards
        std::string message;
        int ended;
    };
    const Case cases[] = {
        {Then::Cancel, "Cancel", 1, "", 0},
        {Then::Release, "released", 9, "Saved!", 0},
        {Then::Close, "closed", 1, "", 1},
        {Then::Taskbar, "closed from the taskbar", 1, "", 1},
        {Then::AltF4InBox, "Alt+F4 in the box", 1, "", 1},
        {Then::AltF4InWindow, "Alt+F4 in the window", 1, "", 1},
    };
    constexpr LPARAM kAltHeld = LPARAM{1} << 29;
    const HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        const std::string path = makeFile("a.gs0", 51, 1);
        form->commands().openFile(path);
        type(ControlId::Text2, L"9");
        // The lock another program holds: another open file of the same file.
        std::optional<ByteFile> holder;
        {
            auto other = ByteFile::open(path, ByteFile::Access::ReadWrite);
            ASSERT_TRUE(other && other->lock(std::chrono::milliseconds(0)));
            holder = std::move(*other);
        }
        enum : int { kNotYet, kAsk, kAnswered, kNoAnswer };
        std::atomic<int> asked{kNotYet};
        std::atomic<bool> hung{true};
        const HWND window = form->window();
        std::thread asker([&] {
            SetThreadDesktop(desktop);
            for (int i = 0; i < 1500 && asked == kNotYet; ++i)
                Sleep(10);
            if (asked != kAsk)
                return;
            DWORD_PTR result = 0;
            const bool answered =
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &result) != 0;
            hung = IsHungAppWindow(window) != FALSE;
            asked = answered ? kAnswered : kNoAnswer;
        });
        std::wstring shownText;
        bool ownerEnabled = false;
        {
            test::WhileModal whileWaiting(
                [&] {
                    const auto boxes = test::shownWindowsOfClass(Win32WaitRunner::kBoxClass);
                    if (boxes.empty())
                        return false;
                    if (asked == kNotYet) {
                        for (HWND child : test::childrenOf(boxes[0]))
                            if (test::classOf(child) == L"Static")
                                shownText = textOf(child);
                        ownerEnabled = IsWindowEnabled(window) != FALSE;
                        // Typing in the window meanwhile changes nothing.
                        PostMessageW(form->control(ControlId::Text1), WM_CHAR, L'7', 1);
                        asked = kAsk;
                    }
                    if (asked == kAsk)
                        return false; // answered from this loop meanwhile
                    if (c.then == Then::Cancel)
                        SendMessageW(GetDlgItem(boxes[0], IDCANCEL), BM_CLICK, 0, 0);
                    else if (c.then == Then::Release)
                        holder.reset();
                    else if (c.then == Then::Taskbar)
                        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
                    else if (c.then == Then::AltF4InBox)
                        PostMessageW(boxes[0], WM_SYSKEYDOWN, VK_F4, kAltHeld);
                    else if (c.then == Then::AltF4InWindow)
                        PostMessageW(window, WM_SYSKEYDOWN, VK_F4, kAltHeld);
                    else
                        PostMessageW(window, WM_CLOSE, 0, 0);
                    return true;
                },
                std::chrono::seconds(15));
            click(ControlId::Command1); // returns once the save is over
            EXPECT_TRUE(whileWaiting.finished());
        }
        if (asked == kNotYet)
            asked = kNoAnswer;
        asker.join();
        EXPECT_EQ(asked, kAnswered);
        EXPECT_FALSE(hung);
        EXPECT_EQ(shownText, L"Waiting for \"" + toUtf16Shown(path) + L"\" to be released.");
        EXPECT_TRUE(ownerEnabled);
        EXPECT_TRUE(test::shownWindowsOfClass(Win32WaitRunner::kBoxClass).empty());
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(end.ended, c.ended);
        end.ended = 0;
        holder.reset();
        EXPECT_EQ(test::readFile(path), test::saveStateBytes(51, c.lives));
        if (form->window()) {
            EXPECT_TRUE(IsWindowEnabled(form->window()));
            EXPECT_EQ(textOf(form->control(ControlId::Text1)), L"51");
        }
    }
}

LOGFONTW hugeFont(UINT dpi) {
    LOGFONTW font = dpi::messageFont(dpi);
    font.lfHeight = -MulDiv(30, static_cast<int>(dpi), 72);
    return font;
}

LOGFONTW smallFont(UINT dpi) {
    LOGFONTW font = dpi::messageFont(dpi);
    font.lfHeight = -MulDiv(6, static_cast<int>(dpi), 72);
    return font;
}

TEST_F(MainFormTest, OneFontOfTheSystemsFaceFitsEveryText) {
    struct Case {
        const char* name;
        MainForm::FontSource source;
        bool shrinks;
    };
    const Case cases[] = {
        {"the system's message font", nullptr, false},
        {"a 30-point font", hugeFont, true},
        {"a 6-point font", smallFont, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.source);
        const LOGFONTW wanted = (c.source ? c.source : dpi::messageFont)(96);
        const HFONT used = usedFont();
        for (const Expected& control : kControls)
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(item(control.id), WM_GETFONT, 0, 0)),
                      used)
                << "one font for every control";
        const LOGFONTW got = fontOf(used);
        EXPECT_STREQ(got.lfFaceName, wanted.lfFaceName);
        if (c.shrinks)
            EXPECT_LT(std::abs(got.lfHeight), std::abs(wanted.lfHeight));
        else if (c.source)
            EXPECT_EQ(got.lfHeight, wanted.lfHeight) << "a font that fits is kept as it is";
        else
            EXPECT_LE(std::abs(got.lfHeight), std::abs(wanted.lfHeight));
        EXPECT_TRUE(everyTextFits(form->window()));
    }
}

TEST_F(MainFormTest, AnotherMonitorsDpiScalesTheLayoutAndTheFont) {
    ASSERT_EQ(dpi::ofWindow(form->window()), 96u);
    const LONG fontAt96 = std::abs(fontOf(usedFont()).lfHeight);
    const auto moveTo = [this](UINT dpi) {
        RECT window{};
        GetWindowRect(form->window(), &window);
        RECT suggested{window.left, window.top,
                       window.left + MulDiv(window.right - window.left, static_cast<int>(dpi), 96),
                       window.top + MulDiv(window.bottom - window.top, static_cast<int>(dpi), 96)};
        SendMessageW(form->window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
    };
    moveTo(144);
    RECT client{};
    GetClientRect(form->window(), &client);
    EXPECT_EQ(client.right, 411);
    EXPECT_EQ(client.bottom, 155);
    for (const Expected& c : kControls)
        EXPECT_EQ(placeOf(item(c.id)), c.at144) << toUtf8(c.text);
    EXPECT_GT(std::abs(fontOf(usedFont()).lfHeight), fontAt96);

    moveTo(96);
    GetClientRect(form->window(), &client);
    EXPECT_EQ(client.right, 274);
    EXPECT_EQ(client.bottom, 103);
    for (const Expected& c : kControls)
        EXPECT_EQ(placeOf(item(c.id)), c.at96) << toUtf8(c.text);
    EXPECT_EQ(std::abs(fontOf(usedFont()).lfHeight), fontAt96);
}

} // namespace
} // namespace quenmoor
