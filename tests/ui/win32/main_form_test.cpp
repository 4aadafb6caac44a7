// What only the Win32 window does, made in the test's own process with prompts of the test's own:
// its controls' classes and styles, its menu, icon, font and DPI, and a drop of a name that is not
// Unicode. What both windows do is written once, in tests/ui/window_behaviours_test.cpp.
#include <gtest/gtest.h>

#include "ui/win32/windows_api.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "editor/window_layout.h"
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

using test::dropOf;
using test::placeOf;
using test::pump;
using test::textOf;
using Place = test::Place;

// Each number in at144 is the matching at96 number times 1.5, with halves rounded up: 257 gives
// 385.5, so 386, and 89 gives 134. The same scaling gives the client size checked after a DPI
// change, 274 by 103 becoming 411 by 155.
struct Expected {
    ControlId id;
    const wchar_t* className;
    const wchar_t* text;
    Place at96; // client coordinates at 96 DPI
    Place at144;
    // Only the two boxes and the two buttons are reached with Tab; the frame and labels are not.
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

// The comparison ignores case and takes both strings as null-terminated (the -1 lengths), so a
// class reported as "BUTTON" still matches "Button".
bool sameClass(const std::wstring& a, const wchar_t* b) {
    return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

// GetObjectW's result is not checked; callers read lfHeight and lfFaceName from whatever it filled
// in.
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
        // Row-major, top row first, as pictureOf copies it. The casts to size_t keep the product
        // from overflowing int, but x and y are not checked against the size.
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// The bitmap is the control's whole window rectangle, border included, because WM_PRINT is asked
// for the non-client part too.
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
    // Pixels the control leaves unpainted keep the dialog face colour, so they match what the
    // window would show around it.
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    SendMessageW(control, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may still hold drawing calls in a batch; the bits are only complete after the flush.
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    // A 32-bit DIB row has no padding, so width * height values cover the picture exactly.
    picture.pixels.assign(first, first + picture.width * picture.height);
    // The bitmap is selected back out before it is deleted, since a bitmap selected into a DC
    // cannot be deleted.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return picture;
}

// Where a control's text shows: the pixels that differ from the same control without its text.
struct Ink {
    int count = 0;
    // The box starts inverted so that the first differing pixel sets all four sides; with a count
    // of 0 it stays inverted.
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN}; // inclusive
};

// The control is left holding `text`, not its earlier caption; everyTextFits puts the caption back
// itself.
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
                // The box only grows: one pixel at (3, 4) gives {3, 4, 3, 4}, and a second at (10,
                // 2) widens it to {3, 2, 10, 4}.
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
    // The twin copies class, style without WS_VISIBLE, extended style and parent. At three times
    // the size it draws its text unclipped, so its ink count is the count of a caption shown
    // whole.
    const HWND twin =
        CreateWindowExW(exStyle, test::classOf(control).c_str(), L"", style & ~WS_VISIBLE, 0, 0,
                        3 * (outer.right - outer.left), 3 * (outer.bottom - outer.top),
                        GetParent(control), nullptr, GetModuleHandleW(nullptr), nullptr);
    // The twin uses the real control's font; FALSE skips a redraw that inkOf makes anyway.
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
    // Only the first failure is kept, so the message names the first text that does not fit.
    const auto check = [&result](bool fits, const std::wstring& text, const char* how) {
        if (!fits && result)
            result = ::testing::AssertionFailure() << toUtf8(text) << " " << how;
    };
    for (ControlId id : {ControlId::Label1, ControlId::Label2, ControlId::Frame1, ControlId::Text1,
                         ControlId::Text2, ControlId::Command1, ControlId::Command2}) {
        const HWND shown = control(id);
        const bool box = id == ControlId::Text1 || id == ControlId::Text2;
        const std::wstring before = textOf(shown);
        // The boxes are empty in the layout, so they are measured with "255" instead of their own
        // text.
        const std::wstring text = box ? L"255" : before;
        if (id == ControlId::Command1 || id == ControlId::Command2)
            SetFocus(shown); // drawn with its focus rectangle
        const Ink ink = inkOf(shown, text);
        const Ink whole = inkWithRoomOf(shown, text);
        // Some ink must show at all, and as much as on the roomy twin. A clipped caption changes
        // fewer pixels.
        check(ink.count > 0 && ink.count == whole.count, text, "is cut off");
        if (id == ControlId::Command1 || id == ControlId::Command2 || id == ControlId::Frame1) {
            // What the control draws besides its text: edges, focus rectangle, the frame's line.
            SetWindowTextW(shown, L"");
            const Picture bare = pictureOf(shown);
            // The centre of the control without text is taken as plain background for the checks
            // below.
            const std::uint32_t background = bare.at(bare.width / 2, bare.height / 2);
            bool clear = true;
            if (id == ControlId::Frame1) {
                int left = INT_MAX, right = INT_MIN; // its sides
                // Along the middle row, the leftmost and rightmost non-background pixels are the
                // frame's two vertical lines.
                for (int x = 0; x < bare.width; ++x)
                    if (bare.at(x, bare.height / 2) != background) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                // At least one background pixel must separate each line from the caption: sides at
                // 0 and 256 with ink from 8 to 60 pass, since 0 < 7 and 61 < 256.
                clear = left < ink.box.left - 1 && ink.box.right + 1 < right;
                const Place frame = placeOf(shown);
                // Ink coordinates are relative to the frame's window rectangle. At 96 DPI the
                // frame's top is 8 and Text1's is 24, so the caption's lowest ink row may be at
                // most 15.
                check(frame.top + ink.box.bottom < placeOf(control(ControlId::Text1)).top, text,
                      "reaches the first box");
            } else {
                // The ink box plus a one-pixel margin must lie inside the picture, which also
                // keeps the loops below within the pixel vector.
                clear = ink.box.left > 0 && ink.box.top > 0 && ink.box.right + 1 < bare.width &&
                        ink.box.bottom + 1 < bare.height;
                // The bare picture, still drawn with focus, must be plain background over the ink
                // box and one pixel around it. An edge or focus rectangle there would touch the
                // text.
                for (int y = ink.box.top - 1; clear && y <= ink.box.bottom + 1; ++y)
                    for (int x = ink.box.left - 1; clear && x <= ink.box.right + 1; ++x)
                        clear = bare.at(x, y) == background;
            }
            check(clear, text, "touches what the control draws around it");
        }
        // Every control gets back its caption, or an empty box its empty text, before the next one
        // is measured.
        SetWindowTextW(shown, before.c_str());
    }
    return result;
}

