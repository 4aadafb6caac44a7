#pragma once

#include <functional>
#include <sys/types.h>
#include <vector>

#include "platform/posix_calls.h"

namespace quenmoor::test {

enum class Call {
    Open,
    Fstat,
    SetLock,
    Pread,
    Pwrite,
    Ftruncate,
    Fsync,
    Close,
    Write,
    Fchmod,
    Rename,
    Unlink,
    OpenAt,
    Lseek,
    CopyFileRange,
    CloneFile,
    Fchown,
    LinkAt,
    RenameAt,
    UnlinkAt,
    Fallocate
};

const char* callName(Call call);

// One call the file layer made, with what matters of its arguments.
struct MadeCall {
    Call call;
    int flags = 0;         // open, openat: the flags
    std::size_t count = 0; // pread, pwrite, copy_file_range: the bytes asked for
    off_t offset = 0;      // pread, pwrite: where; ftruncate, fallocate: the length
};

// While alive, every system call of the file layer is logged, and may be made to fail or be
// preceded by a step of the test's own; every call still goes to the real system unless it
// fails. One at a time.
class FakePosixCalls {
  public:
    FakePosixCalls();
    ~FakePosixCalls();
    FakePosixCalls(const FakePosixCalls&) = delete;
    FakePosixCalls& operator=(const FakePosixCalls&) = delete;

    // Makes the `nth` use (from 1) of `call` fail with `errorNumber` without reaching the
    // system (a failing close still releases the descriptor, as Linux does). Each call adds
    // one failure to those already planned.
    void fail(Call call, int nth, int errorNumber);

    // Runs `step` before each call, with the call and how many of its kind came before.
    void before(std::function<void(Call call, int earlier)> step);

    [[nodiscard]] const std::vector<MadeCall>& calls() const;
    [[nodiscard]] int count(Call call) const;
};

// While alive, makes the `nth` use (from 1) of one system call fail with `errorNumber`.
class FailingCall {
  public:
    FailingCall(Call call, int nth, int errorNumber) : m_call(call) {
        m_fake.fail(call, nth, errorNumber);
    }
    // How many uses of the call were seen, the failing one included.
    [[nodiscard]] int seen() const { return m_fake.count(m_call); }

  private:
    FakePosixCalls m_fake;
    Call m_call;
};

} // namespace quenmoor::test
