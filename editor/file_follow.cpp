/*
 * Schedules the looks at a followed file on one single-shot timer: follow() and each look's answer
 * set the next delay, and changed() brings a look forward to kSettle only while the timer is
 * waiting for the regular look again.
 */
#include "editor/file_follow.h"

namespace quenmoor {

void FileFollow::follow(FileWatch::Changed look) {
    ++m_followed;
    m_look = std::move(look);
    if (m_look) {
        next(FileWatch::kLookAgain, false);
    } else {
        m_lookSoon = false;
        m_startTimer(std::nullopt);
    }
}

void FileFollow::changed() {
    if (m_look && !m_lookSoon)
        next(FileWatch::kSettle, true);
}

void FileFollow::timerFired() {
    if (!m_look)
        return;
    // A look that follows something else meanwhile has set the next step itself.
    const unsigned followed = m_followed;
    // The look is copied because it may call follow(), which replaces m_look while it runs.
    const FileWatch::Changed look = m_look;
    const bool looked = look();
    if (m_followed != followed)
        return;
    if (looked)
        next(FileWatch::kLookAgain, false);
    else
        next(FileWatch::kRetry, true);
}

void FileFollow::next(std::chrono::milliseconds after, bool soon) {
    m_lookSoon = soon;
    m_startTimer(after);
}

} // namespace quenmoor
