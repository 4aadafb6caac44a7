#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "editor/editor_commands.h"
#include "editor/window_layout.h"

class QAction;
class QFileSystemWatcher;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace quenmoor {

// The editor's one window on Qt: the two value boxes in their frame, "Save!" and "Cancel", and
// the File menu with Load and Exit. It shows and asks; what the commands do is EditorCommands'.
// Dialogs, messages and program end come in from outside, so the window can be driven without
// anything modal on screen. It follows its file on disk itself (FileWatch: its folder and the file
// are watched, so a file replaced by rename is followed by its name).
class MainForm : public QMainWindow, private EditorView, private FileWatch {
    Q_OBJECT

  public:
    MainForm(OpenFileDialog& commonDialog, MessageBox& messages, ProgramEnd& programEnd,
             WaitRunner& waits, QWidget* parent = nullptr);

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

    // The window as editor/window_layout.h describes it, its twips at this window's DPI.
    void createMenu();
    void createControls();
    void placeControls();
    void connectCommands();
    [[nodiscard]] QRect pixelsFrom(const TwipsRect& twips) const;

    [[nodiscard]] QLineEdit* box(FieldId field) const;
    void watchAgain();

    // The user's font, or the largest smaller size of it in which every control's text fits.
    [[nodiscard]] QFont fittingFont(QFont font) const;

    EditorCommands m_commands;

    bool m_settingText = false; // a box's text is being set for the commands, not by the user
    QFileSystemWatcher* m_watcher = nullptr;
    QString m_watchedFile;
    Changed m_fileChanged;
    QTimer m_settle;    // a burst of changes is looked at once, shortly after it
    QTimer m_lookAgain; // and the file is looked at now and then with no change told

    // Each control of the description, by its ControlId.
    std::array<QWidget*, kMainForm.controls.size()> m_controls{};
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QMenu* MenuFile = nullptr;
    QAction* MenuFileLoad = nullptr;
    QAction* MenuFileExit = nullptr;
};

} // namespace quenmoor
