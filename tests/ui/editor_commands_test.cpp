// The editor's commands, driven through a view and prompts of the test's own: what every window
// of the editor does when its menu items and buttons are used.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "tests/support/test_files.h"
#include "tests/ui/fake_prompts.h"
#include "ui/editor_commands.h"
#include "ui/start_arguments.h"

namespace quenmoor {
namespace {

using test::readFile;
using test::saveStateBytes;
using test::writeFile;

// The two boxes, the focus and the work left for after the current event.
class FakeView : public EditorView {
  public:
    std::string fieldText(FieldId field) const override { return texts[index(field)]; }
    void setFieldText(FieldId field, const std::string& text) override {
        texts[index(field)] = text;
    }
    void focusField(FieldId field) override { focused = field; }
    void afterCurrentEvent(std::function<void()> work) override {
        later.push_back(std::move(work));
    }
    void currentFileChanged(const std::string& file) override { shownFile = file; }

    // Ends the current event: runs what was left for after it.
    void finishEvent() {
        while (!later.empty()) {
            auto work = std::move(later.front());
            later.pop_front();
            work();
        }
    }

    PerField<std::string> texts;
    std::optional<FieldId> focused;
    std::deque<std::function<void()>> later;
    std::string shownFile = "(never told)";
};

class EditorCommandsTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    FakeView view;
    test::FakeOpenFileDialog dialog;
    test::FakeMessageBox messages;
    test::FakeProgramEnd end;
    EditorCommands commands{view, dialog, messages, end};

    std::string file(const char* name) { return dir.file(name); }
    void type(const char* stars, const char* lives) { view.texts = {stars, lives}; }
    // The one message shown since the last call, or "" when none was.
    std::string lastMessage() {
        if (messages.messages.empty())
            return "";
        EXPECT_EQ(messages.messages.size(), 1u);
        const std::string prompt = messages.messages.back().prompt;
        EXPECT_EQ(messages.messages.back().title, "Quenmoor");
        messages.messages.clear();
        return prompt;
    }
};

TEST_F(EditorCommandsTest, TheDialogOffersSaveStates) {
    EXPECT_EQ(dialog.filter, "Gens Save States|*.gs*");
}

TEST_F(EditorCommandsTest, LoadThenSaveWritesTheTwoBytesAndSaysSo) {
    const std::string path = file("dizzy.gs0");
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    dialog.choose(path);
    commands.MenuFileLoad_Click();
    EXPECT_EQ(commands.currentFile(), path);
    EXPECT_EQ(view.texts, (PerField<std::string>{"5", "3"}));
    EXPECT_TRUE(messages.messages.empty()) << "a load says nothing";

    type("255", " 0 ");
    commands.Command1_Click();
    auto expected = original;
    expected[test::kStarsOffset] = 255;
    expected[test::kLivesOffset] = 0;
    EXPECT_EQ(readFile(path), expected);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].prompt, "Saved!");
    EXPECT_EQ(messages.messages[0].title, "Quenmoor");
    EXPECT_EQ(messages.messages[0].icon, MessageBox::Icon::Exclamation);
    EXPECT_EQ(view.texts[1], " 0 ") << "the boxes keep what was typed";
}

TEST_F(EditorCommandsTest, SaveWithoutAFileDoesNothing) {
    type("7", "9");
    commands.Command1_Click();
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(view.texts[0], "7");
}

TEST_F(EditorCommandsTest, ABadTextWritesNothingNamesFieldAndFileAndTakesTheFocusThere) {
    const std::string path = file("dizzy.gs0");
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    commands.openFile(path);
    struct Case {
        const char* stars;
        const char* lives;
        const char* message;
        FieldId refused;
    };
    const Case cases[] = {
        {"12", "x", "Lives: \"x\" is not a number", FieldId::Lives},
        {"", "3", "Stars Left: \"\" is not a number", FieldId::StarsLeft},
        {"256", "3", "Stars Left: 256 is outside 0 to 255", FieldId::StarsLeft},
        {"7", "2.5.1", "Lives: \"2.5.1\" is not a number", FieldId::Lives},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        view.focused.reset();
        type(c.stars, c.lives);
        commands.Command1_Click();
        EXPECT_EQ(messages.messages.back().icon, MessageBox::Icon::Critical);
        EXPECT_EQ(lastMessage(), "Cannot save \"" + path + "\": " + c.message);
        EXPECT_EQ(view.focused, c.refused);
        EXPECT_EQ(readFile(path), original);
        EXPECT_EQ(commands.currentFile(), path);
    }
}

TEST_F(EditorCommandsTest, AFileThatCannotBeReadKeepsTheCurrentFileAndTheBoxes) {
    const std::string first = file("first.gs0");
    writeFile(first, saveStateBytes(5, 3));
    commands.openFile(first);
    type("8", "3");

    const std::string missing = file("missing.gs1");
    const std::string folder = file("folder.gs2");
    std::filesystem::create_directory(folder);
    for (const std::string& chosen : {missing, folder}) {
        SCOPED_TRACE(chosen);
        dialog.choose(chosen);
        commands.MenuFileLoad_Click();
        const std::string message = lastMessage();
        EXPECT_NE(message.find("Cannot open \"" + chosen + "\": "), std::string::npos);
        EXPECT_EQ(commands.currentFile(), first);
        EXPECT_EQ(view.texts[0], "8");
    }
}

