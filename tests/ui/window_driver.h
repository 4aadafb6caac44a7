#pragma once

// What the behaviours both windows share (window_behaviours_test.cpp) do to a window: each
// window's test program gives a driver of its own (makeWindowDriver), which makes its window with
// fake prompts, reaches its controls by the description's ControlId, types, clicks, presses keys,
// drops files and runs the window's events as the program's loop would.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_commands.h"
#include "editor/window_layout.h"
#include "tests/editor/fake_prompts.h"

namespace quenmoor::test {

enum class Key { Tab, ShiftTab, Enter, KeypadEnter, Escape };

// The selected part of a box's text, in characters: the caret alone where start == end.
struct Selection {
    std::size_t start, end;
    friend bool operator==(const Selection&, const Selection&) = default;
    friend void PrintTo(const Selection& selection, std::ostream* out) {
        *out << selection.start << " to " << selection.end;
    }
};

// Whether the window goes on answering while a save waits, found out in the window's own way
// (a timer that keeps firing, another thread's message that gets its answer).
class AnswerCheck {
  public:
    virtual ~AnswerCheck() = default;
    // The wait has begun: ask the window now.
    virtual void ask() = 0;
    // Whether the question has been answered or given up on.
    [[nodiscard]] virtual bool settled() = 0;
    [[nodiscard]] virtual bool answered() = 0;
};

class WindowDriver {
  public:
    virtual ~WindowDriver() = default;

    // (Re)makes the window with the fakes below, shows it and runs its first events.
    virtual void start() = 0;

    // The window as it comes up: its caption, its DPI, its client area below the menu bar in
    // pixels, and whether the user can change its size.
    [[nodiscard]] virtual std::string caption() = 0;
    [[nodiscard]] virtual int dpi() = 0;
    struct Size {
        int width, height;
        friend bool operator==(const Size&, const Size&) = default;
        friend void PrintTo(const Size& size, std::ostream* out) {
            *out << size.width << 'x' << size.height;
        }
    };
    [[nodiscard]] virtual Size clientSize() = 0;
    [[nodiscard]] virtual bool resizable() = 0;
    // The menu bar as shown: each menu's caption, and the first menu's items, each with its
    // caption, the item of the description it runs, and whether it is a plain item (no
    // separator, picture, check mark, submenu or shortcut, and enabled).
    struct MenuItemShown {
        std::string caption;
        std::optional<MenuItemId> id;
        bool plain;
    };
    struct MenuShown {
        std::vector<std::string> menus;
        std::vector<MenuItemShown> items;
    };
    [[nodiscard]] virtual MenuShown menu() = 0;
    [[nodiscard]] virtual EditorCommands& commands() = 0;

    // A control's text (a box's value, a button's caption), in UTF-8.
    [[nodiscard]] virtual std::string text(ControlId id) = 0;
    // Replaces a box's text as the user's typing would.
    virtual void type(ControlId id, const std::string& text) = 0;
    // Pastes over a box's selection, as Ctrl+V would.
    virtual void paste(ControlId id, const std::string& text) = 0;
    // The most characters a box takes.
    [[nodiscard]] virtual std::size_t longestText(ControlId id) = 0;
    [[nodiscard]] virtual Selection selection(ControlId id) = 0;
    virtual void click(ControlId button) = 0;
    virtual void choose(MenuItemId item) = 0;
    // Gives a control the focus; false if it does not get it.
    [[nodiscard]] virtual bool focus(ControlId id) = 0;
    // Whether `id` has the focus, once the window's events have run.
    [[nodiscard]] virtual bool hasFocus(ControlId id) = 0;
    // One key press, to the control with the focus.
    virtual void press(Key key) = 0;
    // The window loses the focus to another and gets it back, as around a message box.
    virtual void reactivate() = 0;
    [[nodiscard]] virtual bool isDefaultButton(ControlId id) = 0;
    [[nodiscard]] virtual bool takesFocus(ControlId id) = 0;
    [[nodiscard]] virtual bool isShown() = 0;
    // Closes the window as the user would: true when that ends the program.
    [[nodiscard]] virtual bool close() = 0;
    // A file dropped on the window, as the system hands it over; its load waits for the events.
    virtual void drop(const std::string& path) = 0;
    // The tip over a control, as plain text ("" when none).
    [[nodiscard]] virtual std::string tip(ControlId id) = 0;

    // Runs the window's events waiting now; then, while `done` does not hold, waits for more
    // until `limit`.
    virtual void runEvents() = 0;
    [[nodiscard]] virtual bool runEventsUntil(const std::function<bool()>& done,
                                              std::chrono::milliseconds limit) = 0;

    // How soon a change of the file shows in the window: once another program saved it; once it
    // is made again after its folder went.
    [[nodiscard]] virtual std::chrono::milliseconds followsWithin() const = 0;
    [[nodiscard]] virtual std::chrono::milliseconds followsThroughFoldersWithin() const = 0;
    // Whether a folder above the file's folder can be renamed while the window follows it
    // (Windows refuses to rename a folder above one that is open, as the watched folder is).
    [[nodiscard]] virtual bool foldersAboveCanBeRenamed() const = 0;
    // A long name the system takes: `folders` folders of `folderLength` characters each, the
    // whole at least `atLeast` characters long.
    struct LongName {
        int folders;
        std::size_t folderLength;
        std::size_t atLeast;
    };
    [[nodiscard]] virtual LongName longName() const = 0;

    // Clicks `button` and, while the command it runs waits (its events go on), calls `during`
    // until it returns true; returns once the command is over. False if `during` never did.
    [[nodiscard]] virtual bool clickWhileWaiting(ControlId button,
                                                 const std::function<bool()>& during) = 0;
    // The waiting box's text, while one is shown.
    [[nodiscard]] virtual std::optional<std::string> waitingText() = 0;
    virtual void cancelWaiting() = 0;
    [[nodiscard]] virtual std::unique_ptr<AnswerCheck> checkAnswering() = 0;
    // Each way the user can close the window while a command waits; `closeWhileWaiting(i)` does
    // the i-th, from inside the wait.
    [[nodiscard]] virtual std::vector<std::string> waysToClose() const = 0;
    virtual void closeWhileWaiting(std::size_t way) = 0;
    // What else the window shows while it waits, and after, in its own way.
    virtual void lookWhileWaiting() = 0;
    virtual void lookAfterWaiting() = 0;
    // A wait runner of the system's own, as the window runs its commands through, owned by it.
    [[nodiscard]] virtual std::unique_ptr<WaitRunner> makeWaitRunner() = 0;

    // The question before writing into a file that is no save state, asked in the system's own
    // box and answered one way once it shows: what the box offered and what it answered.
    enum class Answer { Enter, Escape, Close, Yes };
    struct Asked {
        bool shown;       // the box came up and was answered
        bool yesAndNo;    // it offered Yes and No
        bool noIsDefault; // No was its default button
        bool answer;      // true for Yes
    };
    [[nodiscard]] virtual Asked askInTheSystemsBox(const std::string& prompt, Answer how) = 0;
    // The ways of answering that box, each named.
    [[nodiscard]] virtual std::vector<std::pair<Answer, std::string>> waysToAnswer() const = 0;

    FakeOpenFileDialog dialog;
    FakeMessageBox messages;
    FakeProgramEnd end;
};

// The driver of this test program's window.
std::unique_ptr<WindowDriver> makeWindowDriver();

} // namespace quenmoor::test
