#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quenmoor::test {

// What the fakes of both systems' call tables share: while a FakeCalls lives, every call the file
// layer makes through the table is logged, and may be made to fail or be preceded by a step of
// the test's own; every call still goes to the real system unless it fails. One at a time.
//
// `System` gives the table's calls (`Call`), what is logged of each (`MadeCall`, with a member
// `call`), the code a failure sets (`Code`: an errno, or a GetLastError code), and `install()` and
// `restore()`, which put the fake table in place and the real one back.
template <class System> class FakeCalls {
  public:
    using Call = typename System::Call;
    using MadeCall = typename System::MadeCall;
    using Code = typename System::Code;
    using Step = std::function<void(Call call, int earlier)>;

    FakeCalls() {
        State& state = shared();
        std::lock_guard lock(state.mutex);
        state.plans.clear();
        state.before = nullptr;
        state.calls.clear();
        System::install();
    }
    ~FakeCalls() {
        System::restore();
        State& state = shared();
        std::lock_guard lock(state.mutex);
        state.plans.clear();
        state.before = nullptr;
    }
    FakeCalls(const FakeCalls&) = delete;
    FakeCalls& operator=(const FakeCalls&) = delete;

    // Makes the `nth` use (from 1) of `call` fail with `code` without reaching the system (a
    // failing close still releases what it closes, as both systems do). Each call adds one failure
    // to those already planned.
    void fail(Call call, int nth, Code code) {
        State& state = shared();
        std::lock_guard lock(state.mutex);
        state.plans.push_back(Plan{call, nth, code});
    }

    // Runs `step` before each call, with the call and how many of its kind came before.
    void before(Step step) {
        State& state = shared();
        std::lock_guard lock(state.mutex);
        state.before = std::move(step);
    }

    [[nodiscard]] const std::vector<MadeCall>& calls() const { return shared().calls; }
    [[nodiscard]] int count(Call call) const {
        State& state = shared();
        std::lock_guard lock(state.mutex);
        return static_cast<int>(std::ranges::count(state.calls, call, &MadeCall::call));
    }

    // For the fake table: logs the call, runs the test's step, and then gives the code this use
    // is to fail with, if it is one planned to fail. The plans are read after the step, so a step
    // may plan the failure of the very call it comes before, as another program acting at that
    // moment would make it fail.
    static std::optional<Code> failure(const MadeCall& made) {
        State& state = shared();
        Step before;
        int earlier;
        {
            std::lock_guard lock(state.mutex);
            earlier = static_cast<int>(std::ranges::count(state.calls, made.call, &MadeCall::call));
            state.calls.push_back(made);
            before = state.before;
        }
        if (before)
            before(made.call, earlier); // unlocked: a step may wait for other threads' calls
        std::lock_guard lock(state.mutex);
        for (const Plan& plan : state.plans)
            if (plan.call == made.call && plan.nth == earlier + 1)
                return plan.code;
        return std::nullopt;
    }

  private:
    struct Plan {
        Call call;
        int nth;
        Code code;
    };
    struct State {
        std::mutex mutex; // calls may come from several threads at once
        std::vector<Plan> plans;
        Step before;
        std::vector<MadeCall> calls;
    };
    static State& shared() {
        static State state;
        return state;
    }
};

// While alive, makes the `nth` use (from 1) of one system call fail with `code`.
template <class System> class FailingCallOf {
  public:
    FailingCallOf(typename System::Call call, int nth, typename System::Code code) : m_call(call) {
        m_fake.fail(call, nth, code);
    }
    // How many uses of the call were seen, the failing one included.
    [[nodiscard]] int seen() const { return m_fake.count(m_call); }

  private:
    FakeCalls<System> m_fake;
    typename System::Call m_call;
};

} // namespace quenmoor::test
