#pragma once

#include "ui/win32/windows_api.h"

#include <shellapi.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "editor/editor_commands.h"
#include "editor/window_layout.h"
#include "ui/win32/scoped_gdi.h"

namespace quenmoor {

// Each control's identifier (GetDlgItem) and each menu item's (WM_COMMAND). None is IDOK or
// IDCANCEL, which Enter and Esc send to a window that takes dialog keys: both do nothing here.
enum class ItemId : WORD {
    Frame1 = 100,
    Label1,
    Label2,
    Text1,
    Text2,
    Command1,
    Command2,
    MenuFileLoad = 200,
    MenuFileExit,
};

// The editor's one window on Windows: the two value boxes in their frame, "Save!" and "Cancel",
// and the File menu with Load and Exit. It shows and asks; what the commands do is
// EditorCommands'. Dialogs, messages and program end come in from outside, so a test can drive
// the window without anything modal on screen. It follows its file on disk itself (FileWatch: the
// message loop waits for changes in the file's folder too, through waitForMessages()).
class MainForm : private EditorView, private FileWatch {
  public:
    // The font the layout starts from at a DPI, before it is made to fit: the system's message
    // font unless a test asks for another.
    using FontSource = LOGFONTW (*)(UINT dpi);

    MainForm(OpenFileDialog& commonDialog, MessageBox& messages, ProgramEnd& programEnd,
             WaitRunner& waits, FontSource fontSource = nullptr);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // Null once the window has been destroyed.
    [[nodiscard]] HWND window() const { return m_window; }
    [[nodiscard]] HWND control(ItemId id) const;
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
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    [[nodiscard]] HMENU createMenu();
    void createControls();
    void createToolTips();
    void fitWindowToClientArea();
    void placeControls();
    void fitFont();
    [[nodiscard]] bool fits(HFONT font) const;
    void setIcons();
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
    // The control's window, by its place in the window's description.
    [[nodiscard]] HWND& handle(ControlId id);
    [[nodiscard]] HWND handle(ControlId id) const;

    EditorCommands m_commands;
    FontSource m_fontSource;

    HWND m_window = nullptr;
    HMENU MenuFile = nullptr;
    HWND Frame1 = nullptr;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND Text1 = nullptr;
    HWND Text2 = nullptr;
    HWND Command1 = nullptr;
    HWND Command2 = nullptr;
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
    // waits on along with the messages.
    Changed m_fileChanged;
    std::string m_watchedFile;
    HANDLE m_folderChange = nullptr;
};

} // namespace quenmoor
