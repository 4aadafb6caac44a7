#pragma once

#include "ui/win32/windows_api.h"

#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_commands.h"
#include "editor/file_follow.h"
#include "editor/window_layout.h"
#include "ui/win32/scoped_gdi.h"
#include "ui/win32/win32_prompts.h"
#include "ui/win32/win32_wait_runner.h"

namespace quenmoor {

// Each control's identifier (GetDlgItem) and each menu item's (WM_COMMAND): its place in the
// window's description, counted from a base of its own. None is IDOK or IDCANCEL, which Enter and
// Esc send to a window that takes dialog keys: both do nothing here.
inline constexpr WORD kFirstControlId = 100;
inline constexpr WORD kFirstMenuItemId = 200;

[[nodiscard]] constexpr WORD itemIdOf(ControlId id) {
    return static_cast<WORD>(kFirstControlId + static_cast<WORD>(id));
}
[[nodiscard]] constexpr WORD itemIdOf(MenuItemId id) {
    return static_cast<WORD>(kFirstMenuItemId + static_cast<WORD>(id));
}

static_assert(kFirstControlId > IDCONTINUE && // the last of the dialog box answers
              kFirstControlId + kMainForm.controls.size() <= kFirstMenuItemId);

// The editor's one window on Windows: the two value boxes in their frame, "Save!" and "Cancel",
// and the File menu with Load and Exit, as the window's description lists them. It shows and asks;
// what the commands do is EditorCommands'. Made without prompts, it shows the system's own
// dialogs, message boxes and waits, owned by it; a test hands it its own instead, so it can drive
// the window without anything modal on screen. It follows its file on disk itself (FileWatch: the
// message loop waits for changes in the file's folder too, through waitForMessages()).
class MainForm : private EditorView, private FileWatch {
  public:
    // The font the layout starts from at a DPI, before it is made to fit: the system's message
    // font unless a test asks for another.
    using FontSource = LOGFONTW (*)(UINT dpi);

    explicit MainForm(FontSource fontSource = nullptr);
    MainForm(OpenFileDialog& commonDialog, MessageBox& messages, ProgramEnd& programEnd,
             WaitRunner& waits, FontSource fontSource = nullptr);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // Null once the window has been destroyed.
    [[nodiscard]] HWND window() const { return m_window; }
    // A control of the window's description; null once the window has been destroyed.
    [[nodiscard]] HWND control(ControlId id) const;
    [[nodiscard]] EditorCommands& commands() { return m_commands; }

    void show(int showCommand);

    // Handles the keys that move between controls (Tab, Shift+Tab) as a dialog does, and takes
    // Enter and Esc, which do nothing here; true when `message` was used up. The message loop
    // asks this before dispatching.
    [[nodiscard]] bool takeDialogKey(MSG& message);

    // Returns once a message has come for this thread, or after `timeoutMs`. Meanwhile it notes
    // changes in the current file's folder (the file is looked at again shortly after), so the
    // message loop waits here rather than in GetMessage.
    void waitForMessages(DWORD timeoutMs = INFINITE);

  private:
    // The system's prompts, for a window made without any.
    struct SystemPrompts {
        Win32OpenFileDialog dialog;
        Win32MessageBox messages;
        Win32ProgramEnd programEnd;
        Win32WaitRunner waits;
    };

    void create();

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The user's doings (commands, focus, closing, a drop), then the system's (timers, the DPI,
    // the font, posted work, painting).
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleSystem(UINT message, WPARAM wParam, LPARAM lParam);

    [[nodiscard]] HMENU createMenu();
    void createControls();
    void createToolTips();
    // Names the tip over `control` in `tool`: the frame's, over its rectangle in the window (the
    // frame and its labels pass the mouse through), or a box's own.
    void setTool(TTTOOLINFOW& tool, const ControlDescription& control) const;
    void fitWindowToClientArea();
    void placeControls();
    void fitFont();

    // Text measured in the font selected into a device context.
    struct TextMeasure {
        explicit TextMeasure(HDC context);
        [[nodiscard]] int width(const std::wstring& text) const;
        HDC dc;
        int lineHeight = 0;
    };

    // Whether every control's text fits it in `font`, which the boxes are given to measure with.
    [[nodiscard]] bool fits(HFONT font) const;
    // Whether `control`'s text fits it, after the controls before it did or not (`fitSoFar`): once
    // one does not, the rest is not measured.
    [[nodiscard]] bool fitsIn(const ControlDescription& control, HFONT font,
                              const TextMeasure& measure, bool fitSoFar) const;

    void setIcons();
    void onActivate(WORD state, bool minimised);
    void startFollowTimer(std::optional<std::chrono::milliseconds> after);
    void onCommand(WORD id, WORD code, HWND from);
    void onDropFiles(HDROP drop);
    void onDpiChanged(UINT newDpi, const RECT& suggested);
    void runLater();

    [[nodiscard]] std::string fieldText(FieldId field) const override;
    void setFieldText(FieldId field, const std::string& text) override;
    void focusField(FieldId field) override;
    void afterCurrentEvent(std::function<void()> work) override;
    void showCurrentFile(const std::string& file, std::string_view note) override;
    void watch(const std::string& file, Changed changed) override;
    // Watches the folder that holds the watched file, by its name now.
    void watchFolder();
    void stopWatching();

    [[nodiscard]] HWND box(FieldId field) const;
    // The kind of control `window` is, if it is one of the window's description.
    [[nodiscard]] std::optional<ControlKind> kindOf(HWND window) const;
    // The control's window, by its place in the window's description.
    [[nodiscard]] HWND& at(ControlId id) { return m_controls[static_cast<std::size_t>(id)]; }
    [[nodiscard]] HWND at(ControlId id) const { return m_controls[static_cast<std::size_t>(id)]; }

    std::optional<SystemPrompts> m_systemPrompts; // before the commands that use them
    EditorCommands m_commands;
    FontSource m_fontSource;

    HWND m_window = nullptr;
    std::array<HWND, kMainForm.controls.size()> m_controls{};
    HWND m_toolTips = nullptr;

    UINT m_dpi = 96;
    OwnedFont m_font;
    OwnedIcon m_bigIcon;
    OwnedIcon m_smallIcon;
    // The control that had the focus when the window was last deactivated, given it back when
    // the window is active again (after a dialog or a message box, say).
    HWND m_lastFocus = nullptr;
    std::deque<std::function<void()>> m_later;
    std::wstring m_tip;         // the current file, over the frame and both boxes
    bool m_painted = false;     // for the start-up trace
    bool m_settingText = false; // a box's text is being set for the commands, not by the user

    // The watch on the current file's folder: its change notification, which waitForMessages()
    // waits on along with the messages; when to look at the file again is the editor's.
    FileFollow m_follow{
        [this](std::optional<std::chrono::milliseconds> after) { startFollowTimer(after); }};
    std::string m_watchedFile;
    HANDLE m_folderChange = nullptr;
};

} // namespace quenmoor
