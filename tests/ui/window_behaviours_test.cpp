// What both windows do alike, written once: each window's test program gives its driver
// (makeWindowDriver, in qt/qt_window_driver.cpp and win32/win32_window_driver.cpp), which reaches
// the window's controls by the description's ControlId and runs its events.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/save_state.h"
#include "editor/long_text.h"
#include "platform/byte_file.h"
#include "tests/support/test_files.h"
#include "tests/ui/window_driver.h"

namespace quenmoor {
namespace {

using test::Key;
using test::readFile;
using test::saveStateBytes;
using test::Selection;
using test::writeFile;
using namespace std::chrono_literals;

std::string nameOf(ControlId id) {
    return std::string(kMainForm[id].name);
}

// The file, locked as another program's save would hold it: through another open file.
std::optional<ByteFile> lockedElsewhere(const std::string& path) {
    auto other = ByteFile::open(path, ByteFile::Access::ReadWrite);
    if (!other || !other->lock(std::chrono::milliseconds(0)))
        return std::nullopt;
    return std::move(*other);
}

class WindowBehaviours : public ::testing::Test {
  protected:
    void SetUp() override {
        window = test::makeWindowDriver();
        window->start();
    }

    std::string makeFile(const char* name, std::uint8_t stars, std::uint8_t lives) {
        const std::string path = dir.file(name);
        writeFile(path, saveStateBytes(stars, lives));
        return path;
    }
    // The one message shown since the last call, or "" when none was.
    std::string lastMessage() {
        auto& shown = window->messages.messages;
        if (shown.empty())
            return "";
        EXPECT_EQ(shown.size(), 1u);
        const std::string prompt = shown.back().prompt;
        shown.clear();
        return prompt;
    }
    bool focusReaches(ControlId id) {
        return window->runEventsUntil([&] { return window->hasFocus(id); }, 10s);
    }

