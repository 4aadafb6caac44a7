// The editor in the web page: the editor's commands over the page's copies of its files, and
// the prompts they ask of a window answered by the page's script (quenmoor.js), which shows and
// asks, and reads and writes the browser's files around the commands.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <emscripten.h>

#include "editor/editor_commands.h"
#include "file_types.h"

namespace quenmoor {
namespace {

// The page's side, in its script: each call goes to the view object it gave (Module.view).
// clang-format off
EM_JS(char*, viewFieldText, (int field), {
    const text = Module.view.fieldText(field);
    const size = lengthBytesUTF8(text) + 1;
    const copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
});
EM_JS(void, viewSetFieldText, (int field, const char* text), {
    Module.view.setFieldText(field, UTF8ToString(text));
});
EM_JS(void, viewFocusField, (int field), { Module.view.focusField(field); });
EM_JS(void, viewLater, (), { Module.view.later(); });
EM_JS(void, viewShowCurrentFile, (const char* file, const char* note), {
    Module.view.showCurrentFile(UTF8ToString(file), UTF8ToString(note));
});
EM_JS(void, viewShowMessage, (const char* prompt, const char* title, int critical), {
    Module.view.showMessage(UTF8ToString(prompt), UTF8ToString(title), critical != 0);
});
EM_JS(void, viewEnd, (), { Module.view.end(); });
// clang-format on

class WebEditor final : public EditorView,
                        public OpenFileDialog,
                        public MessageBox,
                        public ProgramEnd,
                        public WaitRunner,
                        public FileWatch {
  public:
    WebEditor() : m_commands(*this, *this, *this, *this, *this, *this) {}

    EditorCommands& commands() { return m_commands; }

    // File > Load, once the page's picker has given a file (its copy named `name`), or none.
    void load(std::string name) {
        m_chosen = std::move(name);
        m_commands.MenuFileLoad_Click();
    }

    // The page's copy of the file may have changed: the watch looks at it.
    void fileMayHaveChanged() {
        if (m_changed)
            m_changed();
    }

    void runLater() {
        while (!m_later.empty()) {
            auto work = std::move(m_later.front());
            m_later.pop_front();
            work();
        }
    }

    [[nodiscard]] const std::string& filter() const { return m_filter; }

    // EditorView
    std::string fieldText(FieldId field) const override {
        char* text = viewFieldText(static_cast<int>(index(field)));
        std::string copy(text);
        std::free(text);
        return copy;
    }
    void setFieldText(FieldId field, const std::string& text) override {
        viewSetFieldText(static_cast<int>(index(field)), text.c_str());
    }
    void focusField(FieldId field) override { viewFocusField(static_cast<int>(index(field))); }
    void afterCurrentEvent(std::function<void()> work) override {
        m_later.push_back(std::move(work));
        viewLater();
    }
    void showCurrentFile(const std::string& file, std::string_view note) override {
        viewShowCurrentFile(file.c_str(), std::string(note).c_str());
    }

    // OpenFileDialog: the page's picker has already been shown; it answers with its choice.
    void setFilter(std::string filter) override { m_filter = std::move(filter); }
    void startIn(const std::string&) override {}
    Expected<bool> showOpen() override { return !m_chosen.empty(); }
    std::string fileName() const override { return m_chosen; }

    // MessageBox: shown modal in the page, which holds back further events until it is closed.
    void show(std::string_view prompt, std::string_view title, Icon icon) override {
        viewShowMessage(std::string(prompt).c_str(), std::string(title).c_str(),
                        icon == Icon::Critical ? 1 : 0);
    }

    // A question cannot wait for its answer inside a command here (the page's dialogs answer
    // later): the command is told No, which writes nothing, and the page asks the user. On Yes
    // it runs the command again, agreed beforehand, and the question is then answered Yes.
    bool ask(std::string_view prompt, std::string_view title) override {
        if (std::exchange(m_agreed, false))
            return true;
        m_question = prompt;
        m_questionTitle = title;
        return false;
    }
    void agree() { m_agreed = true; }
    // The question the last command left unanswered, once (empty: none).
    std::string takeQuestion() {
        m_agreed = false;
        return std::exchange(m_question, {});
    }
    [[nodiscard]] const std::string& questionTitle() const { return m_questionTitle; }

    // ProgramEnd
    void end() override { viewEnd(); }

    // WaitRunner: the page's copies are never held by another program, so nothing waits.
    void run(std::string_view, const Work& work) override {
        work(std::stop_token{}, [] {});
    }
    void cancel() override {}

    // FileWatch: the page looks at the browser's file every second and reports a change.
    void watch(const std::string& file, Changed changed) override {
        m_changed = file.empty() ? Changed{} : std::move(changed);
    }

  private:
    EditorCommands m_commands;
    std::string m_chosen;
    std::string m_filter;
    Changed m_changed;
    std::deque<std::function<void()>> m_later;
    std::string m_question;
    std::string m_questionTitle;
    bool m_agreed = false;
};

WebEditor& editor() {
    static WebEditor instance;
    return instance;
}

std::string& returned() {
    static std::string text;
    return text;
}

} // namespace
} // namespace quenmoor

