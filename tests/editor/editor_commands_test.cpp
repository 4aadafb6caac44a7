// The editor's commands, driven through a view and prompts of the test's own: what every window
// of the editor does when its menu items and buttons are used.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "core/save_state.h"
#include "editor/editor_commands.h"
#include "editor/long_text.h"
#include "editor/start_arguments.h"
#include "platform/byte_file.h"
#include "tests/editor/fake_prompts.h"
#include "tests/support/test_files.h"

namespace quenmoor {
namespace {

using test::readFile;
using test::saveStateBytes;
using test::writeFile;

// The two boxes, the focus and the work left for after the current event.
class FakeView : public EditorView {
  public:
    // Each box's text sits in texts at index(field). The tests use slot 0 for Stars Left and slot
    // 1 for Lives, as the checks on view.texts[1] after typing Lives show.
    std::string fieldText(FieldId field) const override { return texts[index(field)]; }
    void setFieldText(FieldId field, const std::string& text) override {
        texts[index(field)] = text;
    }
    void focusField(FieldId field) override { focused = field; }
    // Work is only queued here and runs when a test calls finishEvent. That is how openFileLater
    // is shown to wait for the end of the current event.
    void afterCurrentEvent(std::function<void()> work) override {
        later.push_back(std::move(work));
    }
    // Records what the commands asked to show, so tests can check the name as shown, escaped where
    // needed, and the note. gone is true only while the note is exactly kFileGone and turns false
    // again with any other note.
    void showCurrentFile(const std::string& file, std::string_view shownNote) override {
        shownFile = file;
        note = shownNote;
        gone = note == EditorCommands::kFileGone;
    }

    // Ends the current event: runs what was left for after it.
    void finishEvent() {
        // Emptiness is checked again on every turn, so work that queues more work is run in the
        // same call. Each item is moved out and popped before it runs, so a push from inside
        // work() cannot disturb the item being run.
        while (!later.empty()) {
            auto work = std::move(later.front());
            later.pop_front();
            work();
        }
    }

    PerField<std::string> texts;
    std::optional<FieldId> focused;
    std::deque<std::function<void()>> later;
    // A value no real path takes, so a test can tell that showCurrentFile was never called, as
    // after a failed open.
    std::string shownFile = "(never told)";
    std::string note;
    bool gone = false;
};

// Every test gets a new temporary folder and new fakes. commands is declared last because members
// are built in declaration order, and it is handed the view and the fakes declared above it.
class EditorCommandsTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    FakeView view;
    test::FakeOpenFileDialog dialog;
    test::FakeMessageBox messages;
    test::FakeProgramEnd end;
    test::FakeWaitRunner waits;
    test::FakeFileWatch watch;
    EditorCommands commands{view, dialog, messages, end, waits, watch};

