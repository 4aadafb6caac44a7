#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/save_state.h"
#include "core/save_state_fields.h"
#include "editor/prompts.h"

namespace quenmoor {

// What the editor's commands need of a window: the text of the two value boxes (Text1 for the
// stars left, Text2 for the lives), the focus, and a way to run work once the current event is
// over. A window implements it with its own toolkit; the commands never see the toolkit.
class EditorView {
  public:
    virtual ~EditorView() = default;

    // The text of a field's box, as UTF-8.
    [[nodiscard]] virtual std::string fieldText(FieldId field) const = 0;
    virtual void setFieldText(FieldId field, const std::string& text) = 0;

    // Gives a field's box the keyboard focus with its text selected, ready to be typed over.
    virtual void focusField(FieldId field) = 0;

    // Runs `work` once the event being handled is over (and the window is shown).
    virtual void afterCurrentEvent(std::function<void()> work) = 0;

    // The file a save writes to (empty: none), as a name is shown (escapedName: a name that
    // could mislead comes escaped), and what is true of its name now that the user should know
    // (empty: nothing; else one of EditorCommands' notes, kFileGone or kFileTooShort): called
    // whenever either changes. A window may show them; the commands keep both.
    virtual void showCurrentFile(const std::string& file, std::string_view note) {
        (void)file;
        (void)note;
    }
};

// The editor's three commands, Load, Save and Exit, and the file they share. Every window of
// the editor forwards its menu items and buttons here:
//   File > Load (MenuFileLoad) -> MenuFileLoad_Click, "Save!" (Command1) -> Command1_Click,
//   File > Exit (MenuFileExit) -> MenuFileExit_Click; "Cancel" (Command2) has no command.
// Every failure is one message box titled "Quenmoor", after which the editor carries on.
//
// A save never turns a file too short to hold both values (another program's file, or a save
// state caught while the emulator rewrites it) into one without asking: the user says so first.
//
// A save writes only the fields whose boxes the user has changed since the file was loaded or
// last saved; the others keep what the file holds then, which another program may have saved
// meanwhile, and their boxes show it. While a file is open its changes on disk are followed:
// boxes the user has not changed show the file's values as they change.
class EditorCommands {
  public:
    static constexpr const char* kFilter = "Gens Save States|*.gs*";
    static constexpr const char* kTitle = "Quenmoor";
    static constexpr const char* kFileGone =
        "This file is no longer there (removed or renamed); Save! will not create it.";
    static constexpr const char* kFileTooShort =
        "This file is not a save state: it is too short to hold both values. Save! asks before "
        "writing them into it.";

    EditorCommands(EditorView& view, OpenFileDialog& commonDialog, MessageBox& messages,
                   ProgramEnd& programEnd, WaitRunner& waits, FileWatch& watch);

    void MenuFileLoad_Click();
    void Command1_Click();
    void MenuFileExit_Click();

    // Makes `fileName` the current file and shows its values, as File > Load does once a file
    // is chosen. A file that cannot be read leaves the current file and the boxes as they were.
    void openFile(const std::string& fileName);

    // The same, once the current event is over: for a file named at start-up, so its error box
    // appears over the shown window, and for a file dropped on the window, so no box runs
    // inside the drag.
    void openFileLater(std::string fileName);

    // One error box, for a failure a window meets on its own (a dropped name it cannot use).
    void showError(const std::string& message);

    // The user changed the text of a field's box (typing, even back to the same digits, or
    // pasting); a window reports every change it did not make through setFieldText().
    void fieldEdited(FieldId field);

    // A load or save is under way (waiting for another program's lock): Load and Save! do
    // nothing, and Exit ends its wait, writing nothing, then ends the program.
    [[nodiscard]] bool busy() const { return m_busy; }

    [[nodiscard]] const std::string& currentFile() const { return CurrentFile; }

  private:
    // What the window says of the current file's name, beside the name.
    enum class Note { None, Gone, TooShort };

    // Shows the file's values in the boxes and gives its note; nothing when it could not be
    // read, and the boxes then keep what they held.
    std::optional<Note> showValuesOf(const std::string& fileName);
    // Writes the boxes the user changed into the file.
    void saveEditedValues(const std::string& fileName);
    // The values of the boxes `edited` names, or nothing (its error shown) when one is bad.
    std::optional<FieldUpdate> editedUpdate(const std::string& fileName,
                                            const PerField<bool>& edited);
    // The boxes edited before a save that did not write them stay edited.
    void keepEdited(const PerField<bool>& edited);
    // What a save that ran ends with: its error, or the values it left and "Saved!".
    void showSaveResult(const PerField<bool>& edited,
                        const std::optional<Expected<SavedState>>& saved);
    // The current file may have changed on disk; false: look again shortly.
    bool fileChanged();
    void setNote(Note note);
    [[nodiscard]] static std::string_view noteText(Note note);
    [[nodiscard]] static Note noteFor(const LoadedState& loaded);
    // The save itself, through the wait runner: nothing when the wait was cancelled.
    std::optional<Expected<SavedState>> runSave(const std::string& fileName,
                                                const FieldUpdate& update, bool refuseTooShort);

    EditorView& m_view;
    OpenFileDialog& CommonDialog1;
    MessageBox& m_messages;
    ProgramEnd& m_programEnd;
    WaitRunner& m_waits;
    FileWatch& m_watch;

    PerField<bool> m_edited{}; // boxes changed by the user since the last load or save
    Note m_note = Note::None;
    bool m_busy = false;
    bool m_endWhenDone = false; // Exit came while a load or save was waiting

    // The file being edited; empty while there is none, and then "Save!" does nothing.
    std::string CurrentFile;
};

} // namespace quenmoor
