#include "ui/win32/main_form.h"

#include <commctrl.h>
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/save_state_fields.h"
#include "editor/font_fitting.h"
#include "editor/long_text.h"
#include "platform/wide_text.h"
#include "resource_ids.h"
#include "ui/win32/dpi.h"
#include "ui/win32/start_trace.h"
#include "ui/win32/window_text.h"

namespace quenmoor {
namespace {

constexpr wchar_t kClassName[] = L"Quenmoor.MainForm";
constexpr UINT kRunLater = WM_APP + 1;
// The one timer the file's follow (FileFollow) runs on.
constexpr UINT_PTR kFollowTimer = 1;

// The window keeps its size: no sizing border, no maximise box.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Files can be dropped on it: what DragAcceptFiles sets, without loading SHELL32 at start.
constexpr DWORD kExStyle = WS_EX_ACCEPTFILES;

// Room the controls' own drawing takes around their text, in twips: the group box's caption
// starts one indent in from its left edge (and needs as much on its right), a push button's
// text stays clear of its 3-D edge and focus rectangle.
constexpr int kCaptionIndent = 120; // 8 pixels
constexpr int kButtonInsetX = 60;   // 4 pixels
constexpr int kButtonInsetY = 45;   // 3 pixels
constexpr wchar_t kWidestValue[] = L"255";

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A control's rectangle in its parent's client coordinates.
RECT placeOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int widthOf(const RECT& rect) {
    return rect.right - rect.left;
}

int heightOf(const RECT& rect) {
    return rect.bottom - rect.top;
}

// Calls `each` with every control of `kinds`, kind by kind, in the description's order within each.
template <typename Each> void forEachOfKind(std::initializer_list<ControlKind> kinds, Each&& each) {
    for (const ControlKind kind : kinds)
        for (const ControlDescription& control : kMainForm.controls)
            if (control.kind == kind)
                each(control);
}

// The control that has the focus when the window first shows.
constexpr ControlId firstInTabOrder() {
    for (const ControlDescription& control : kMainForm.controls)
        if (control.tabIndex == 0)
            return control.id;
    return kMainForm.controls.front().id;
}

// The control within `frame` nearest its top, if any: the frame's caption stays above it.
constexpr std::optional<ControlId> topmostWithin(ControlId frame) {
    std::optional<ControlId> topmost;
    for (const ControlDescription& control : kMainForm.controls)
        if (control.within == frame &&
            (!topmost || control.place.top < kMainForm[*topmost].place.top))
            topmost = control.id;
    return topmost;
}

void registerClassOnce(WNDPROC procedure) {
    static const ATOM registered = [procedure] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance();
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass);
    }();
    (void)registered;
}

// The folder that holds `file`, as the change notification takes it (long paths prefixed).
std::wstring folderOf(const std::string& file) {
    std::wstring path = toUtf16Shown(file);
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length > 0 && length < full.size())
        path.assign(full.data(), length);
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
    if (folder.size() == 2 && folder[1] == L':')
        folder += L'\\';
    if (folder.size() >= MAX_PATH - 12 && folder.rfind(L"\\\\", 0) != 0)
        folder = L"\\\\?\\" + folder;
    return folder;
}

} // namespace

MainForm::MainForm(FontSource fontSource)
    : m_systemPrompts(std::in_place),
      m_commands(*this, m_systemPrompts->dialog, m_systemPrompts->messages,
                 m_systemPrompts->programEnd, m_systemPrompts->waits, *this),
      m_fontSource(fontSource ? fontSource : dpi::messageFont) {
    create();
    if (!m_window)
        return;
    m_systemPrompts->dialog.setOwner(m_window);
    m_systemPrompts->messages.setOwner(m_window);
    m_systemPrompts->programEnd.setWindow(m_window);
    m_systemPrompts->waits.setOwner(m_window);
}

