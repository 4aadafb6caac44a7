#pragma once

#include <QMainWindow>
#include <string>

#include "platform/prompts.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace quenmoor {

// The editor's one window: the two value boxes in their frame, "Save!" and "Cancel", and the
// File menu with Load and Exit. Dialogs, messages and program end come in from outside, so the
// window can be driven without anything modal on screen.
class MainForm : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr const char* kFilter = "Gens Save States|*.gs*";
    static constexpr const char* kTitle = "Quenmoor";

    MainForm(OpenFileDialog& commonDialog, MessageBox& messages, ProgramEnd& programEnd,
             QWidget* parent = nullptr);

    // Makes `fileName` the current file and shows its values, as File > Load does once a file
    // has been chosen. Used for a file named at start-up and a file dropped on the window.
    void openFile(const std::string& fileName);

    [[nodiscard]] const std::string& currentFile() const { return CurrentFile; }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void MenuFileLoad_Click();
    void Command1_Click();
    void MenuFileExit_Click();

    // False when the file could not be read; the boxes then keep what they held.
    bool LoadState(const std::string& fileName);
    void SaveState(const std::string& fileName);

    void showError(const std::string& message);

    OpenFileDialog& CommonDialog1;
    MessageBox& m_messages;
    ProgramEnd& m_programEnd;

    // The file being edited; empty while there is none, and then "Save!" does nothing.
    std::string CurrentFile;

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
