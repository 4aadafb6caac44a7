#pragma once

// The system calls the failure tests of every system make fail (failing_calls_test.cpp): each
// system's own table (failing_calls_posix.cpp, failing_calls_win32.cpp) says which of its calls a
// load, a save and a backup make, and what the failure of each is reported as.
#include <string>
#include <vector>

#include "platform/error.h"

#ifdef _WIN32
#include "tests/support/fake_win32_calls.h"
#else
#include "tests/support/fake_posix_calls.h"
#endif

namespace quenmoor::test {

#ifdef _WIN32
using FakeSystemCalls = FakeWin32Calls;
#else
using FakeSystemCalls = FakePosixCalls;
#endif
using SystemCode = FakeSystemCalls::Code;

// The `nth` use (from 1) of `call` fails, and is reported as `kind`.
struct Injected {
    Call call;
    int nth;
    Error::Kind kind;
};

// The `nth` use (from 1) of `call`.
struct CallUse {
    Call call;
    int nth;
};

struct SystemCalls {
    // Codes of failures as the system gives them.
    SystemCode ioError;      // the device failed
    SystemCode notPermitted; // the user may not
    SystemCode diskFull;
    // Every call a save makes, a load makes, and a backup adds to a save.
    std::vector<Injected> save;
    std::vector<Injected> load;
    std::vector<Injected> backup;
    Call flush;        // forces the written bytes to disk
    CallUse saveClose; // the save's own close, which gives up the file and its lock
    // The open by name that takes a save back after its close failed.
    CallUse takeBackOpen;
    // Opening the named file for its data by what names it, where the system can; the codes
    // with which a system that cannot says so; and the open by name that stands in for it.
    CallUse reopen;
    SystemCode reopenUnsupported;
    CallUse openByName;
    // Taking the lock, and the codes with which a file system that keeps no locks answers.
    Call lock;
    std::vector<SystemCode> noLocks;
};

extern const SystemCalls kSystemCalls;

} // namespace quenmoor::test