using quenmoor::editor;

// What the page's script calls, one function per event it forwards.
extern "C" {

EMSCRIPTEN_KEEPALIVE void quenmoor_load(const char* name) {
    editor().load(name);
}

EMSCRIPTEN_KEEPALIVE void quenmoor_save() {
    editor().commands().Command1_Click();
}

// The question Save! left for the user (empty: none), and its title; quenmoor_agree() before
// Save! again answers it Yes.
EMSCRIPTEN_KEEPALIVE const char* quenmoor_question() {
    quenmoor::returned() = editor().takeQuestion();
    return quenmoor::returned().c_str();
}

EMSCRIPTEN_KEEPALIVE const char* quenmoor_question_title() {
    quenmoor::returned() = editor().questionTitle();
    return quenmoor::returned().c_str();
}

EMSCRIPTEN_KEEPALIVE void quenmoor_agree() {
    editor().agree();
}

EMSCRIPTEN_KEEPALIVE void quenmoor_exit() {
    editor().commands().MenuFileExit_Click();
}

EMSCRIPTEN_KEEPALIVE void quenmoor_open_later(const char* name) {
    editor().commands().openFileLater(name);
}

EMSCRIPTEN_KEEPALIVE void quenmoor_edited(int field) {
    editor().commands().fieldEdited(static_cast<quenmoor::FieldId>(field));
}

EMSCRIPTEN_KEEPALIVE void quenmoor_file_may_have_changed() {
    editor().fileMayHaveChanged();
}

EMSCRIPTEN_KEEPALIVE void quenmoor_run_later() {
    editor().runLater();
}

// An error the page met on its own with the current file (writing it, or the browser refusing
// permission): one message in the editor's words, naming the file.
EMSCRIPTEN_KEEPALIVE void quenmoor_write_failed(const char* reason) {
    editor().commands().showError(quenmoor::Error::forFile(quenmoor::Error::Kind::Write,
                                                           editor().commands().currentFile(),
                                                           reason)
                                      .message());
}

EMSCRIPTEN_KEEPALIVE void quenmoor_open_failed(const char* name, const char* reason) {
    editor().commands().showError(
        quenmoor::Error::forFile(quenmoor::Error::Kind::Open, name, reason).message());
}

// The file types File > Load offers, as JSON.
EMSCRIPTEN_KEEPALIVE const char* quenmoor_file_types() {
    quenmoor::returned() = quenmoor::web::fileTypesJson(editor().filter());
    return quenmoor::returned().c_str();
}

EMSCRIPTEN_KEEPALIVE const char* quenmoor_current_file() {
    quenmoor::returned() = editor().commands().currentFile();
    return quenmoor::returned().c_str();
}

} // extern "C"

int main() {
    editor(); // the commands exist, with their dialog's filter, before the first event
    return 0;
}
