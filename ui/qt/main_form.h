#pragma once

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_commands.h"
#include "editor/file_follow.h"
#include "editor/window_layout.h"
#include "platform/change_watch.h"
#include "ui/qt/qt_prompts.h"

class QAction;
class QLineEdit;

namespace quenmoor {

// The prompts a window is given in place of its own, each one that is not given being the
// window's own Qt prompt: a test's fakes, so that nothing modal comes on screen.
struct GivenPrompts {
    OpenFileDialog* dialog = nullptr;
    MessageBox* messages = nullptr;
    ProgramEnd* programEnd = nullptr;
    WaitRunner* waits = nullptr;
};

// The editor's one window on Qt, built from its description (editor/window_layout.h): the two
// value boxes in their frame, "Save!" and "Cancel", and the File menu with Load and Exit. It shows
// and asks; what the commands do is EditorCommands'. It follows its file on disk itself
// (FileWatch: the file, its folder and the folder above are watched, so a file replaced by rename
// is followed by its name), when to look again being the editor's FileFollow.
class MainForm : public QMainWindow, private EditorView, private FileWatch {
    Q_OBJECT

  public:
    explicit MainForm(const GivenPrompts& given, QWidget* parent = nullptr);
    MainForm() : MainForm(GivenPrompts{}) {}

    [[nodiscard]] EditorCommands& commands() { return m_commands; }

  protected:
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    [[nodiscard]] std::string fieldText(FieldId field) const override;
    void setFieldText(FieldId field, const std::string& text) override;
    void focusField(FieldId field) override;
    void afterCurrentEvent(std::function<void()> work) override;
    void showCurrentFile(const std::string& file, std::string_view note) override;
    void watch(const std::string& file, Changed changed) override;

    // The window as its description says, its twips at this window's DPI.
    void createMenu();
    void createControls();
    void setTabOrder();
    void placeControls();
    void connectCommands();
    [[nodiscard]] QRect pixelsFrom(const TwipsRect& twips) const;

    // A control of the description, as its kind's widget.
    template <typename Widget = QWidget> [[nodiscard]] Widget* control(ControlId id) const {
        return static_cast<Widget*>(m_controls[static_cast<std::size_t>(id)]);
    }
    [[nodiscard]] QLineEdit* box(FieldId field) const;

    // The user's font, or the largest smaller size of it in which every control's text fits.
    [[nodiscard]] QFont fittingFont(QFont font) const;
    [[nodiscard]] bool fits(const ControlDescription& control, const QFont& font) const;

    void startWatching();
    void watchAgain();

    QtPrompts m_own;
    EditorCommands m_commands;

    // Each control of the description by its ControlId, each menu item by its MenuItemId.
    std::array<QWidget*, kMainForm.controls.size()> m_controls{};
    std::array<QAction*, kMainForm.menu.items.size()> m_menuItems{};
    bool m_settingText = false; // a box's text is being set for the commands, not by the user

    std::string m_watchedFile;
    std::optional<ChangeWatch> m_changes; // made once a file is followed
    QTimer m_lookTimer;
    FileFollow m_follow;
};

} // namespace quenmoor
