#pragma once

#include <cstddef>
#include <sys/types.h>

#include "platform/posix_calls.h"
#include "tests/support/fake_calls.h"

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
    Fchmod,
    OpenAt,
    Lseek,
    CopyFileRange,
    CloneFile,
    Fchown,
    LinkAt,
    RenameAt,
    UnlinkAt,
    Fallocate,
    Stat
};

const char* callName(Call call);

// One call the file layer made, with what matters of its arguments.
struct MadeCall {
    Call call;
    int flags = 0;         // open, openat: the flags
    std::size_t count = 0; // pread, pwrite, copy_file_range: the bytes asked for
    off_t offset = 0;      // pread, pwrite: where; ftruncate, fallocate: the length
};

// The POSIX call table, for the fake of tests/support/fake_calls.h.
struct PosixSystem {
    using Call = test::Call;
    using MadeCall = test::MadeCall;
    using Code = int; // an errno
    static void install();
    static void restore();
};

using FakePosixCalls = FakeCalls<PosixSystem>;
using FailingCall = FailingCallOf<PosixSystem>;

} // namespace quenmoor::test
