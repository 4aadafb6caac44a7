#include "ui/editor_commands.h"

#include <optional>
#include <string_view>
#include <utility>

#include "core/save_state.h"

namespace quenmoor {

EditorCommands::EditorCommands(EditorView& view, OpenFileDialog& commonDialog, MessageBox& messages,
                               ProgramEnd& programEnd)
    : m_view(view), CommonDialog1(commonDialog), m_messages(messages), m_programEnd(programEnd) {
    CommonDialog1.setFilter(kFilter);
}

void EditorCommands::MenuFileLoad_Click() {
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
    if (CurrentFile.empty())
        return;
    SaveState(CurrentFile);
}

void EditorCommands::MenuFileExit_Click() {
    m_programEnd.end();
}

void EditorCommands::openFile(const std::string& fileName) {
    if (fileName.empty())
        return;
    // The file becomes current only once its values are shown, so "Save!" never writes the
    // values of one file into another.
    if (LoadState(fileName)) {
        CurrentFile = fileName;
        m_view.currentFileChanged(CurrentFile);
    }
}

void EditorCommands::openFileLater(std::string fileName) {
    m_view.afterCurrentEvent([this, fileName = std::move(fileName)] { openFile(fileName); });
}

void EditorCommands::showError(const std::string& message) {
    m_messages.show(message, kTitle, MessageBox::Icon::Critical);
}

bool EditorCommands::LoadState(const std::string& fileName) {
    auto loaded = quenmoor::LoadState(fileName);
    if (!loaded) {
        showError(loaded.error().message());
        return false;
    }
    const FieldTexts texts = toTexts(loaded->values);
    for (const Field& field : kFields)
        m_view.setFieldText(field.id, texts[index(field.id)]);
    return true;
}

void EditorCommands::SaveState(const std::string& fileName) {
    PerField<std::string> typed;
    PerField<std::optional<std::string_view>> texts;
    for (const Field& field : kFields) {
        typed[index(field.id)] = m_view.fieldText(field.id);
        texts[index(field.id)] = typed[index(field.id)];
    }
    auto update = ParseFieldTexts(texts);
    if (!update) {
        // A value's message names the field; the file it was meant for is named here.
        showError("Cannot save " + Error::quoted(fileName) + ": " + update.error().message());
        for (const Field& field : kFields)
            if (field.label == update.error().subject)
                m_view.focusField(field.id);
        return;
    }
    auto saved = quenmoor::SaveState(fileName, *update);
    if (!saved) {
        showError(saved.error().message());
        return;
    }
    m_messages.show("Saved!", kTitle, MessageBox::Icon::Exclamation);
}

} // namespace quenmoor
