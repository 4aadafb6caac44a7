/*
 * Implements FailingCall by swapping the process-wide systemCalls() table for kFailing. Each entry
 * of kFailing first asks failsNow and otherwise forwards to posixSystemCalls(). One global plan
 * holds the call to fail, the use to fail on, the errno to give and the uses seen so far. The
 * constructor resets the plan and installs the table; the destructor puts the real table back. A
 * second FailingCall would overwrite the plan.
 */
#include "tests/core/fake_system_calls.h"

#include <cerrno>

namespace quenmoor::test {
namespace {

// seen counts only uses of `call`, and nth counts from 1.
struct Plan {
    Call call;
    int nth;
    int errorNumber;
    int seen;
};
Plan gPlan{};

// With the plan {Pwrite, 2}, the first pwrite makes seen 1 and passes through, the second makes it
// 2 and fails, and a third makes it 3 and passes; other calls leave seen alone.
bool failsNow(Call call) {
    if (call != gPlan.call)
        return false;
    if (++gPlan.seen != gPlan.nth)
        return false;
    // errno is set before the -1 goes back, so the caller reads the planned error number.
    errno = gPlan.errorNumber;
    return true;
}

const SystemCalls& real() {
    return posixSystemCalls();
}

constexpr SystemCalls kFailing{
    [](const char* p, int f, mode_t m) { return failsNow(Call::Open) ? -1 : real().open(p, f, m); },
    [](int fd, struct stat* s) { return failsNow(Call::Fstat) ? -1 : real().fstat(fd, s); },
    [](int fd, void* b, size_t n, off_t o) -> ssize_t {
        return failsNow(Call::Pread) ? -1 : real().pread(fd, b, n, o);
    },
    [](int fd, const void* b, size_t n, off_t o) -> ssize_t {
        return failsNow(Call::Pwrite) ? -1 : real().pwrite(fd, b, n, o);
    },
    [](int fd, off_t l) { return failsNow(Call::Ftruncate) ? -1 : real().ftruncate(fd, l); },
    [](int fd) { return failsNow(Call::Fsync) ? -1 : real().fsync(fd); },
    // A failing close still releases the descriptor, as Linux does.
    [](int fd) {
        if (failsNow(Call::Close)) {
            real().close(fd);
            // Set after the real close, which may itself change errno.
            errno = gPlan.errorNumber;
            return -1;
        }
        return real().close(fd);
    },
};

} // namespace

const char* callName(Call call) {
    switch (call) {
    case Call::Open:
        return "open";
    case Call::Fstat:
        return "fstat";
    case Call::Pread:
        return "pread";
    case Call::Pwrite:
        return "pwrite";
    case Call::Ftruncate:
        return "ftruncate";
    case Call::Fsync:
        return "fsync";
    case Call::Close:
        return "close";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

FailingCall::FailingCall(Call call, int nth, int errorNumber) {
    gPlan = Plan{call, nth, errorNumber, 0};
    systemCalls() = kFailing;
}

FailingCall::~FailingCall() {
    systemCalls() = posixSystemCalls();
}

// Lets a test check that the planned call was reached, and how often.
int FailingCall::seen() const {
    return gPlan.seen;
}

} // namespace quenmoor::test