MainForm::MainForm(OpenFileDialog& commonDialog, MessageBox& messages, ProgramEnd& programEnd,
                   WaitRunner& waits, FontSource fontSource)
    : m_commands(*this, commonDialog, messages, programEnd, waits, *this),
      m_fontSource(fontSource ? fontSource : dpi::messageFont) {
    create();
}

void MainForm::create() {
    registerClassOnce(procedure);
    startTraceMark("window class registered");
    HMENU menuBar = createMenu();
    startTraceMark("menu made");
    // Sized first for the system's DPI; once the window exists, for the DPI of its monitor.
    m_dpi = dpi::ofSystem();
    const RECT outer = dpi::windowRectFor({0, 0, dpi::fromTwips(kMainForm.clientWidth, m_dpi),
                                           dpi::fromTwips(kMainForm.clientHeight, m_dpi)},
                                          kStyle, true, kExStyle, m_dpi);
    CreateWindowExW(kExStyle, kClassName, toUtf16Shown(kMainForm.caption).c_str(), kStyle,
                    CW_USEDEFAULT, CW_USEDEFAULT, widthOf(outer), heightOf(outer), nullptr, menuBar,
                    instance(), this);
    if (!m_window) {
        DestroyMenu(menuBar);
        return;
    }
    startTraceMark("window created");
    m_dpi = dpi::ofWindow(m_window);
    fitWindowToClientArea();
    startTraceMark("window fitted to its DPI");
    createControls();
    startTraceMark("controls created");
    placeControls();
    startTraceMark("controls placed");
    fitFont();
    startTraceMark("font fitted");
    setIcons();
    startTraceMark("icons set");
    m_lastFocus = at(firstInTabOrder());
}

MainForm::~MainForm() {
    stopWatching();
    if (m_window) // before its font and icons go
        DestroyWindow(m_window);
}

HWND MainForm::control(ControlId id) const {
    return m_window ? at(id) : nullptr;
}

void MainForm::show(int showCommand) {
    ShowWindow(m_window, showCommand);
    UpdateWindow(m_window);
}

bool MainForm::takeDialogKey(MSG& message) {
    if (!m_window || (message.hwnd != m_window && !IsChild(m_window, message.hwnd)))
        return false;
    // As in a dialog, Enter presses the push button that has the focus. Neither button is a
    // default one, so Enter in a box does nothing, and Esc does nothing anywhere (a box would
    // beep at either).
    const bool key = message.message == WM_KEYDOWN || message.message == WM_CHAR;
    if (key && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) {
        const HWND focus = GetFocus();
        if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
            kindOf(focus) == ControlKind::Button && IsWindowEnabled(focus))
            SendMessageW(m_window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                         reinterpret_cast<LPARAM>(focus));
        return true;
    }
    return IsDialogMessageW(m_window, &message);
}

std::optional<ControlKind> MainForm::kindOf(HWND window) const {
    for (const ControlDescription& control : kMainForm.controls)
        if (window && at(control.id) == window)
            return control.kind;
    return std::nullopt;
}

HMENU MainForm::createMenu() {
    // Access keys only (Alt+F, then L or x): no shortcuts, no separators.
    HMENU bar = CreateMenu();
    HMENU menu = CreatePopupMenu();
    for (const MenuItemDescription& item : kMainForm.menu.items)
        AppendMenuW(menu, MF_STRING, itemIdOf(item.id), toUtf16Shown(item.caption).c_str());
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu),
                toUtf16Shown(kMainForm.menu.caption).c_str());
    return bar;
}

