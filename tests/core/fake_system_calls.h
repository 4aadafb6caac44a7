#pragma once

#include "platform/system_calls.h"

namespace quenmoor::test {

enum class Call { Open, Fstat, Pread, Pwrite, Ftruncate, Fsync, Close };

const char* callName(Call call);

// While alive, makes the `nth` use (from 1) of one system call fail with `errorNumber`;
// every other call goes to the real system. Counts every call it sees.
class FailingCall {
  public:
    FailingCall(Call call, int nth, int errorNumber);
    ~FailingCall();
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;

    [[nodiscard]] int seen() const;
};

} // namespace quenmoor::test
