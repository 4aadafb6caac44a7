/*
 * Drives FileFollow through scripted calls, checking after each one how many times it ran the
 * given look and which delay it last handed its timer callback, with nullopt meaning stopped. The
 * second test checks that a look which follows a new file from inside itself keeps the new file's
 * timing.
 */
#include "editor/file_follow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quenmoor {
namespace {

using std::chrono::milliseconds;

// A view's timer, and the file's looks, as a script of steps: what the view tells the follow, and
// when the timer is then due (none: stopped).
TEST(FileFollow, SettlesABurstRetriesALookThatFailedAndLooksAgainNowAndThen) {
    enum class Told { Follow, FollowNothing, Changed, TimerFired };
    struct Step {
        const char* what;
        Told told;
        std::optional<bool> lookAnswers; // the look's answer, when the step makes one
        // The delay the timer callback must last have been given after this step, or nullopt when
        // the timer was stopped.
        std::optional<milliseconds> timer;
    };
    const Step steps[] = {
        {"a file followed: looked at now and then", Told::Follow, {}, FileWatch::kLookAgain},
        {"looked at with no change told", Told::TimerFired, true, FileWatch::kLookAgain},
        {"a change: looked at shortly", Told::Changed, {}, FileWatch::kSettle},
        {"more of the burst: not put off", Told::Changed, {}, FileWatch::kSettle},
        {"could not be looked at", Told::TimerFired, false, FileWatch::kRetry},
        {"a change meanwhile brings it no sooner", Told::Changed, {}, FileWatch::kRetry},
        {"still held", Told::TimerFired, false, FileWatch::kRetry},
        {"looked at", Told::TimerFired, true, FileWatch::kLookAgain},
        {"another file", Told::Follow, {}, FileWatch::kLookAgain},
        {"nothing followed", Told::FollowNothing, {}, std::nullopt},
        {"a late change looks at nothing", Told::Changed, {}, std::nullopt},
        {"a late timer looks at nothing", Told::TimerFired, {}, std::nullopt},
    };
    // The callback overwrites this, so a step that asks for no new delay leaves the previous value
    // to be checked again.
    std::optional<milliseconds> timer;
    FileFollow follow([&timer](std::optional<milliseconds> after) { timer = after; });
    std::optional<bool> answer;
    int looks = 0;
    // Counted so that each step can check it looked exactly once or not at all; with no answer set
    // it returns true.
    const auto look = [&] {
        ++looks;
        return answer.value_or(true);
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Set before the call, so a look made during this step returns this step's answer.
        answer = step.lookAnswers;
        const int looksBefore = looks;
        switch (step.told) {
        case Told::Follow:
            follow.follow(look);
            break;
        case Told::FollowNothing:
            follow.follow({});
            break;
        case Told::Changed:
            follow.changed();
            break;
        case Told::TimerFired:
            follow.timerFired();
            break;
        }
        // The optional's presence, not its value, decides: an answer of false still expects one
        // look.
        EXPECT_EQ(looks - looksBefore, step.lookAnswers ? 1 : 0);
        EXPECT_EQ(timer, step.timer);
    }
}

// A look that opens another file (which follows it anew) leaves the new file's timing alone.
TEST(FileFollow, ALookThatFollowsAnotherFileKeepsItsTiming) {
    std::vector<std::optional<milliseconds>> starts;
    FileFollow follow([&starts](std::optional<milliseconds> after) { starts.push_back(after); });
    bool followedAnew = false;
    follow.follow([&] {
        // Following anew from inside the look starts the new file's kLookAgain timing, and the
        // false the outer look then returns must bring no kRetry after it.
        follow.follow([] { return true; });
        followedAnew = true;
        return false;
    });
    follow.changed();
    follow.timerFired();
    ASSERT_TRUE(followedAnew);
    const std::vector<std::optional<milliseconds>> expected = {
        FileWatch::kLookAgain, FileWatch::kSettle, FileWatch::kLookAgain};
    EXPECT_EQ(starts, expected);
}

} // namespace
} // namespace quenmoor