namespace {

// The window class and styles of a control of each kind.
struct ControlClass {
    const wchar_t* name;
    DWORD style;
    DWORD exStyle;
};

ControlClass classOf(const ControlDescription& control) {
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    const DWORD tabStop =
        control.tabIndex < 0 ? 0 : WS_TABSTOP | (control.tabIndex == 0 ? WS_GROUP : 0);
    switch (control.kind) {
    case ControlKind::Frame:
        return {L"BUTTON", kChild | tabStop | BS_GROUPBOX, 0};
    case ControlKind::Label:
        return {L"STATIC", kChild | tabStop | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case ControlKind::TextBox:
        return {L"EDIT", kChild | tabStop | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::Button:
        // Plain push buttons: neither is the default; Enter presses the focused one.
        return {L"BUTTON", kChild | tabStop | BS_PUSHBUTTON, 0};
    }
    return {L"STATIC", kChild, 0};
}

} // namespace

void MainForm::createControls() {
    // Made in the description's order, which is the order of the Z axis (each new control goes
    // below the ones before) and of Tab: the frame comes last, so it lies below the controls
    // drawn over it and, clipped by them, never paints over them; each label comes just before
    // its box, which names the box for screen readers. Every control belongs to the window.
    for (const ControlDescription& control : kMainForm.controls) {
        const ControlClass made = classOf(control);
        at(control.id) = CreateWindowExW(
            made.exStyle, made.name, toUtf16Shown(control.caption).c_str(), made.style, 0, 0, 0, 0,
            m_window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(itemIdOf(control.id))),
            instance(), nullptr);
    }
    // Any length is kept until a save, where the value is checked (an edit box stops at 30,000
    // characters unless told otherwise).
    forEachOfKind({ControlKind::TextBox}, [this](const ControlDescription& box) {
        SendMessageW(at(box.id), EM_SETLIMITTEXT, 0, 0);
    });
}

void MainForm::createToolTips() {
    m_toolTips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, instance(), nullptr);
    if (!m_toolTips)
        return;
    // Wide enough for any name on one line; a line break starts a second line.
    SendMessageW(m_toolTips, TTM_SETMAXTIPWIDTH, 0, 32767);
    // The frame and its labels pass the mouse through to the window, so the frame's tip belongs
    // to the window over the frame's rectangle; each box has its own.
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = m_window;
    tool.lpszText = m_tip.data();
    forEachOfKind({ControlKind::Frame, ControlKind::TextBox}, [&](const ControlDescription& over) {
        setTool(tool, over);
        if (over.kind == ControlKind::Frame)
            tool.rect = placeOf(at(over.id));
        tool.uFlags |= TTF_SUBCLASS;
        SendMessageW(m_toolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    });
}

void MainForm::setTool(TTTOOLINFOW& tool, const ControlDescription& control) const {
    if (control.kind == ControlKind::TextBox) {
        tool.uFlags = TTF_IDISHWND;
        tool.uId = reinterpret_cast<UINT_PTR>(at(control.id));
    } else {
        tool.uFlags = 0;
        tool.uId = itemIdOf(control.id);
    }
}

void MainForm::fitWindowToClientArea() {
    const int width = dpi::fromTwips(kMainForm.clientWidth, m_dpi);
    const int height = dpi::fromTwips(kMainForm.clientHeight, m_dpi);
    const RECT outer = dpi::windowRectFor({0, 0, width, height}, kStyle, true, kExStyle, m_dpi);
    SetWindowPos(m_window, nullptr, 0, 0, widthOf(outer), heightOf(outer),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar or frame drawn larger than the system said (a theme, a wrapped menu) would take
    // from the client area: the window grows by what is missing.
    RECT client{};
    GetClientRect(m_window, &client);
    const int wider = width - widthOf(client);
    const int taller = height - heightOf(client);
    if (wider != 0 || taller != 0)
        SetWindowPos(m_window, nullptr, 0, 0, widthOf(outer) + wider, heightOf(outer) + taller,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainForm::placeControls() {
    for (const ControlDescription& control : kMainForm.controls) {
        const TwipsRect& twips = control.place;
        MoveWindow(at(control.id), dpi::fromTwips(twips.left, m_dpi),
                   dpi::fromTwips(twips.top, m_dpi), dpi::fromTwips(twips.width, m_dpi),
                   dpi::fromTwips(twips.height, m_dpi), TRUE);
    }
    if (!m_toolTips)
        return;
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = m_window;
    forEachOfKind({ControlKind::Frame}, [&](const ControlDescription& frame) {
        setTool(tool, frame);
        tool.rect = placeOf(at(frame.id));
        SendMessageW(m_toolTips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    });
}

MainForm::TextMeasure::TextMeasure(HDC context) : dc(context) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    lineHeight = metrics.tmHeight;
}

int MainForm::TextMeasure::width(const std::wstring& text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
}

bool MainForm::fits(HFONT font) const {
    const WindowDC windowDC(m_window);
    const SelectedObject selected(windowDC.get(), font);
    const TextMeasure measure(windowDC.get());
    bool fit = true;
    forEachOfKind(
        {ControlKind::Label, ControlKind::Frame, ControlKind::TextBox, ControlKind::Button},
        [&](const ControlDescription& control) { fit = fitsIn(control, font, measure, fit); });
    return fit;
}

bool MainForm::fitsIn(const ControlDescription& control, HFONT font, const TextMeasure& measure,
                      bool fitSoFar) const {
    const HWND shown = at(control.id);
    if (control.kind == ControlKind::TextBox) {
        // A box fits the widest value within its margins, which the box takes from its font.
        SendMessageW(shown, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const auto margins = static_cast<DWORD>(SendMessageW(shown, EM_GETMARGINS, 0, 0));
        RECT inside{};
        GetClientRect(shown, &inside);
        return fitSoFar &&
               measure.width(kWidestValue) + LOWORD(margins) + HIWORD(margins) <= widthOf(inside) &&
               measure.lineHeight <= heightOf(inside);
    }
    const RECT place = placeOf(shown);
    const bool frame = control.kind == ControlKind::Frame;
    const bool button = control.kind == ControlKind::Button;
    const int across = dpi::fromTwips(frame ? kCaptionIndent : button ? kButtonInsetX : 0, m_dpi);
    const int down = dpi::fromTwips(button ? kButtonInsetY : 0, m_dpi);
    if (!fitSoFar || measure.width(textOf(shown)) + 2 * across > widthOf(place))
        return false;
    if (!frame)
        return measure.lineHeight + 2 * down <= heightOf(place);
    // The caption sits on the frame's top line, above the first control within it.
    const std::optional<ControlId> first = topmostWithin(control.id);
    return !first || place.top + measure.lineHeight <= placeOf(at(*first)).top;
}

void MainForm::fitFont() {
    // The system's font where every text fits (fittingFontSize), in whole pixels of its height.
    LOGFONTW logical = m_fontSource(m_dpi);
    if (logical.lfHeight == 0)
        logical.lfHeight = -MulDiv(9, static_cast<int>(m_dpi), 72);
    const int sign = logical.lfHeight < 0 ? -1 : 1;
    const auto make = [&logical, sign](int pixels) {
        logical.lfHeight = sign * pixels;
        return OwnedFont(CreateFontIndirectW(&logical));
    };
    OwnedFont font;
    int made = 0;
    const int pixels =
        fittingFontSize(std::abs(logical.lfHeight),
                        MulDiv(kSmallestFontPoints, static_cast<int>(m_dpi), 72), [&](int size) {
                            font = make(made = size);
                            return !font || fits(font.get()); // no font to measure: the search ends
                        });
    if (pixels != made)
        font = make(pixels);
    // Trying a font gave it to the boxes: they get back the one they had if none was made.
    const HFONT chosen = font ? font.get() : m_font.get();
    forEachOfKind(
        {ControlKind::Frame, ControlKind::Label, ControlKind::TextBox, ControlKind::Button},
        [&](const ControlDescription& control) {
            SendMessageW(at(control.id), WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
        });
    if (font)
        m_font = std::move(font);
}

void MainForm::setIcons() {
    // The program's icon at the sizes this DPI asks for, for the caption and for Alt+Tab.
    const auto load = [this](int width, int height) {
        return static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(QUENMOOR_ICON_ID),
                                             IMAGE_ICON, dpi::systemMetric(width, m_dpi),
                                             dpi::systemMetric(height, m_dpi), 0));
    };
    OwnedIcon big(load(SM_CXICON, SM_CYICON));
    OwnedIcon small(load(SM_CXSMICON, SM_CYSMICON));
    SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    // The window now shows these: the ones before may go.
    m_bigIcon = std::move(big);
    m_smallIcon = std::move(small);
}

LRESULT CALLBACK MainForm::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form =
            static_cast<MainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<MainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->m_window = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->handle(message, wParam, lParam);
}

LRESULT MainForm::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_ACTIVATE:
        onActivate(LOWORD(wParam), HIWORD(wParam) != 0);
        return 0;
    case WM_SETFOCUS:
        // The window itself has no use for the keyboard: a closing dialog hands it the focus.
        SetFocus(m_lastFocus);
        return 0;
    case WM_CLOSE:
        // While a save or load waits, its wait ends first (nothing written, nothing loaded);
        // the program then ends.
        m_commands.MenuFileExit_Click();
        return 0;
    case WM_SETCURSOR:
        if (m_commands.busy()) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_DROPFILES:
        onDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    default:
        return handleSystem(message, wParam, lParam);
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT MainForm::handleSystem(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam != kFollowTimer)
            break;
        KillTimer(m_window, kFollowTimer); // it fires once
        m_follow.timerFired();
        return 0;
    case WM_DPICHANGED:
        onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETNONCLIENTMETRICS)
            fitFont();
        break;
    case kRunLater:
        runLater();
        return 0;
    case WM_PAINT:
        if (!m_painted) {
            m_painted = true;
            startTraceMark("first WM_PAINT");
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void MainForm::onActivate(WORD state, bool minimised) {
    if (state == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(m_window, focus))
            m_lastFocus = focus;
    } else if (!minimised) {
        SetFocus(m_lastFocus);
    }
}

void MainForm::startFollowTimer(std::optional<std::chrono::milliseconds> after) {
    if (!m_window)
        return;
    if (after)
        SetTimer(m_window, kFollowTimer, static_cast<UINT>(after->count()), nullptr);
    else
        KillTimer(m_window, kFollowTimer);
}

void MainForm::onCommand(WORD id, WORD code, HWND from) {
    if (!from) { // a menu item (Enter and Esc send IDOK and IDCANCEL, which nothing here has)
        if (id == itemIdOf(MenuItemId::MenuFileLoad))
            m_commands.MenuFileLoad_Click();
        else if (id == itemIdOf(MenuItemId::MenuFileExit))
            m_commands.MenuFileExit_Click();
        return;
    }
    // "Cancel" (Command2) has no action of its own.
    if (from == at(ControlId::Command1) && code == BN_CLICKED)
        m_commands.Command1_Click();
    for (const Field& field : kFields)
        if (from == box(field.id) && code == EN_CHANGE && !m_settingText)
            m_commands.fieldEdited(field.id);
}

void MainForm::onDropFiles(HDROP drop) {
    std::wstring name;
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        name.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
        name.resize(DragQueryFileW(drop, 0, name.data(), static_cast<UINT>(name.size())));
    }
    DragFinish(drop);
    if (name.empty())
        return;
    // Loaded once the drop is over, so no box runs while the program that dragged waits.
    auto exact = exactFileName(name);
    if (exact)
        m_commands.openFileLater(std::move(*exact));
    else
        afterCurrentEvent([this, error = exact.error()] { m_commands.showError(error.message()); });
}

void MainForm::onDpiChanged(UINT newDpi, const RECT& suggested) {
    m_dpi = newDpi;
    SetWindowPos(m_window, nullptr, suggested.left, suggested.top, widthOf(suggested),
                 heightOf(suggested), SWP_NOZORDER | SWP_NOACTIVATE);
    fitWindowToClientArea();
    placeControls();
    fitFont();
    setIcons();
}

void MainForm::runLater() {
    if (m_later.empty())
        return;
    auto work = std::move(m_later.front());
    m_later.pop_front();
    work();
}

HWND MainForm::box(FieldId field) const {
    return at(kMainForm.box(field).id);
}

std::string MainForm::fieldText(FieldId field) const {
    return toUtf8(textOf(box(field)));
}

void MainForm::setFieldText(FieldId field, const std::string& text) {
    m_settingText = true;
    SetWindowTextW(box(field), toUtf16Shown(text).c_str());
    m_settingText = false;
    // The caret after the value, where typing goes on from (a new text puts it in front).
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(box(field)));
    SendMessageW(box(field), EM_SETSEL, end, static_cast<LPARAM>(end));
}