    test::TempDir dir;
    std::unique_ptr<test::WindowDriver> window;
};

TEST_F(WindowBehaviours, TheWindowHasItsCaptionAndAFixedClientArea) {
    ASSERT_EQ(window->dpi(), 96) << "these sizes are the ones at 96 DPI";
    EXPECT_EQ(window->caption(), kMainForm.caption);
    EXPECT_EQ(window->clientSize(), (test::WindowDriver::Size{274, 103}));
    EXPECT_FALSE(window->resizable());
}

TEST_F(WindowBehaviours, TheMenuIsFileWithLoadThenExitAndNothingElse) {
    const auto menu = window->menu();
    EXPECT_EQ(menu.menus, std::vector<std::string>{"&File"});
    ASSERT_EQ(menu.items.size(), 2u);
    const std::pair<const char*, MenuItemId> items[] = {{"&Load", MenuItemId::MenuFileLoad},
                                                        {"E&xit", MenuItemId::MenuFileExit}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(items[i].first);
        EXPECT_EQ(menu.items[i].caption, items[i].first) << "no shortcut text either";
        EXPECT_EQ(menu.items[i].id, items[i].second);
        EXPECT_TRUE(menu.items[i].plain);
    }
}

TEST_F(WindowBehaviours, Text1HasTheFocusFirstAndTabGoesRoundTheBoxesAndButtons) {
    ASSERT_TRUE(focusReaches(ControlId::Text1));
    for (ControlId next :
         {ControlId::Text2, ControlId::Command1, ControlId::Command2, ControlId::Text1}) {
        window->press(Key::Tab);
        EXPECT_TRUE(window->hasFocus(next)) << nameOf(next);
    }
    for (ControlId previous :
         {ControlId::Command2, ControlId::Command1, ControlId::Text2, ControlId::Text1}) {
        window->press(Key::ShiftTab);
        EXPECT_TRUE(window->hasFocus(previous)) << nameOf(previous);
    }
    EXPECT_FALSE(window->takesFocus(ControlId::Frame1));
}

TEST_F(WindowBehaviours, TabIntoABoxSelectsItsTextToTypeOver) {
    window->type(ControlId::Text2, "123");
    ASSERT_TRUE(focusReaches(ControlId::Text1));
    window->press(Key::Tab);
    EXPECT_EQ(window->selection(ControlId::Text2), (Selection{0, 3}));
}

// As in a dialog, Enter presses the push button that has the focus; neither is a default button,
// so Enter in a box does nothing, and Esc does nothing anywhere.
TEST_F(WindowBehaviours, EnterPressesTheFocusedButtonOnlyAndEscDoesNothing) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    const auto before = readFile(path);
    auto saved = before;
    saved[test::kStarsOffset] = 7;
    for (ControlId button : {ControlId::Command1, ControlId::Command2})
        EXPECT_FALSE(window->isDefaultButton(button)) << nameOf(button);
    struct Case {
        ControlId focus;
        Key key;
        const char* keyName;
        bool saves;
    };
    const Case cases[] = {
        {ControlId::Text1, Key::Enter, "Enter", false},
        {ControlId::Text2, Key::Enter, "Enter", false},
        {ControlId::Text2, Key::KeypadEnter, "keypad Enter", false},
        {ControlId::Command2, Key::Enter, "Enter", false},
        {ControlId::Command1, Key::Enter, "Enter", true},
        {ControlId::Command1, Key::KeypadEnter, "keypad Enter", true},
        {ControlId::Text1, Key::Escape, "Esc", false},
        {ControlId::Text2, Key::Escape, "Esc", false},
        {ControlId::Command1, Key::Escape, "Esc", false},
        {ControlId::Command2, Key::Escape, "Esc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.focus) + ", " + c.keyName);
        writeFile(path, before);
        window->commands().openFile(path);
        window->type(ControlId::Text1, "7");
        ASSERT_TRUE(window->focus(c.focus));
        window->press(c.key);
        window->runEvents();
        EXPECT_TRUE(window->isShown());
        EXPECT_EQ(window->end.ended, 0);
        if (c.saves) {
            EXPECT_EQ(readFile(path), saved);
            EXPECT_EQ(lastMessage(), "Saved!");
        } else {
            EXPECT_EQ(readFile(path), before);
            EXPECT_EQ(lastMessage(), "");
        }
        window->messages.messages.clear();
    }
}

// The commands themselves are tested on their own; here, that the window's menu item and button
// reach them and its boxes carry the values.
TEST_F(WindowBehaviours, LoadShowsTheValuesAndSaveWritesThemAndSaysSo) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    window->dialog.choose(path);
    window->choose(MenuItemId::MenuFileLoad);
    EXPECT_EQ(window->dialog.shown, 1);
    EXPECT_EQ(window->dialog.filter, "Gens Save States|*.gs*");
    EXPECT_EQ(window->commands().currentFile(), path);
    EXPECT_EQ(window->text(ControlId::Text1), "5");
    EXPECT_EQ(window->text(ControlId::Text2), "3");
    EXPECT_EQ(lastMessage(), "") << "a load says nothing";
    EXPECT_EQ(window->selection(ControlId::Text1), (Selection{1, 1}))
        << "the caret after the value, as typing goes on";

    window->type(ControlId::Text1, "255");
    window->type(ControlId::Text2, " 0 ");
    window->click(ControlId::Command1);
    auto expected = saveStateBytes(5, 3);
    expected[test::kStarsOffset] = 255;
    expected[test::kLivesOffset] = 0;
    EXPECT_EQ(readFile(path), expected);
    ASSERT_EQ(window->messages.messages.size(), 1u);
    EXPECT_EQ(window->messages.messages[0].title, "Quenmoor");
    EXPECT_EQ(window->messages.messages[0].icon, MessageBox::Icon::Exclamation);
    EXPECT_EQ(lastMessage(), "Saved!");
    EXPECT_EQ(window->text(ControlId::Text2), " 0 ") << "the boxes keep what was typed";

