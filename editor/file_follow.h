#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "editor/prompts.h"

namespace quenmoor {

// When a view looks at its file again, the same in every view (FileWatch's times): a burst of
// changes is looked at once, kSettle after the first; a look that could not be made is made again
// kRetry later, a change told meanwhile bringing it no sooner; and with no change told, the file
// is looked at kLookAgain after the last look. The view lends it one single-shot timer, tells it
// when that fires and when a watch reports that something changed, and decides nothing itself.
class FileFollow {
  public:
    // Starts the view's timer to fire once after the time given, in place of any earlier start;
    // no time stops it.
    using StartTimer = std::function<void(std::optional<std::chrono::milliseconds> after)>;

    explicit FileFollow(StartTimer startTimer) : m_startTimer(std::move(startTimer)) {}

    // From now on follows a file through `look` (which answers as FileWatch::Changed does);
    // none follows nothing.
    void follow(FileWatch::Changed look);
    // A watch told that the file, or a folder on the way to it, may have changed.
    void changed();
    // The timer fired: the file is looked at.
    void timerFired();

  private:
    void next(std::chrono::milliseconds after, bool soon);

    StartTimer m_startTimer;
    FileWatch::Changed m_look;
    bool m_lookSoon = false; // the timer runs for a settle or a retry, not for the look again
    unsigned m_followed = 0; // how many times follow() was called
};

} // namespace quenmoor
