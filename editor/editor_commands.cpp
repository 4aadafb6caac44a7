#include "editor/editor_commands.h"

#include <optional>
#include <string_view>
#include <utility>

#include "core/refusal.h"
#include "core/save_state.h"
#include "platform/shown_text.h"
#include "platform/system_text.h"

namespace quenmoor {

EditorCommands::EditorCommands(EditorView& view, OpenFileDialog& commonDialog, MessageBox& messages,
                               ProgramEnd& programEnd, WaitRunner& waits, FileWatch& watch)
    : m_view(view), CommonDialog1(commonDialog), m_messages(messages), m_programEnd(programEnd),
      m_waits(waits), m_watch(watch) {
    CommonDialog1.setFilter(kFilter);
}

void EditorCommands::MenuFileLoad_Click() {
    if (m_busy)
        return;
    CommonDialog1.startIn(CurrentFile);
    auto chosen = CommonDialog1.showOpen();
    if (!chosen) {
        showError(chosen.error().message());
        return;
    }
    // A cancelled dialog changes nothing: the file and the typed values stay as they were.
    if (*chosen)
        openFile(CommonDialog1.fileName());
}

void EditorCommands::Command1_Click() {
    if (CurrentFile.empty() || m_busy)
        return;
    saveEditedValues(CurrentFile);
}

void EditorCommands::MenuFileExit_Click() {
    if (m_busy) {
        // The wait of the load or save ends first, writing nothing; the program ends once it has.
        m_endWhenDone = true;
        m_waits.cancel();
        return;
    }
    m_programEnd.end();
}

void EditorCommands::openFile(const std::string& fileName) {
    if (fileName.empty() || m_busy)
        return;
    // The file becomes current only once its values are shown, so "Save!" never writes the
    // values of one file into another.
    if (const auto note = showValuesOf(fileName)) {
        CurrentFile = fileName;
        m_edited = {};
        m_note = *note;
        m_view.showCurrentFile(escapedName(CurrentFile), noteText(m_note));
        m_watch.watch(CurrentFile, [this] { return fileChanged(); });
    }
}

void EditorCommands::openFileLater(std::string fileName) {
    m_view.afterCurrentEvent([this, fileName = std::move(fileName)] { openFile(fileName); });
}

void EditorCommands::showError(const std::string& message) {
    m_messages.show(message, kTitle, MessageBox::Icon::Critical);
}

void EditorCommands::fieldEdited(FieldId field) {
    m_edited[index(field)] = true;
}

std::string_view EditorCommands::noteText(Note note) {
    switch (note) {
    case Note::Gone:
        return kFileGone;
    case Note::TooShort:
        return kFileTooShort;
    case Note::None:
        break;
    }
    return {};
}

EditorCommands::Note EditorCommands::noteFor(const LoadedState& loaded) {
    return loaded.size < kMinimumSaveStateSize ? Note::TooShort : Note::None;
}

void EditorCommands::setNote(Note note) {
    if (note != m_note) {
        m_note = note;
        m_view.showCurrentFile(escapedName(CurrentFile), noteText(note));
    }
}

bool EditorCommands::fileChanged() {
    if (CurrentFile.empty())
        return true;
    if (m_busy)
        return false; // looked at again once the load or save under way is over
    // Never waits: a save that holds the file locked is looked at again once it is over.
    auto loaded = LoadState(CurrentFile, Waiting{.timeout = std::chrono::milliseconds(0)});
    if (!loaded) {
        const Error& error = loaded.error();
        if (error.kind == Error::Kind::Gone ||
            (error.kind == Error::Kind::Open && error.errorNumber != 0 &&
             isNoSuchFile(static_cast<unsigned long>(error.errorNumber))))
            setNote(Note::Gone);
        else if (m_note == Note::Gone)
            setNote(Note::None); // the name leads to a file again, held by another program
        // Looked at again shortly, until it can be read: a save or a lease of another program
        // ends, and a name that leads nowhere may lead to a file again (its folder made anew),
        // which no watch of a folder that has gone would tell.
        return false;
    }
    setNote(noteFor(*loaded));
    const FieldTexts texts = toTexts(loaded->values);
    for (const Field& field : kFields)
        if (!m_edited[index(field.id)] && m_view.fieldText(field.id) != texts[index(field.id)])
            m_view.setFieldText(field.id, texts[index(field.id)]);
    return true;
}

std::optional<EditorCommands::Note> EditorCommands::showValuesOf(const std::string& fileName) {
    // A load waits for a save of the file in progress, which may be another program's that
    // takes long: waited for as a save is, with the window answering and Cancel.
    std::optional<Expected<LoadedState>> loaded;
    bool cancelled = false;
    m_busy = true;
    m_waits.run(Error::quoted(fileName), [&](std::stop_token stop, std::function<void()> waiting) {
        loaded = LoadState(fileName, Waiting{.stop = stop, .started = std::move(waiting)});
        cancelled = !*loaded && loaded->error().kind == Error::Kind::WaitCancelled;
    });
    m_busy = false;
    if (std::exchange(m_endWhenDone, false)) {
        m_programEnd.end();
        return std::nullopt;
    }
    if (!loaded || !*loaded) {
        if (loaded && !cancelled)
            showError(loaded->error().message());
        return std::nullopt;
    }
    const FieldTexts texts = toTexts((*loaded)->values);
    for (const Field& field : kFields)
        m_view.setFieldText(field.id, texts[index(field.id)]);
    return noteFor(**loaded);
}

std::optional<Expected<SavedState>> EditorCommands::runSave(const std::string& fileName,
                                                            const FieldUpdate& update,
                                                            bool refuseTooShort) {
    std::optional<Expected<SavedState>> saved;
    bool cancelled = false;
    m_busy = true;
    m_waits.run(Error::quoted(fileName), [&](std::stop_token stop, std::function<void()> waiting) {
        SaveOptions options;
        options.refuseTooShort = refuseTooShort;
        options.waiting.stop = stop;
        options.waiting.started = std::move(waiting);
        saved = SaveState(fileName, update, options);
        cancelled = !*saved && saved->error().kind == Error::Kind::WaitCancelled;
    });
    m_busy = false;
    if (cancelled)
        saved.reset();
    return saved;
}

std::optional<FieldUpdate> EditorCommands::editedUpdate(const std::string& fileName,
                                                        const PerField<bool>& edited) {
    PerField<std::string> typed;
    PerField<std::optional<std::string_view>> texts;
    for (const Field& field : kFields) {
        if (!edited[index(field.id)])
            continue;
        typed[index(field.id)] = m_view.fieldText(field.id);
        texts[index(field.id)] = typed[index(field.id)];
    }
    auto update = ParseFieldTexts(texts);
    if (!update) {
        // A value's message names the field; the file it was meant for is named here.
        showError("Cannot save " + Error::quoted(fileName) + ": " + update.error().why.message());
        m_view.focusField(update.error().field);
        return std::nullopt;
    }
    return *update;
}

void EditorCommands::keepEdited(const PerField<bool>& edited) {
    for (std::size_t i = 0; i < kFields.size(); ++i)
        m_edited[i] = m_edited[i] || edited[i];
}

void EditorCommands::saveEditedValues(const std::string& fileName) {
    // Only the boxes the user changed are written: the others may show values another program
    // has replaced since, which must not be written back over its save.
    const PerField<bool> edited = m_edited;
    const auto update = editedUpdate(fileName, edited);
    if (!update)
        return;
    // A file too short to hold both values is refused first, under the save's lock, so that the
    // user is asked about the file as it is then; it is written only once the user says so.
    std::optional<Expected<SavedState>> saved;
    for (bool refuseTooShort = true;; refuseTooShort = false) {
        // A box typed in while the save waits counts as changed again afterwards.
        m_edited = {};
        saved = runSave(fileName, *update, refuseTooShort);
        if (std::exchange(m_endWhenDone, false)) {
            m_programEnd.end();
            return;
        }
        if (!saved || *saved || !refuseTooShort || saved->error().kind != Refusal::NotSaveState)
            break;
        keepEdited(edited);
        setNote(Note::TooShort);
        const std::string question =
            saved->error().message() +
            ".\n\nWrite the values into it all the same? It will be lengthened to hold them.";
        if (!m_messages.ask(question, kTitle))
            return; // nothing written, as the user chose; the boxes keep what was typed
    }
    showSaveResult(edited, saved);
}

void EditorCommands::showSaveResult(const PerField<bool>& edited,
                                    const std::optional<Expected<SavedState>>& saved) {
    if (!saved || !*saved) {
        keepEdited(edited);
        // A cancelled wait wrote nothing, as the user asked: nothing to say.
        if (saved)
            showError(saved->error().message());
        return;
    }
    setNote(Note::None);
    const FieldTexts now = toTexts((*saved)->after);
    for (const Field& field : kFields)
        if (!edited[index(field.id)] && !m_edited[index(field.id)])
            m_view.setFieldText(field.id, now[index(field.id)]);
    m_messages.show("Saved!", kTitle, MessageBox::Icon::Exclamation);
}

} // namespace quenmoor