TEST_F(EditorCommandsTest, ANameTheDialogCannotPassOnIsAnErrorAndChangesNothing) {
    const std::string path = file("dizzy.gs0");
    writeFile(path, saveStateBytes(5, 3));
    commands.openFile(path);
    dialog.chooseUnusable(Error{Error::Kind::Open, "caf\xef\xbf\xbd.gs0", "two names look alike"});
    commands.MenuFileLoad_Click();
    EXPECT_EQ(lastMessage(), "Cannot open \"caf\xef\xbf\xbd.gs0\": two names look alike");
    EXPECT_EQ(commands.currentFile(), path);
}

TEST_F(EditorCommandsTest, ASaveToAVanishedFileIsAnErrorAndCreatesNothing) {
    const std::string path = file("gone.gs0");
    writeFile(path, saveStateBytes(5, 3));
    commands.openFile(path);
    std::filesystem::remove(path);
    commands.Command1_Click();
    EXPECT_EQ(lastMessage().rfind("Cannot open \"" + path + "\": ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(EditorCommandsTest, ACancelledDialogKeepsTheFileAndTheTypedValues) {
    const std::string path = file("dizzy.gs0");
    writeFile(path, saveStateBytes(5, 3));
    commands.openFile(path);
    type("42", "3");
    commands.MenuFileLoad_Click(); // the fake dialog has no answer queued: Cancel
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(commands.currentFile(), path);
    EXPECT_EQ(view.texts[0], "42");
    commands.Command1_Click();
    EXPECT_EQ(readFile(path)[test::kStarsOffset], 42);
}

TEST_F(EditorCommandsTest, ASecondLoadSwitchesFiles) {
    const std::string first = file("first.gs0");
    const std::string second = file("second.gs1");
    const auto firstBytes = saveStateBytes(5, 3);
    writeFile(first, firstBytes);
    writeFile(second, saveStateBytes(20, 9));
    dialog.choose(first);
    dialog.choose(second);
    commands.MenuFileLoad_Click();
    type("100", "3");
    commands.MenuFileLoad_Click();
    EXPECT_EQ(view.texts, (PerField<std::string>{"20", "9"}));
    type("20", "4");
    commands.Command1_Click();
    EXPECT_EQ(readFile(first), firstBytes);
    EXPECT_EQ(readFile(second), saveStateBytes(20, 4));
}

TEST_F(EditorCommandsTest, TheDialogStartsInTheFolderOfTheCurrentFile) {
    const std::string path = file("dizzy.gs0");
    writeFile(path, saveStateBytes(5, 3));
    commands.MenuFileLoad_Click();
    EXPECT_EQ(dialog.startedIn, std::vector<std::string>{""}) << "no file yet";
    commands.openFileLater(path); // as from the command line or a drop
    view.finishEvent();
    commands.MenuFileLoad_Click();
    EXPECT_EQ(dialog.startedIn.back(), path);
}

TEST_F(EditorCommandsTest, TheViewIsToldWhichFileASaveWritesTo) {
    const std::string path = file("dizzy.gs0");
    writeFile(path, saveStateBytes(5, 3));
    commands.openFile(file("missing.gs0"));
    EXPECT_EQ(view.shownFile, "(never told)");
    (void)lastMessage();
    commands.openFile(path);
    EXPECT_EQ(view.shownFile, path);
}

TEST_F(EditorCommandsTest, AFileNamedAtStartIsLoadedOnceTheCurrentEventIsOver) {
    const std::string path = file("start.gs0");
    writeFile(path, saveStateBytes(6, 1));
    commands.openFileLater(path);
    EXPECT_EQ(commands.currentFile(), "") << "not while the window is being set up";
    view.finishEvent();
    EXPECT_EQ(commands.currentFile(), path);
    EXPECT_EQ(view.texts, (PerField<std::string>{"6", "1"}));

    const std::string missing = file("missing.gs0");
    EditorCommands fresh{view, dialog, messages, end};
    fresh.openFileLater(missing);
    view.finishEvent();
    EXPECT_NE(lastMessage().find(missing), std::string::npos);
    EXPECT_EQ(fresh.currentFile(), "");
    fresh.Command1_Click(); // still nothing to save to
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(EditorCommandsTest, ExitEndsTheProgramAndWritesNothing) {
    const std::string path = file("dizzy.gs0");
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    commands.openFile(path);
    type("99", "3");
    commands.MenuFileExit_Click();
    EXPECT_EQ(end.ended, 1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(readFile(path), original);
}

TEST(StartArguments, AFileOptionsAndDoubleDash) {
    using Args = std::vector<std::string_view>;
    const auto parse = [](const Args& args) { return parseStartArguments(args); };
    EXPECT_FALSE(parse({}).file.has_value());
    EXPECT_EQ(parse({"a.gs0"}).file, "a.gs0");
    EXPECT_EQ(parse({"--", "-x.gs0"}).file, "-x.gs0");
    EXPECT_EQ(parse({"caf\xe9.gs0"}).file, "caf\xe9.gs0") << "a name that is not UTF-8 is kept";
    EXPECT_EQ(parse({"-x"}).usageError, "unknown option '-x'");
    EXPECT_EQ(parse({"a", "b"}).usageError, "only one FILE can be opened");
}

} // namespace
} // namespace quenmoor
