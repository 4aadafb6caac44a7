#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace quenmoor {

// The modal open-file dialog. The window holds one and asks it for a file each time it loads.
class OpenFileDialog {
  public:
    virtual ~OpenFileDialog() = default;

    // Filter entries as "Description|pattern", e.g. "Gens Save States|*.gs*".
    virtual void setFilter(std::string filter) = 0;

    // The next showOpen() starts in the folder that holds `file` (none given: where the dialog
    // would start anyway).
    virtual void startIn(const std::string& file) = 0;

    // Shows the dialog and waits until the user closes it. False when the user cancelled; an
    // error when the chosen file's name cannot be passed on exactly.
    [[nodiscard]] virtual Expected<bool> showOpen() = 0;

    // The path chosen at the last showOpen() that returned true, as the system spells it.
    [[nodiscard]] virtual std::string fileName() const = 0;
};

// A modal message with one OK button; returns once the user has dismissed it. The prompt and
// title are shown as plain text: nothing in them (a file name, a typed value) is interpreted.
class MessageBox {
  public:
    enum class Icon { Exclamation, Critical };

    virtual ~MessageBox() = default;
    virtual void show(std::string_view prompt, std::string_view title, Icon icon) = 0;
    // A modal question with the buttons Yes and No, No the default (Enter, Esc and closing the
    // box answer No); true only when the user chose Yes.
    [[nodiscard]] virtual bool ask(std::string_view prompt, std::string_view title) = 0;
};

// Ends the program at once: no further events, no questions asked.
class ProgramEnd {
  public:
    virtual ~ProgramEnd() = default;
    virtual void end() = 0;
};

// Runs work that may wait long for another program (a load or save waiting for a lock) so that the
// window goes on painting and answering meanwhile; returns once the work has ended. Once the work
// says it waits, the wait shows (a busy cursor, a box naming what it waits for, with Cancel).
// Cancel, or cancel(), requests the work's stop; the work is never left running.
class WaitRunner {
  public:
    // The work's stop token, and what it calls (from any thread) once it has to wait.
    using Work = std::function<void(std::stop_token stop, std::function<void()> waiting)>;

    virtual ~WaitRunner() = default;
    // `waitingFor` names what is waited for, e.g. "\"a.gs0\"" in "Waiting for "a.gs0" to be
    // released".
    virtual void run(std::string_view waitingFor, const Work& work) = 0;
    // Requests the stop of the work being run, if any.
    virtual void cancel() = 0;

    // A box that comes up just as the waiting box goes (a save or load done once the lock was let
    // go) takes no button presses for this long after that: a Cancel or Esc meant for the waiting
    // box must not answer it.
    static constexpr std::chrono::milliseconds kInputGuard{750};

  protected:
    // Most work never waits, and runs at once on the window's thread: no thread, no box, no loop
    // of its own. This runs `work` there until it says it must wait, and stops it where it says so
    // (before it holds the lock, so nothing is written yet); false when it had to: the view then
    // runs it again from the start on a thread of its own. Meanwhile `running` points to the
    // work's stop source, for cancel().
    [[nodiscard]] static bool ranWithoutWaiting(const Work& work, std::stop_source*& running) {
        std::stop_source here;
        bool mustWait = false;
        running = &here;
        work(here.get_token(), [&here, &mustWait] {
            mustWait = true;
            here.request_stop();
        });
        running = nullptr;
        return !mustWait;
    }
};

// Tells when a file may have changed on disk: written by another program, replaced by another
// file under its name, or removed. It watches the file's folder too, so that a file replaced by
// rename is followed by its name, and watches by name again each time it calls: a folder removed
// or renamed and made anew is followed too.
class FileWatch {
  public:
    // Returns false when the file could not be looked at yet (another program holds it locked or
    // leased, or the name leads nowhere for now): it is then called again shortly, until true.
    using Changed = std::function<bool()>;

    // How soon after a change the file is looked at (a burst of changes is looked at once), how
    // soon again when it could not be, and how often it is looked at even with no change told: a
    // folder on the way to it renamed, or removed and made anew, is seen by no watch of it. A view
    // leaves these steps to FileFollow (editor/file_follow.h) and only reports changes.
    static constexpr std::chrono::milliseconds kSettle{100};
    static constexpr std::chrono::milliseconds kRetry{250};
    static constexpr std::chrono::milliseconds kLookAgain{1000};

    virtual ~FileWatch() = default;
    // From now on, calls `changed` on the window's thread, soon after `file` may have changed;
    // replaces any earlier watch. An empty name watches nothing.
    virtual void watch(const std::string& file, Changed changed) = 0;
};

} // namespace quenmoor
