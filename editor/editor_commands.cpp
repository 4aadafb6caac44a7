#include "editor/editor_commands.h"

#include <optional>
#include <string_view>
#include <utility>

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
        // The save's wait ends first, writing nothing; the program ends once it has.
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
    if (showValuesOf(fileName)) {
        CurrentFile = fileName;
        m_edited = {};
        m_gone = false;
        m_view.showCurrentFile(escapedName(CurrentFile), false);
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

void EditorCommands::setGone(bool gone) {
    if (gone != m_gone) {
        m_gone = gone;
        m_view.showCurrentFile(escapedName(CurrentFile), gone);
    }
}

bool EditorCommands::fileChanged() {
    if (CurrentFile.empty())
        return true;
    if (m_busy)
        return false; // looked at again once the save is over
    // Never waits: a save that holds the file locked is looked at again once it is over.
    auto loaded = LoadState(CurrentFile, Waiting{.timeout = std::chrono::milliseconds(0)});
    if (!loaded) {
        const Error& error = loaded.error();
        if (error.kind == Error::Kind::WaitTimedOut)
            return false;
        if (error.kind == Error::Kind::Gone ||
            (error.kind == Error::Kind::Open && error.errorNumber != 0 &&
             isNoSuchFile(static_cast<unsigned long>(error.errorNumber))))
            setGone(true);
        // Anything else (a half-copied file, say) is left to the next change, or to Save!.
        return true;
    }
    setGone(false);
    const FieldTexts texts = toTexts(loaded->values);
    for (const Field& field : kFields)
        if (!m_edited[index(field.id)] && m_view.fieldText(field.id) != texts[index(field.id)])
            m_view.setFieldText(field.id, texts[index(field.id)]);
    return true;
}

bool EditorCommands::showValuesOf(const std::string& fileName) {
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
        return false;
    }
    if (!loaded || !*loaded) {
        if (loaded && !cancelled)
            showError(loaded->error().message());
        return false;
    }
    const FieldTexts texts = toTexts((*loaded)->values);
    for (const Field& field : kFields)
        m_view.setFieldText(field.id, texts[index(field.id)]);
    return true;
}

void EditorCommands::saveEditedValues(const std::string& fileName) {
    // Only the boxes the user changed are written: the others may show values another program
    // has replaced since, which must not be written back over its save.
    const PerField<bool> edited = m_edited;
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
        return;
    }
    // A box typed in while the save waits counts as changed again afterwards.
    m_edited = {};
    std::optional<Expected<SavedState>> saved;
    bool cancelled = false;
    m_busy = true;
    m_waits.run(Error::quoted(fileName), [&](std::stop_token stop, std::function<void()> waiting) {
        SaveOptions options;
        options.waiting.stop = stop;
        options.waiting.started = std::move(waiting);
        saved = SaveState(fileName, *update, options);
        cancelled = !*saved && saved->error().kind == Error::Kind::WaitCancelled;
    });
    m_busy = false;
    if (std::exchange(m_endWhenDone, false)) {
        m_programEnd.end();
        return;
    }
    if (!saved || !*saved) {
        for (std::size_t i = 0; i < kFields.size(); ++i)
            m_edited[i] = m_edited[i] || edited[i];
        // A cancelled wait wrote nothing, as the user asked: nothing to say.
        if (saved && !cancelled)
            showError(saved->error().message());
        return;
    }
    setGone(false);
    const FieldTexts now = toTexts((*saved)->after);
    for (const Field& field : kFields)
        if (!edited[index(field.id)] && !m_edited[index(field.id)])
            m_view.setFieldText(field.id, now[index(field.id)]);
    m_messages.show("Saved!", kTitle, MessageBox::Icon::Exclamation);
}

} // namespace quenmoor