// The form is real and its prompts are fakes, except for the wait runner, which is the real Win32
// one.
class MainFormTest : public ::testing::Test {
  protected:
    void SetUp() override { start(); }

    void start(MainForm::FontSource fontSource = nullptr) {
        // The old form is destroyed before the new one is built, so only one window exists at a
        // time.
        form.reset();
        form = std::make_unique<MainForm>(dialog, messages, end, waits, fontSource);
        ASSERT_NE(form->window(), nullptr);
        // The wait runner can only be given its owner once the window exists.
        waits.setOwner(form->window());
        form->show(SW_SHOWNORMAL);
        // Showing queues layout and paint messages; pumping handles them before any test looks at
        // the window.
        pump(*form);
    }

    HWND item(ControlId id) const { return form->control(id); }
    // Text1's font is taken as the form's font; OneFontOfTheSystemsFaceFitsEveryText checks that
    // every control uses the same one.
    HFONT usedFont() const {
        return reinterpret_cast<HFONT>(SendMessageW(item(ControlId::Text1), WM_GETFONT, 0, 0));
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
        // More than one message fails the test, and the last one is returned anyway. Clearing
        // means the next call sees only new messages.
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

// (Its caption and fixed size: the shared
// WindowBehaviours.TheWindowHasItsCaptionAndAFixedClientArea.)
TEST_F(MainFormTest, TheWindowHasATitleBarAndTheProgramsIcon) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(form->window(), GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    for (auto [which, size] :
         {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
        SCOPED_TRACE(which);
        const auto icon =
            reinterpret_cast<HICON>(SendMessageW(form->window(), WM_GETICON, which, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        // A monochrome icon has only a mask bitmap, twice as high but as wide as the icon, which
        // is why only the width is compared.
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(size));
        // GetIconInfo makes new bitmaps that the caller owns; both are deleted, and a null colour
        // bitmap is passed along unchanged.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
}

TEST_F(MainFormTest, EachControlHasItsClassTextPlaceAndStyle) {
    // The at96 places only hold while the window is at 96 DPI.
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
            // The frame is a group box; any other button must be a plain push button, so a default
            // push button fails here.
            EXPECT_EQ(kind, c.id == ControlId::Frame1 ? static_cast<DWORD>(BS_GROUPBOX)
                                                      : static_cast<DWORD>(BS_PUSHBUTTON))
                << "no default button";
        } else if (sameClass(c.className, L"Edit")) {
            // Boxes are single-line, editable, scroll sideways, take any characters and have the
            // sunken client edge.
            EXPECT_NE(style & ES_AUTOHSCROLL, 0u);
            EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY | ES_NUMBER | ES_PASSWORD), 0u);
            EXPECT_NE(GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
        } else {
            // Anything that is neither Button nor Edit is a Static label here.
            EXPECT_NE(style & SS_NOPREFIX, 0u) << "an & in a label is shown, not an access key";
        }
    }
}

TEST_F(MainFormTest, ControlsLieAboveTheFrameWhichPaintsNoneOfThem) {
    const HWND frame = item(ControlId::Frame1);
    // With WS_CLIPSIBLINGS the frame does not paint over the controls lying above it.
    EXPECT_NE(GetWindowLongPtrW(frame, GWL_STYLE) & WS_CLIPSIBLINGS, 0);
    int seen = 0;
    // GW_CHILD gives the topmost child, and GW_HWNDNEXT walks down, so `seen` counts the controls
    // above the frame. If the frame were missing, it would count every child.
    for (HWND child = GetWindow(form->window(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == frame)
            break;
        ++seen;
    }
    // Six is every control of kControls except the frame.
    EXPECT_EQ(seen, 6) << "every other control is above the frame";
}

TEST_F(MainFormTest, ADroppedNameThatIsNotUnicodeIsAnErrorAndChangesNothing) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    form->commands().openFile(path);
    // A lone high surrogate, 0xD800, is a valid Windows name but has no UTF-8 form.
    const std::wstring broken = dir.path().wstring() + L"\\half\xD800.gs0";
    SendMessageW(form->window(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(broken)), 0);
    pump(*form);
    const std::string message = lastMessage();
    EXPECT_NE(message.find("not valid Unicode"), std::string::npos) << message;
    // Named as it is, escaped, not as a name that looks like it (U+FFFD in its place).
    EXPECT_NE(message.find(R"(half'$'\355\240\200''.gs0')"), std::string::npos) << message;
    EXPECT_EQ(message.find("\uFFFD"), std::string::npos) << message;
    // The earlier file stays current and its values stay shown: Text1 still reads the 5 stars it
    // was written with.
    EXPECT_EQ(form->commands().currentFile(), path);
    EXPECT_EQ(textOf(item(ControlId::Text1)), L"5");
}

LOGFONTW hugeFont(UINT dpi) {
    LOGFONTW font = dpi::messageFont(dpi);
    // A negative lfHeight asks for character height in pixels: 30 points at 96 DPI is -MulDiv(30,
    // 96, 72) = -40.
    font.lfHeight = -MulDiv(30, static_cast<int>(dpi), 72);
    return font;
}

LOGFONTW smallFont(UINT dpi) {
    LOGFONTW font = dpi::messageFont(dpi);
    // 6 points at 96 DPI gives -8 pixels.
    font.lfHeight = -MulDiv(6, static_cast<int>(dpi), 72);
    return font;
}

TEST_F(MainFormTest, OneFontOfTheSystemsFaceFitsEveryText) {
    struct Case {
        const char* name;
        MainForm::FontSource source;
        bool shrinks;
    };
    // The system font may shrink, the 30-point font must shrink, and the 6-point font must be kept
    // exactly. The face stays the same in every case.
    const Case cases[] = {
        {"the system's message font", nullptr, false},
        {"a 30-point font", hugeFont, true},
        {"a 6-point font", smallFont, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a new form with its own font source.
        start(c.source);
        // A null source stands for dpi::messageFont, and 96 is the DPI the form starts at in these
        // tests.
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
        // The suggested rectangle keeps the window's top-left corner and scales its size by dpi /
        // 96, as a real DPI change would suggest.
        RECT suggested{window.left, window.top,
                       window.left + MulDiv(window.right - window.left, static_cast<int>(dpi), 96),
                       window.top + MulDiv(window.bottom - window.top, static_cast<int>(dpi), 96)};
        SendMessageW(form->window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
    };
    moveTo(144);
    RECT client{};
    GetClientRect(form->window(), &client);
    // 274 * 1.5 = 411 and 103 * 1.5 = 154.5, rounded up to 155.
    EXPECT_EQ(client.right, 411);
    EXPECT_EQ(client.bottom, 155);
    for (const Expected& c : kControls)
        EXPECT_EQ(placeOf(item(c.id)), c.at144) << toUtf8(c.text);
    EXPECT_GT(std::abs(fontOf(usedFont()).lfHeight), fontAt96);

    // Going back to 96 must give the exact 96-DPI places and font height, with no drift from
    // rounding twice.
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
