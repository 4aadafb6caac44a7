#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32_calls.h"
#include "tests/support/fake_calls.h"

namespace quenmoor::test {

enum class Call {
    CreateFile,
    ReOpenFile,
    GetFileType,
    GetFileInformationByHandle,
    LockFileEx,
    ReadFile,
    WriteFile,
    SetFileInformationByHandle,
    FlushFileBuffers,
    CloseHandle,
    MoveFileEx,
    DeleteFile,
};

const char* callName(Call call);

// One call the file layer made, with what matters of its arguments.
struct MadeCall {
    Call call;
    DWORD access = 0;         // CreateFile, ReOpenFile: the access asked for
    DWORD sharing = 0;        // CreateFile, ReOpenFile: what others may do meanwhile
    DWORD flags = 0;          // CreateFile: disposition | flags; LockFileEx: its flags
    std::size_t count = 0;    // ReadFile, WriteFile, LockFileEx: the bytes asked for
    std::uint64_t offset = 0; // ReadFile, WriteFile, LockFileEx: where; end of file: the length
};

// The Win32 call table, for the fake of tests/support/fake_calls.h.
struct Win32System {
    using Call = test::Call;
    using MadeCall = test::MadeCall;
    using Code = DWORD; // for GetLastError
    static void install();
    static void restore();
};

using FakeWin32Calls = FakeCalls<Win32System>;
using FailingCall = FailingCallOf<Win32System>;

} // namespace quenmoor::test