    // The next load starts in the folder of the file just edited.
    window->choose(MenuItemId::MenuFileLoad);
    ASSERT_FALSE(window->dialog.startedIn.empty());
    EXPECT_EQ(window->dialog.startedIn.back(), path);
}

TEST_F(WindowBehaviours, ARefusedValueWritesNothingAndTakesTheFocusWithItsTextSelected) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    const auto before = readFile(path);
    window->commands().openFile(path);
    struct Case {
        const char* stars;
        const char* lives;
        ControlId refused;
        const char* message;
    };
    const Case cases[] = {
        {"12", "x", ControlId::Text2, "Lives: \"x\" is not a number"},
        {"256", "3", ControlId::Text1, "Stars Left: 256 is outside 0 to 255"},
        {"5", "lots", ControlId::Text2, "Lives: \"lots\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        window->type(ControlId::Text1, c.stars);
        window->type(ControlId::Text2, c.lives);
        ASSERT_TRUE(window->focus(ControlId::Command1));
        window->click(ControlId::Command1);
        ASSERT_EQ(window->messages.messages.size(), 1u);
        EXPECT_EQ(window->messages.messages.back().icon, MessageBox::Icon::Critical);
        EXPECT_EQ(lastMessage(), "Cannot save \"" + path + "\": " + c.message);
        EXPECT_EQ(readFile(path), before);
        ASSERT_TRUE(focusReaches(c.refused));
        EXPECT_EQ(window->selection(c.refused), (Selection{0, window->text(c.refused).size()}));
        // The window being activated again (as when a message box closes) keeps it there.
        window->reactivate();
        EXPECT_TRUE(window->hasFocus(c.refused));
    }
}

TEST_F(WindowBehaviours, CancelDoesNothing) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    const auto before = readFile(path);
    window->commands().openFile(path);
    window->type(ControlId::Text1, "9");
    window->click(ControlId::Command2);
    window->runEvents();
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(window->dialog.shown, 0);
    EXPECT_EQ(window->end.ended, 0);
    EXPECT_EQ(window->text(ControlId::Text1), "9");
    EXPECT_EQ(readFile(path), before);
}

TEST_F(WindowBehaviours, TheBoxesKeepTextsOfAnyLength) {
    for (ControlId id : {ControlId::Text1, ControlId::Text2}) {
        SCOPED_TRACE(nameOf(id));
        EXPECT_GE(window->longestText(id), 0x7FFFFFFEu);
        // As pasted: a replacement of the selection, which a box's limit would cut short.
        window->type(id, "");
        window->paste(id, std::string(40000, '7'));
        EXPECT_EQ(window->text(id).size(), 40000u);
    }
    const std::string longText(100000, 'z');
    window->type(ControlId::Text1, longText);
    EXPECT_EQ(window->text(ControlId::Text1), longText);

    const std::string path = makeFile("dizzy.gs0", 5, 3);
    window->commands().openFile(path);
    window->type(ControlId::Text1, std::string(40000, '7'));
    window->click(ControlId::Command1);
    EXPECT_EQ(lastMessage(), "Cannot save \"" + path + "\": Stars Left: " + std::string(37, '7') +
                                 "... is outside 0 to 255")
        << "the whole text is judged, not its first 30,000 characters";
}

TEST_F(WindowBehaviours, ExitAndClosingTheWindowEndTheProgramWithoutAsking) {
    const std::string path = makeFile("dizzy.gs0", 5, 3);
    const auto before = readFile(path);
    window->commands().openFile(path);
    window->type(ControlId::Text1, "99");
    window->choose(MenuItemId::MenuFileExit);
    EXPECT_EQ(window->end.ended, 1);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(lastMessage(), "");
    EXPECT_EQ(readFile(path), before);
}

TEST_F(WindowBehaviours, AFileNamedAtStartIsLoadedOnceTheWindowRunsItsEvents) {
    const std::string path = makeFile("start.gs0", 6, 1);
    window->commands().openFileLater(path);
    EXPECT_EQ(window->text(ControlId::Text1), "") << "not while the window is being set up";
    window->runEvents();
    EXPECT_EQ(window->commands().currentFile(), path);
    EXPECT_EQ(window->text(ControlId::Text1), "6");
    EXPECT_EQ(window->text(ControlId::Text2), "1");
}

TEST_F(WindowBehaviours, ADroppedFileIsLoadedOnceTheDropIsOverWhateverItsName) {
    const std::string path = makeFile("caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x98\x80.gs0", 12, 4);
    window->drop(path);
    EXPECT_EQ(window->text(ControlId::Text1), "") << "not inside the drop";
    EXPECT_TRUE(
        window->runEventsUntil([&] { return window->commands().currentFile() == path; }, 5s));
    EXPECT_EQ(window->text(ControlId::Text1), "12");
    EXPECT_EQ(window->text(ControlId::Text2), "4");

    window->type(ControlId::Text2, "5");
    window->click(ControlId::Command1);
    EXPECT_EQ(lastMessage(), "Saved!");
    EXPECT_EQ(readFile(path), saveStateBytes(12, 5));
}