void MainForm::focusField(FieldId field) {
    // Also remembered, in case the window is activated again only after this (a message box
    // that has just closed): the activation would otherwise give the focus back to "Save!".
    m_lastFocus = box(field);
    SetFocus(m_lastFocus);
    SendMessageW(m_lastFocus, EM_SETSEL, 0, -1);
}

void MainForm::afterCurrentEvent(std::function<void()> work) {
    m_later.push_back(std::move(work));
    PostMessageW(m_window, kRunLater, 0, 0);
}

void MainForm::showCurrentFile(const std::string& file, std::string_view note) {
    // A long name is broken into lines, so the tip fits the screen.
    m_tip = toUtf16Shown(withLongRunsBroken(file));
    if (!note.empty())
        m_tip += L"\n" + toUtf16Shown(note);
    // Made with the first file rather than with the window: nothing to show before, and the
    // window comes up that much sooner.
    if (!m_toolTips) {
        createToolTips();
        return;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = m_window;
    tool.lpszText = m_tip.data();
    forEachOfKind({ControlKind::Frame, ControlKind::TextBox}, [&](const ControlDescription& over) {
        setTool(tool, over);
        SendMessageW(m_toolTips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    });
}

void MainForm::watch(const std::string& file, Changed changed) {
    m_watchedFile = file;
    watchFolder();
    if (file.empty() || !changed) {
        m_follow.follow({});
        return;
    }
    // At each look, a folder removed or renamed away and made anew is watched by its name again.
    m_follow.follow([this, changed = std::move(changed)] {
        watchFolder();
        return changed();
    });
}

void MainForm::watchFolder() {
    // The folder, not the file: a file replaced by rename is then seen by its name. A watch
    // follows the folder it was set on, wherever it goes: set again on each look at the file,
    // it is on the folder that has the name now.
    if (m_folderChange) {
        FindCloseChangeNotification(m_folderChange);
        m_folderChange = nullptr;
    }
    if (m_watchedFile.empty() || !m_window)
        return;
    const HANDLE change =
        FindFirstChangeNotificationW(folderOf(m_watchedFile).c_str(), FALSE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                         FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    // A folder that is not there (or cannot be watched) is not: the commands look at the name
    // again shortly, until it leads to a file.
    if (change != INVALID_HANDLE_VALUE)
        m_folderChange = change;
}

void MainForm::waitForMessages(DWORD timeoutMs) {
    // No thread of its own: the change notification is waited on with the messages. (While a
    // modal box or dialog runs its own loop, a change is noted once it has closed.)
    const DWORD count = m_folderChange ? 1 : 0;
    const DWORD woken = MsgWaitForMultipleObjectsEx(count, &m_folderChange, timeoutMs, QS_ALLINPUT,
                                                    MWMO_INPUTAVAILABLE);
    if (count == 0 || woken != WAIT_OBJECT_0)
        return;
    m_follow.changed();
    if (!FindNextChangeNotification(m_folderChange)) {
        FindCloseChangeNotification(m_folderChange);
        m_folderChange = nullptr;
    }
}

void MainForm::stopWatching() {
    if (m_folderChange) {
        FindCloseChangeNotification(m_folderChange);
        m_folderChange = nullptr;
    }
    m_follow.follow({});
}

} // namespace quenmoor