    std::string file(const char* name) { return dir.file(name); }
    // The user types into both boxes.
    void type(const char* stars, const char* lives) {
        // Stars Left is typed first, then Lives, each through typeIn so that both count as edited.
        typeIn(FieldId::StarsLeft, stars);
        typeIn(FieldId::Lives, lives);
    }
    void typeIn(FieldId field, const char* text) {
        // The text is set before fieldEdited is called, so the commands see the new text when told
        // of the edit. Setting view.texts alone would leave the box counted as unchanged, and a
        // save would not write it.
        view.texts[index(field)] = text;
        commands.fieldEdited(field);
    }
    // The one message shown since the last call, or "" when none was.
    std::string lastMessage() {
        if (messages.messages.empty())
            return "";
        // More than one message since the last call fails the test, as does any title but
        // "Quenmoor", so each step is held to a single message.
        EXPECT_EQ(messages.messages.size(), 1u);
        // The prompt is copied out before clear() destroys the entry that holds it.
        const std::string prompt = messages.messages.back().prompt;
        EXPECT_EQ(messages.messages.back().title, "Quenmoor");
        messages.messages.clear();
        return prompt;
    }
};

TEST_F(EditorCommandsTest, TheDialogOffersSaveStates) {
    // The filter is already set once commands is constructed, before any menu item is used. The
    // part before "|" is the description and the part after it is the pattern.
    EXPECT_EQ(dialog.filter, "Gens Save States|*.gs*");
}

TEST_F(EditorCommandsTest, LoadThenSaveWritesTheTwoBytesAndSaysSo) {
    const std::string path = file("dizzy.gs0");
    // saveStateBytes builds a whole save state with the two values at kStarsOffset and
    // kLivesOffset. It is used both to write the file and to build the expected bytes.
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    dialog.choose(path);
    commands.MenuFileLoad_Click();
    EXPECT_EQ(commands.currentFile(), path);
    EXPECT_EQ(view.texts, (PerField<std::string>{"5", "3"}));
    EXPECT_TRUE(messages.messages.empty()) << "a load says nothing";

    // 255 is the top of the accepted range, and " 0 " shows that blanks around the digits are
    // accepted, giving 0.
    type("255", " 0 ");
    commands.Command1_Click();
    // Only the two value bytes may differ from what was loaded; every other byte must come back as
    // it was.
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
    // No file has been loaded, so Save! has nowhere to write: it neither opens the dialog nor
    // shows a message.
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
        // Cleared on each case so the focus check sees only where this failed save put it.
        view.focused.reset();
        // In the first case Stars Left holds a valid "12" yet nothing is written, so one bad box
        // stops the whole save. A text that is not a number is quoted in the message, while 256 is
        // given bare with the range 0 to 255.
        type(c.stars, c.lives);
        commands.Command1_Click();
        // The icon is read before lastMessage, which clears the list.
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
    // A folder whose name matches the filter, so the open fails for a reason other than a missing
    // name.
    std::filesystem::create_directory(folder);
    for (const std::string& chosen : {missing, folder}) {
        SCOPED_TRACE(chosen);
        dialog.choose(chosen);
        commands.MenuFileLoad_Click();
        const std::string message = lastMessage();
        // Only "Cannot open" with the quoted name is pinned. The reason after the colon differs
        // between the missing file and the folder.
        EXPECT_NE(message.find("Cannot open \"" + chosen + "\": "), std::string::npos);
        // A failed load leaves the earlier file current and keeps the typed "8" rather than
        // reloading the boxes.
        EXPECT_EQ(commands.currentFile(), first);
        EXPECT_EQ(view.texts[0], "8");
    }
}

TEST_F(EditorCommandsTest, ANameTheDialogCannotPassOnIsAnErrorAndChangesNothing) {
    const std::string path = file("dizzy.gs0");
    writeFile(path, saveStateBytes(5, 3));
    commands.openFile(path);
    // The dialog reports an Error instead of a name. The message is built from the name and reason
    // that Error carries, and the current file stays.
    dialog.chooseUnusable(
        Error::forFile(Error::Kind::Open, "caf\xef\xbf\xbd.gs0", "two names look alike"));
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
    // rfind at position 0 matches only at the start, so this checks that the message begins with
    // the quoted path. The save opens the file by name again and fails now that it is gone, rather
    // than recreating it.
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
    // The typed 42 survives the cancelled dialog, and it is what this save writes.
    commands.Command1_Click();
    EXPECT_EQ(readFile(path)[test::kStarsOffset], 42);
}

TEST_F(EditorCommandsTest, ASecondLoadSwitchesFiles) {
    const std::string first = file("first.gs0");
    const std::string second = file("second.gs1");
    const auto firstBytes = saveStateBytes(5, 3);
    writeFile(first, firstBytes);
    writeFile(second, saveStateBytes(20, 9));
    // Both answers are queued at once; each MenuFileLoad_Click takes the next one in order.
    dialog.choose(first);
    dialog.choose(second);
    commands.MenuFileLoad_Click();
    // The "100" typed for the first file is dropped when the second load fills the boxes with 20
    // and 9.
    type("100", "3");
    commands.MenuFileLoad_Click();
    EXPECT_EQ(view.texts, (PerField<std::string>{"20", "9"}));
    type("20", "4");
    commands.Command1_Click();
    // After the switch the save goes only to the second file. The first keeps its bytes although
    // 100 was typed while it was open.
    EXPECT_EQ(readFile(first), firstBytes);
    EXPECT_EQ(readFile(second), saveStateBytes(20, 4));
}

TEST_F(EditorCommandsTest, TheDialogStartsInTheFolderOfTheCurrentFile) {
    const std::string path = file("dizzy.gs0");
    writeFile(path, saveStateBytes(5, 3));
    // With no answer queued this is a cancel. It only records where the dialog started: "" while
    // no file is current.
    commands.MenuFileLoad_Click();
    EXPECT_EQ(dialog.startedIn, std::vector<std::string>{""}) << "no file yet";
    commands.openFileLater(path); // as from the command line or a drop
    view.finishEvent();
    commands.MenuFileLoad_Click();
    // Once a file is current, startIn is given that file's full path.
    EXPECT_EQ(dialog.startedIn.back(), path);
}

TEST_F(EditorCommandsTest, TheViewIsToldWhichFileASaveWritesTo) {
    const std::string path = file("dizzy.gs0");
    writeFile(path, saveStateBytes(5, 3));
    // A failed open tells the view nothing, so shownFile keeps its never-told value.
    commands.openFile(file("missing.gs0"));
    EXPECT_EQ(view.shownFile, "(never told)");
    (void)lastMessage();
    commands.openFile(path);
    EXPECT_EQ(view.shownFile, path);
}

TEST_F(EditorCommandsTest, ANameThatWouldMisleadIsShownEscapedInMessagesAndTheTip) {
    // U+202E would turn the rest of the message round: "Cannot open ".../evil" followed by
    // "gs0.exe": No such file..." read backwards; U+200B would hide in it.
    const std::string stem = file("evil");
    // For a name holding characters that could mislead, the expected form is single-quoted pieces
    // with those characters as octal byte escapes inside $'...'. This replaces the plain double
    // quotes used for ordinary names.
    const std::string shown = "'" + stem + "'$'\\342\\200\\256''exe'$'\\342\\200\\213''.gs0'";
    const std::string missing = stem + "\u202Eexe\u200B.gs0";
    commands.openFile(missing);
    // The same escaped form appears in the error for a name that does not exist yet.
    EXPECT_EQ(lastMessage().rfind("Cannot open " + shown + ": ", 0), 0u);

    writeFile(missing, saveStateBytes(5, 3));
    commands.openFile(missing);
    EXPECT_EQ(commands.currentFile(), missing);
    // currentFile keeps the real name; only what the view is given is escaped.
    EXPECT_EQ(view.shownFile, shown);
    type("lots", "3");
    commands.Command1_Click();
    EXPECT_EQ(lastMessage(), "Cannot save " + shown + ": Stars Left: \"lots\" is not a number");
}

TEST_F(EditorCommandsTest, AFileNamedAtStartIsLoadedOnceTheCurrentEventIsOver) {
    const std::string path = file("start.gs0");
    writeFile(path, saveStateBytes(6, 1));
    // openFileLater only queues the load. During the event that started it, nothing is current and
    // the boxes are untouched.
    commands.openFileLater(path);
    EXPECT_EQ(commands.currentFile(), "") << "not while the window is being set up";
    view.finishEvent();
    EXPECT_EQ(commands.currentFile(), path);
    EXPECT_EQ(view.texts, (PerField<std::string>{"6", "1"}));

    const std::string missing = file("missing.gs0");
    // A second EditorCommands over the same fakes, so its message lands in the same list while its
    // currentFile starts empty.
    EditorCommands fresh{view, dialog, messages, end, waits, watch};
    fresh.openFileLater(missing);
    view.finishEvent();
    // A start file that cannot be opened is reported by name and leaves no file current, so the
    // next Save! stays silent.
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
    // Exit ends the program once and shows no message. The typed 99 is not written, so the file
    // keeps its loaded bytes.
    commands.MenuFileExit_Click();
    EXPECT_EQ(end.ended, 1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(readFile(path), original);
}

// Another program (the emulator, quenmoor-cli) saves over the file while it is open.
void saveElsewhere(const std::string& path, std::uint8_t stars, std::uint8_t lives) {
    // Writes both values through SaveState from outside the commands. Nothing tells the commands
    // of the write unless a test calls watch.fileChanged.
    auto saved = SaveState(path, FieldUpdate{stars, lives});
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
}

TEST_F(EditorCommandsTest, ASaveWritesOnlyTheBoxesTheUserChangedAndShowsTheRestAsTheFileHoldsThem) {
    struct Case {
        const char* what;
        std::optional<const char*> stars; // typed into Text1, or left alone
        std::optional<const char*> lives;
        PerField<std::uint8_t> file; // what the file holds after Save!
        PerField<std::string> shown; // what the boxes show after Save!
    };
    // Loaded at 51 / 1; meanwhile another program saved 10 / 2.
    const Case cases[] = {
        {"only Lives typed", {}, "9", {10, 9}, {"10", "9"}},
        {"only Stars Left typed", " 7", {}, {7, 2}, {" 7", "2"}},
        {"nothing typed: nothing written", {}, {}, {10, 2}, {"10", "2"}},
        {"typed back to the same digits", "51", "1", {51, 1}, {"51", "1"}},
    };
    // Each case starts from a freshly written 51/1 file, reopened by the same commands object.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("a.gs0");
        writeFile(path, saveStateBytes(51, 1));
        commands.openFile(path);
        ASSERT_EQ(view.texts, (PerField<std::string>{"51", "1"}));
        // The watch is not told, so the boxes still show 51/1 and the save must read the file
        // again. In "only Lives typed" the file holds 10/2 and Lives becomes 9, giving 10/9, while
        // the unedited Stars Left box is refreshed to "10".
        saveElsewhere(path, 10, 2);
        if (c.stars)
            typeIn(FieldId::StarsLeft, *c.stars);
        if (c.lives)
            typeIn(FieldId::Lives, *c.lives);
        // "typed back to the same digits" shows that typing counts as a change even when the
        // digits match: 51/1 overwrites 10/2. Typed text is kept as typed, as " 7" shows.
        commands.Command1_Click();
        EXPECT_EQ(lastMessage(), "Saved!");
        EXPECT_EQ(readFile(path), saveStateBytes(c.file[0], c.file[1]));
        EXPECT_EQ(view.texts, c.shown);

        // Saved boxes count as unchanged again: the next save writes neither.
        saveElsewhere(path, 30, 4);
        commands.Command1_Click();
        EXPECT_EQ(lastMessage(), "Saved!");
        EXPECT_EQ(readFile(path), saveStateBytes(30, 4));
        EXPECT_EQ(view.texts, (PerField<std::string>{"30", "4"}));
    }
}

TEST_F(EditorCommandsTest, TheBoxesTheUserHasNotChangedFollowTheFile) {
    const std::string path = file("a.gs0");
    writeFile(path, saveStateBytes(51, 1));
    commands.openFile(path);
    // Opening a file starts a watch on its name.
    EXPECT_EQ(watch.watched, path);

    saveElsewhere(path, 10, 1);
    // true means the change was handled. With no box edited, both boxes follow the file to 10/1.
    EXPECT_TRUE(watch.fileChanged());
    EXPECT_EQ(view.texts, (PerField<std::string>{"10", "1"}));

    // Only Lives is edited now, so the next change moves Stars Left to 11 and keeps "9" in Lives.
    typeIn(FieldId::Lives, "9");
    saveElsewhere(path, 11, 3);
    EXPECT_TRUE(watch.fileChanged());
    EXPECT_EQ(view.texts, (PerField<std::string>{"11", "9"})) << "the typed text stays";

    // Replaced by another file under its name, as a copy renamed over it.
    const std::string copy = file("a.gs0.new");
    writeFile(copy, saveStateBytes(12, 5));
    // A rename over the name counts as a change of the file, and Stars Left follows to 12.
    std::filesystem::rename(copy, path);
    EXPECT_TRUE(watch.fileChanged());
    EXPECT_EQ(view.texts, (PerField<std::string>{"12", "9"}));

    // While a save of the file holds it locked, it is looked at again later, without waiting.
    {
        // Another handle locks the file with a zero wait, as a save in progress would. fileChanged
        // then answers false, asking to be called again.
        auto other = ByteFile::open(path, ByteFile::Access::ReadWrite);
        ASSERT_TRUE(other && other->lock(std::chrono::milliseconds(0)));
        EXPECT_FALSE(watch.fileChanged());
    }
    // Once the handle goes out of scope and the lock is released, the retry reads the file and
    // answers true.
    EXPECT_TRUE(watch.fileChanged());
    EXPECT_TRUE(messages.messages.empty()) << "following the file says nothing";
    commands.Command1_Click();
    EXPECT_EQ(lastMessage(), "Saved!");
    // The earlier Lives edit is still pending, so the save writes 12 from the file and 9 from the
    // box.
    EXPECT_EQ(readFile(path), saveStateBytes(12, 9));
}

TEST_F(EditorCommandsTest, AFileThatIsGoneKeepsTheBoxesSaysSoAndIsNotCreated) {
    const std::string path = file("a.gs0");
    writeFile(path, saveStateBytes(51, 1));
    commands.openFile(path);
    typeIn(FieldId::Lives, "9");
    std::filesystem::rename(path, file("moved.gs0"));
    // The name is looked at again until it leads to a file: no change in a folder that is gone
    // would tell of it.
    EXPECT_FALSE(watch.fileChanged());
    // While the name leads nowhere the view gets the kFileGone note. Both boxes keep their text,
    // including the typed 9, and no message is shown.
    EXPECT_TRUE(view.gone);
    EXPECT_EQ(view.texts, (PerField<std::string>{"51", "9"}));
    EXPECT_TRUE(messages.messages.empty());
    // A save while the file is gone fails with Cannot open and does not create the file.
    commands.Command1_Click();
    EXPECT_EQ(lastMessage().rfind("Cannot open \"" + path + "\": ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));

    writeFile(path, saveStateBytes(20, 2)); // back again
    // The next check finds the file again: the note is dropped and Stars Left follows to 20. The
    // typed Lives 9 stays, so the save writes 20/9.
    EXPECT_TRUE(watch.fileChanged());
    EXPECT_FALSE(view.gone);
    EXPECT_EQ(view.texts, (PerField<std::string>{"20", "9"}));
    commands.Command1_Click();
    EXPECT_EQ(lastMessage(), "Saved!");
    EXPECT_EQ(readFile(path), saveStateBytes(20, 9));
}

// The name is followed whatever happens to the folders on the way: its folder removed and made
// anew, or renamed away and another made in its place.
TEST_F(EditorCommandsTest, TheNameIsFollowedThroughItsFolderRemovedOrRenamedAndMadeAgain) {
    const std::filesystem::path folder = file("d");
    const std::string path = (folder / "f.gs0").string();
    // Both ways of losing the folder run on the same commands object. Each pass clears d and d2
    // and writes the file anew before opening it.
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed away" : "removed");
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(file("d2"));
        std::filesystem::create_directory(folder);
        writeFile(path, saveStateBytes(51, 1));
        commands.openFile(path);
        if (renamed)
            std::filesystem::rename(folder, file("d2"));
        else
            std::filesystem::remove_all(folder);
        // false asks to be looked at again, and the second check answers the same while the folder
        // is still missing.
        EXPECT_FALSE(watch.fileChanged()) << "looked at again shortly";
        EXPECT_TRUE(view.gone);
        EXPECT_FALSE(watch.fileChanged());
        std::filesystem::create_directory(folder);
        writeFile(path, saveStateBytes(7, 8));
        {
            // Held by another program's save at first: there again, though not read yet.
            auto other = ByteFile::open(path, ByteFile::Access::ReadWrite);
            ASSERT_TRUE(other && other->lock(std::chrono::milliseconds(0)));
            EXPECT_FALSE(watch.fileChanged());
            // As soon as the file exists again the gone note is dropped, though the lock keeps the
            // boxes at 51/1 until a later check.
            EXPECT_FALSE(view.gone);
            EXPECT_EQ(view.texts, (PerField<std::string>{"51", "1"}));
        }
        // With the lock released, the next check reads 7/8 into both boxes, since neither was
        // edited, and the note is empty.
        EXPECT_TRUE(watch.fileChanged());
        EXPECT_FALSE(view.gone);
        EXPECT_EQ(view.note, "");
        EXPECT_EQ(view.texts, (PerField<std::string>{"7", "8"}));
    }
}

// A file too short to hold both values (an emulator's save state cut to 0 bytes for a moment, or
// any other file) shows what it holds as before, and the window says it is not a save state.
// Save! asks before writing into it; No, the default, writes nothing.
TEST_F(EditorCommandsTest, AFileTooShortForBothValuesIsSaidSoAndWrittenOnlyWhenTheUserSays) {
    struct Case {
        const char* what;
        std::size_t size; // the file's length when Save! is pressed
        std::deque<bool> answers;
        bool written;
    };
    const Case cases[] = {
        {"cut to 0 bytes, No", 0, {false}, false},
        {"cut to 0 bytes, the box closed", 0, {}, false},
        {"one byte short, No", kMinimumSaveStateSize - 1, {false}, false},
        {"cut to 0 bytes, Yes", 0, {true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("t.gs0");
        writeFile(path, saveStateBytes(51, 1));
        commands.openFile(path);
        EXPECT_EQ(view.note, "");
        // The file is cut to c.size bytes behind the commands' back. The watch still reports the
        // change as handled, and the view gets kFileTooShort.
        std::filesystem::resize_file(path, c.size);
        EXPECT_TRUE(watch.fileChanged());
        EXPECT_EQ(view.note, EditorCommands::kFileTooShort);
        // Positions count from 1, so Stars Left's byte exists only when the size exceeds
        // StarsLeftPosition - 1. A value whose byte lies past the end shows "0", so with 0 bytes
        // both boxes show "0".
        const PerField<std::string> shown{c.size > StarsLeftPosition - 1 ? "51" : "0", "0"};
        EXPECT_EQ(view.texts, shown) << "what the file holds, as for any file";
        typeIn(FieldId::Lives, "9");
        // Answers queued for ask(); an empty queue stands for a closed box and counts as No.
        messages.answers = c.answers;
        commands.Command1_Click();
        // Exactly one question is asked per save, before anything is written.
        ASSERT_EQ(messages.questions.size(), 1u);
        EXPECT_EQ(messages.questions[0].title, "Quenmoor");
        // The prompt gives the file's size with digits grouped by commas, and the minimum,
        // kMinimumSaveStateSize, in the same form.
        EXPECT_EQ(messages.questions[0].prompt,
                  "\"" + path + "\" is not a save state: it is " +
                      (c.size == 0 ? std::string("0") : std::string("42,433")) +
                      " bytes long, too short to hold both values (42,434).\n\nWrite the values "
                      "into it all the same? It will be lengthened to hold them.");
        messages.questions.clear();
        if (c.written) {
            EXPECT_EQ(lastMessage(), "Saved!");
            // With Yes the file is lengthened with zero bytes to kMinimumSaveStateSize, and only
            // the edited Lives value is written at its byte. Stars Left was not edited, so its
            // byte stays 0, and the note clears.
            std::vector<std::uint8_t> expected(kMinimumSaveStateSize, 0);
            expected[LivesPosition - 1] = 9;
            EXPECT_EQ(readFile(path), expected);
            EXPECT_EQ(view.note, "");
        } else {
            // With No, or with the box closed, nothing is shown, the size stays as it was and the
            // note stays.
            EXPECT_EQ(lastMessage(), "");
            EXPECT_EQ(std::filesystem::file_size(path), c.size);
            EXPECT_EQ(view.texts[index(FieldId::Lives)], "9") << "the typed value stays";
            EXPECT_EQ(view.note, EditorCommands::kFileTooShort);
            // Still changed by the user: a save of the file made whole again writes it.
            writeFile(path, saveStateBytes(51, 1));
            EXPECT_TRUE(watch.fileChanged());
            commands.Command1_Click();
            EXPECT_EQ(lastMessage(), "Saved!");
            EXPECT_TRUE(messages.questions.empty());
            EXPECT_EQ(readFile(path), saveStateBytes(51, 9));
        }
    }
}

TEST_F(EditorCommandsTest, ASaveWaitingForALockCanBeCancelledOrEndedAndNeverRunsTwice) {
    const std::string path = file("a.gs0");
    const auto original = saveStateBytes(51, 1);
    struct Case {
        const char* what;
        std::function<void(std::optional<ByteFile>& holder, EditorCommands& commands)> whileWaiting;
        std::vector<std::uint8_t> file;
        std::string message;
        int ended;
    };
    const Case cases[] = {
        {"released: saved", [](auto& holder, auto&) { holder.reset(); }, saveStateBytes(51, 9),
         "Saved!", 0},
        {"Cancel: nothing written, nothing said", [this](auto&, auto&) { waits.cancel(); },
         original, "", 0},
        {"Load, Save! and Exit while waiting",
         [this](auto&, EditorCommands& commands) {
             // Inside the wait a load, a second save and Exit are all held back. The dialog is
             // never shown, no second run starts, and the end comes only once the wait is over.
             dialog.choose(file("other.gs0"));
             commands.MenuFileLoad_Click();
             commands.Command1_Click();
             commands.MenuFileExit_Click();
             EXPECT_EQ(end.ended, 0) << "not before the wait is over";
         },
         original, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, original);
        end.ended = 0;
        // Clears the answer queued by the previous case, which the held-back load never took.
        dialog = {};
        // A new EditorCommands per case, so no edit or pending exit carries over from one case to
        // the next.
        EditorCommands fresh{view, dialog, messages, end, waits, watch};
        fresh.openFile(path);
        std::optional<ByteFile> holder;
        {
            auto other = ByteFile::open(path, ByteFile::Access::ReadWrite);
            ASSERT_TRUE(other && other->lock(std::chrono::milliseconds(0)));
            // The locked handle is moved into holder so a case can release the lock from inside
            // the wait by resetting it.
            holder = std::move(*other);
        }
        // Reset in place: fresh still refers to this same waits object, so its counters start from
        // zero for this case.
        waits = {};
        waits.whileWaiting = [&] { c.whileWaiting(holder, fresh); };
        view.texts[1] = "9";
        fresh.fieldEdited(FieldId::Lives);
        fresh.Command1_Click();
        // One run, whatever was pressed during the wait.
        EXPECT_EQ(waits.runs, 1);
        // The wait names the file in the same quoted form the messages use.
        EXPECT_EQ(waits.waitedFor, std::vector<std::string>{"\"" + path + "\""});
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(end.ended, c.ended);
        EXPECT_EQ(dialog.shown, 0);
        holder.reset();
        EXPECT_EQ(readFile(path), c.file);
        // When nothing was written and the program did not end, the typed Lives 9 is still
        // pending. A save once the lock is gone writes it.
        if (c.file == original && c.ended == 0) {
            fresh.Command1_Click(); // what was typed is still to be saved
            EXPECT_EQ(lastMessage(), "Saved!");
            EXPECT_EQ(readFile(path), saveStateBytes(51, 9));
        }
    }
}

TEST_F(EditorCommandsTest, ALoadWaitingForALockCanBeCancelled) {
    const std::string first = file("first.gs0");
    writeFile(first, saveStateBytes(5, 3));
    commands.openFile(first);
    const std::string path = file("a.gs0");
    writeFile(path, saveStateBytes(51, 1));
    // The first pass cancels and the second releases the lock. Both start with first current,
    // since the cancel leaves it current.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "released");
        std::optional<ByteFile> holder;
        {
            auto other = ByteFile::open(path, ByteFile::Access::ReadWrite);
            ASSERT_TRUE(other && other->lock(std::chrono::milliseconds(0)));
            holder = std::move(*other);
        }
        waits = {};
        waits.whileWaiting = [&] {
            if (cancel)
                waits.cancel();
            else
                holder.reset();
        };
        dialog.choose(path);
        commands.MenuFileLoad_Click();
        EXPECT_EQ(waits.waitedFor, std::vector<std::string>{"\"" + path + "\""});
        // Neither a cancelled nor a completed load shows a message.
        EXPECT_EQ(lastMessage(), "");
        // A cancelled wait leaves first current with its 5/3. After a release the load goes
        // through and shows 51/1.
        EXPECT_EQ(commands.currentFile(), cancel ? first : path);
        EXPECT_EQ(view.texts,
                  cancel ? (PerField<std::string>{"5", "3"}) : (PerField<std::string>{"51", "1"}));
    }
}

TEST_F(EditorCommandsTest, ANameHoldingAZeroByteIsRefused) {
    const std::string path = file("d3.gs0");
    writeFile(path, saveStateBytes(5, 3));
    // The part before the zero byte names a real file, so a name cut short at the zero would open
    // it; the whole name must be refused instead.
    const std::string cut = path + std::string(1, '\0') + ".not-this-one.gs0";
    commands.openFile(cut);
    // The zero byte is written as \0 in the message, followed by the rest of the name.
    EXPECT_EQ(lastMessage(), "Cannot open \"" + path +
                                 "\\0.not-this-one.gs0\": a file name cannot hold a zero byte "
                                 "(shown here as \\0)");
    EXPECT_EQ(commands.currentFile(), "");
}

// A long name in a message or tooltip is broken into lines no longer than a line, after a path
// separator where one leaves at least half a line; blanks already break, and no character is
// split or lost.
TEST(LongText, RunsLongerThanALineAreBroken) {
    const std::string a40(40, 'a');
    const std::string b30(30, 'b');
    const std::string e = "\xc3\xa9"; // é, two bytes
    std::string accents;
    // Twelve two-byte characters, 24 bytes, against limits counted in characters.
    for (int i = 0; i < 12; ++i)
        accents += e;
    struct Case {
        std::string text;
        std::size_t longest;
        std::string broken;
    };
    const Case cases[] = {
        {"short name.gs0", 10, "short name.gs0"},
        {std::string(25, 'x'), 10, "xxxxxxxxxx\nxxxxxxxxxx\nxxxxx"},
        {"Cannot open \"/" + a40 + "/" + b30 + ".gs0\": gone", 64,
         "Cannot open \"/" + a40 + "/\n" + b30 + ".gs0\": gone"},
        {"/aa/" + std::string(12, 'c'), 10, "/aa/cccccc\ncccccc"},
        {"C:\\t\\" + std::string(8, 'd'), 8, "C:\\t\\\n" + std::string(8, 'd')},
        {accents, 5, e + e + e + e + e + "\n" + e + e + e + e + e + "\n" + e + e},
        {"x\n" + std::string(10, 'y') + " " + std::string(10, 'z'), 10,
         "x\n" + std::string(10, 'y') + " " + std::string(10, 'z')},
    };
    // 25 x at 10 break into 10, 10 and 5. In the third case the text through "/" after a40 is 55
    // characters, at least half of 64, so the break goes there and leaves 41. In "/aa/" plus 12 c
    // at 10, the separator leaves only 4, under half, so the break falls at 10. "C:\t\" is 5 of 8,
    // so it breaks after the backslash. Twelve é at 5 give 5, 5 and 2. In the last text the
    // newline and blank already keep every run at 10, so it stays unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withLongRunsBroken(c.text, c.longest), c.broken);
    }
    const std::string name(417, 'n');
    // Without a limit argument, kLongestLine is used.
    const std::string broken = withLongRunsBroken(name);
    std::size_t start = 0;
    // Walks from newline to newline; at - start is each line's length, which here is bytes and
    // characters alike since the name is all 'n'.
    for (std::size_t at = broken.find('\n'); at != std::string::npos;
         start = at + 1, at = broken.find('\n', start))
        EXPECT_LE(at - start, kLongestLine);
}

TEST(StartArguments, AFileOptionsAndDoubleDash) {
    using Args = std::vector<std::string_view>;
    const auto parse = [](const Args& args) { return parseStartArguments(args); };
    // With no arguments nothing is opened.
    EXPECT_FALSE(parse({}).file.has_value());
    EXPECT_EQ(parse({"a.gs0"}).file, "a.gs0");
    // After "--" a name starting with "-" is a file, not an option.
    EXPECT_EQ(parse({"--", "-x.gs0"}).file, "-x.gs0");
    EXPECT_EQ(parse({"caf\xe9.gs0"}).file, "caf\xe9.gs0") << "a name that is not UTF-8 is kept";
    // An unknown option is reported in quotes, and two names are a usage error rather than two
    // files.
    EXPECT_EQ(parse({"-x"}).usageError, "unknown option \"-x\"");
    EXPECT_EQ(parse({"a", "b"}).usageError, "only one FILE can be opened");
}

TEST(StartArguments, WhatEachLineAsksFor) {
    using Kind = StartRequest::Kind;
    struct Case {
        std::vector<std::string_view> args;
        SlashQuestion slash;
        Kind kind;
        std::optional<std::string> file;
        std::string usageError;
    };
    constexpr auto kFileName = SlashQuestion::IsAFileName;
    constexpr auto kHelp = SlashQuestion::AsksForHelp;
    const Case cases[] = {
        {{}, kFileName, Kind::Open, std::nullopt, ""},
        {{"a.gs0"}, kFileName, Kind::Open, "a.gs0", ""},
        {{"--help"}, kFileName, Kind::Help, std::nullopt, ""},
        {{"-h"}, kFileName, Kind::Help, std::nullopt, ""},
        {{"--version"}, kFileName, Kind::Version, std::nullopt, ""},
        // Help is answered whatever else the line holds, the first request of the two winning.
        {{"a.gs0", "--help"}, kFileName, Kind::Help, std::nullopt, ""},
        {{"-x", "--version"}, kFileName, Kind::Version, std::nullopt, ""},
        {{"a.gs0", "b.gs0", "-h"}, kFileName, Kind::Help, std::nullopt, ""},
        {{"--version", "--help"}, kFileName, Kind::Version, std::nullopt, ""},
        // After "--" they are file names.
        {{"--", "--help"}, kFileName, Kind::Open, "--help", ""},
        {{"-x", "--", "--version"},
         kFileName,
         Kind::UsageError,
         std::nullopt,
         "unknown option \"-x\""},
        {{"-x", "-y"}, kFileName, Kind::UsageError, std::nullopt, "unknown option \"-x\""},
        {{"a.gs0", "b.gs0"},
         kFileName,
         Kind::UsageError,
         std::nullopt,
         "only one FILE can be opened"},
        // "/?" asks for help only where the system's programs take it so.
        {{"/?"}, kFileName, Kind::Open, "/?", ""},
        {{"/?"}, kHelp, Kind::Help, std::nullopt, ""},
        {{"--", "/?"}, kHelp, Kind::Open, "/?", ""},
        {{"--help-me"}, kFileName, Kind::UsageError, std::nullopt, "unknown option \"--help-me\""},
        // Quoted as every message quotes: what a terminal would act on comes escaped.
        {{"--\x1b[2J"},
         kFileName,
         Kind::UsageError,
         std::nullopt,
         R"(unknown option '--'$'\033''[2J')"},
    };
    for (const Case& c : cases) {
        // The arguments are joined with leading blanks, so a failing case names its command line.
        std::string line;
        for (std::string_view arg : c.args)
            line += " " + std::string(arg);
        SCOPED_TRACE("arguments:" + line);
        // The slash rule is passed in: "/?" means help only with AsksForHelp, is a file name with
        // IsAFileName, and is a file name either way after "--".
        const StartRequest request = parseStartArguments(c.args, c.slash);
        // In {"-x", "--", "--version"} the version request follows "--", so it is a file name and
        // the unknown -x is reported. "--help-me" is refused whole rather than read as --help.
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.file, c.file);
        EXPECT_EQ(request.usageError, c.usageError);
    }
}

} // namespace
} // namespace quenmoor