TEST_F(WindowBehaviours, TheCurrentFileIsTheTipOverTheFrameAndBothBoxes) {
    constexpr ControlId kTipped[] = {ControlId::Frame1, ControlId::Text1, ControlId::Text2};
    for (ControlId id : kTipped)
        EXPECT_EQ(window->tip(id), "") << "no file, no tip over " << nameOf(id);
    // The name exactly, nothing in it read as markup or an access key.
    const char* names[] = {
        "a & b %s \xc3\xa9.gs0",
#ifndef _WIN32 // no name on Windows holds < or >
        "<b>slot<i>  1 &amp; 2.gs0",
#endif
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = makeFile(name, 5, 3);
        window->commands().openFile(path);
        for (ControlId id : kTipped)
            EXPECT_EQ(window->tip(id), path) << nameOf(id);
    }
}

// The window follows its file on disk, without a word: boxes the user has not changed show what
// another program saved, a file replaced by rename is followed by its name, and a file that is
// gone keeps the boxes, says so in the tip, and is not created by Save!.
TEST_F(WindowBehaviours, TheWindowFollowsItsFile) {
    const std::string path = makeFile("a.gs0", 51, 1);
    window->commands().openFile(path);
    const auto saveElsewhere = [&](std::uint8_t stars, std::uint8_t lives) {
        ASSERT_TRUE(SaveState(path, FieldUpdate{stars, lives}).has_value());
    };
    const auto shows = [&](ControlId id, const std::string& text) {
        return window->runEventsUntil([&] { return window->text(id) == text; },
                                      window->followsWithin());
    };
    saveElsewhere(10, 2);
    EXPECT_TRUE(shows(ControlId::Text1, "10"));
    EXPECT_EQ(window->text(ControlId::Text2), "2");

    window->type(ControlId::Text2, "29");
    saveElsewhere(11, 3);
    EXPECT_TRUE(shows(ControlId::Text1, "11"));
    EXPECT_EQ(window->text(ControlId::Text2), "29") << "the user's text stays";

    // A copy renamed over the file, twice: the name is followed, not the old file.
    for (std::uint8_t stars : {12, 13}) {
        const std::string copy = path + ".new";
        writeFile(copy, saveStateBytes(stars, 4));
        std::filesystem::rename(test::pathFromUtf8(copy), test::pathFromUtf8(path));
        EXPECT_TRUE(shows(ControlId::Text1, std::to_string(stars)));
    }

    std::filesystem::remove(test::pathFromUtf8(path));
    const std::string gone = EditorCommands::kFileGone;
    EXPECT_TRUE(
        window->runEventsUntil([&] { return window->tip(ControlId::Text1) == path + "\n" + gone; },
                               window->followsWithin()))
        << window->tip(ControlId::Text1);
    EXPECT_EQ(window->text(ControlId::Text1), "13");
    EXPECT_EQ(lastMessage(), "");
    window->click(ControlId::Command1);
    EXPECT_EQ(lastMessage().rfind("Cannot open \"" + path + "\": ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(test::pathFromUtf8(path)));

    writeFile(path, saveStateBytes(14, 5));
    EXPECT_TRUE(shows(ControlId::Text1, "14"));
    EXPECT_EQ(window->tip(ControlId::Text1), path);
    EXPECT_EQ(window->text(ControlId::Text2), "29");
    window->click(ControlId::Command1);
    EXPECT_EQ(lastMessage(), "Saved!");
    EXPECT_EQ(readFile(path), saveStateBytes(14, 29));
}

// The name is followed whatever happens to the folders on the way: its folder removed and made
// again, or it or a folder further up renamed away and another made in its place (a watch set on
// the old folder sees none of these). The tip says what is true of the name meanwhile; a file
// cut to 0 bytes is said to be no save state.
TEST_F(WindowBehaviours, TheNameIsFollowedThroughItsFolders) {
    const std::string gone = EditorCommands::kFileGone;
    const std::string tooShort = EditorCommands::kFileTooShort;
    const auto tipSays = [&](const std::string& note) {
        return window->runEventsUntil(
            [&] { return window->tip(ControlId::Text1).ends_with("\n" + note); },
            window->followsThroughFoldersWithin());
    };
    const auto shows = [&](std::uint8_t stars) {
        return window->runEventsUntil(
            [&] { return window->text(ControlId::Text1) == std::to_string(stars); },
            window->followsThroughFoldersWithin());
    };
    enum class Then { Removed, Renamed, RenamedFurtherUp };
    struct Case {
        Then then;
        const char* what;
    };
    const Case cases[] = {{Then::Removed, "removed"},
                          {Then::Renamed, "renamed"},
                          {Then::RenamedFurtherUp, "a folder further up renamed"}};
    std::uint8_t stars = 20;
    std::string path;
    for (const Case& c : cases) {
        if (c.then == Then::RenamedFurtherUp && !window->foldersAboveCanBeRenamed())
            continue;
        SCOPED_TRACE(c.what);
        // Each case in a folder of its own, whose folder sees no other change either.
        const std::string n = std::to_string(static_cast<int>(c.then));
        const std::filesystem::path above = dir.path() / ("quiet" + n);
        const std::filesystem::path folder = above / "d";
        path = test::utf8Path(folder / "f.gs0");
        std::filesystem::create_directories(folder);
        writeFile(path, saveStateBytes(stars, 1));
        window->commands().openFile(path);
        EXPECT_EQ(window->text(ControlId::Text1), std::to_string(stars));
        if (c.then == Then::Removed)
            std::filesystem::remove_all(folder);
        else if (c.then == Then::Renamed)
            std::filesystem::rename(folder, above / "d2");
        else
            std::filesystem::rename(above, dir.path() / ("moved" + n));
        EXPECT_TRUE(tipSays(gone)) << window->tip(ControlId::Text1);
        std::filesystem::create_directories(folder);
        writeFile(path, saveStateBytes(++stars, 1));
        EXPECT_TRUE(shows(stars));
        EXPECT_FALSE(tipSays(gone));
        // And followed on from there.
        ASSERT_TRUE(SaveState(path, FieldUpdate{++stars, 1}).has_value());
        EXPECT_TRUE(shows(stars));
    }
    std::filesystem::resize_file(test::pathFromUtf8(path), 0);
    EXPECT_TRUE(tipSays(tooShort)) << window->tip(ControlId::Text1);
    EXPECT_EQ(window->text(ControlId::Text1), "0");
}

// A long name's tip is broken into lines that fit the screen, and nothing of it is lost.
TEST_F(WindowBehaviours, ALongNamesTipIsOnLinesThatFit) {
    const auto longName = window->longName();
    std::filesystem::path deep = dir.path();
    for (int i = 0; i < longName.folders; ++i)
        deep /= std::string(longName.folderLength, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    const std::string path = test::utf8Path(deep / (std::string(40, 'f') + ".gs0"));
    ASSERT_GE(path.size(), longName.atLeast);
    writeFile(path, saveStateBytes(5, 3));
    window->commands().openFile(path);
    const std::string tip = window->tip(ControlId::Text1);
    std::string joined;
    std::size_t lines = 0;
    for (std::size_t start = 0; start <= tip.size(); ++lines) {
        std::size_t end = tip.find('\n', start);
        if (end == std::string::npos)
            end = tip.size();
        EXPECT_LE(end - start, kLongestLine) << tip.substr(start, end - start);
        joined += tip.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_GT(lines, 1u);
    EXPECT_EQ(joined, path);
}

// The question before writing into a file that is no save state: Yes and No, No the default
// that Enter answers; any other way of dismissing the box answers No too.
TEST_F(WindowBehaviours, TheQuestionBeforeWritingAnswersNoUnlessTheUserSaysYes) {
    using Answer = test::WindowDriver::Answer;
    for (const auto& [how, what] : window->waysToAnswer()) {
        SCOPED_TRACE(what);
        const auto asked = window->askInTheSystemsBox("Write them all the same?", how);
        EXPECT_TRUE(asked.shown);
        EXPECT_TRUE(asked.yesAndNo);
        EXPECT_TRUE(asked.noIsDefault);
        EXPECT_EQ(asked.answer, how == Answer::Yes);
    }
}

// A save waiting for another program's lock keeps the window answering, the wait shown in a box
// that says what is waited for. Cancel ends the wait and writes nothing; a released lock lets the
// save finish; closing the window, each way the user can, ends the wait, then the program: a
// second Save! or a Load meanwhile does nothing.
TEST_F(WindowBehaviours, ASaveWaitingForALockNeverFreezesTheWindow) {
    enum class Then { Cancel, Release, Close };
    struct Case {
        Then then;
        std::string what;
        std::size_t way;    // of closing
        std::uint8_t lives; // in the file afterwards
        std::string message;
        int ended;
    };
    std::vector<Case> cases = {
        {Then::Cancel, "Cancel", 0, 1, "", 0},
        {Then::Release, "released", 0, 9, "Saved!", 0},
    };
    const std::vector<std::string> ways = window->waysToClose();
    for (std::size_t way = 0; way < ways.size(); ++way)
        cases.push_back({Then::Close, ways[way], way, 1, "", 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->start();
        const std::string path = makeFile("a.gs0", 51, 1);
        window->commands().openFile(path);
        window->type(ControlId::Text2, "9");
        std::optional<ByteFile> holder = lockedElsewhere(path);
        ASSERT_TRUE(holder);
        auto answering = window->checkAnswering();
        std::optional<std::string> shownText;
        const bool finished = window->clickWhileWaiting(ControlId::Command1, [&] {
            const std::optional<std::string> text = window->waitingText();
            if (!text)
                return false;
            if (!shownText) {
                shownText = text;
                window->lookWhileWaiting();
                answering->ask();
            }
            if (!answering->settled())
                return false;
            if (c.then == Then::Cancel) {
                window->cancelWaiting();
            } else if (c.then == Then::Release) {
                holder.reset();
            } else {
                window->click(ControlId::Command1); // no second save meanwhile
                window->choose(MenuItemId::MenuFileLoad);
                window->closeWhileWaiting(c.way);
            }
            return true;
        });
        EXPECT_TRUE(finished);
        EXPECT_TRUE(answering->answered());
        answering.reset();
        EXPECT_EQ(shownText, "Waiting for \"" + path + "\" to be released.");
        window->lookAfterWaiting();
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(window->end.ended, c.ended);
        window->end.ended = 0;
        EXPECT_EQ(window->dialog.shown, 0);
        holder.reset();
        EXPECT_EQ(readFile(path), saveStateBytes(51, c.lives));
    }
}

// Work that need not wait runs at once on the window's thread, with no thread made for it.
// Work that must wait is stopped where it says so, before it holds the lock, and runs once more
// from the start on a thread of its own: it is done once, even when the lock comes free just as
// the wait begins.
TEST_F(WindowBehaviours, WorkRunsOnTheWindowsThreadUnlessItMustWaitAndIsDoneOnce) {
    struct Case {
        const char* what;
        bool locked;
        bool onTheWindowsThread;
    };
    const Case cases[] = {
        {"a file no one holds", false, true},
        {"a lock let go as the wait begins", true, false},
    };
    const auto waits = window->makeWaitRunner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("a.gs0");
        writeFile(path, saveStateBytes(51, 1));
        std::optional<ByteFile> holder;
        if (c.locked) {
            holder = lockedElsewhere(path);
            ASSERT_TRUE(holder);
        }
        int saved = 0;
        int runs = 0;
        std::thread::id savedOn;
        waits->run("\"a.gs0\"", [&](std::stop_token stop, std::function<void()> waiting) {
            ++runs;
            SaveOptions options;
            options.waiting.stop = stop;
            options.waiting.started = [&holder, &waiting] {
                holder.reset();
                waiting();
            };
            if (SaveState(path, FieldUpdate{std::nullopt, 9}, options)) {
                ++saved;
                savedOn = std::this_thread::get_id();
            }
        });
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(runs, c.onTheWindowsThread ? 1 : 2);
        EXPECT_EQ(savedOn == std::this_thread::get_id(), c.onTheWindowsThread);
        EXPECT_EQ(readFile(path), saveStateBytes(51, 9));
        EXPECT_FALSE(window->waitingText()) << "no waiting box is left behind";
    }
}

} // namespace
} // namespace quenmoor
