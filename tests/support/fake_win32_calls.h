#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win32_calls.h"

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

// While alive, every system call of the file layer is logged, and may be made to fail or be
// preceded by a step of the test's own; every call still goes to the real system unless it
// fails. One at a time.
class FakeWin32Calls {
  public:
    FakeWin32Calls();
    ~FakeWin32Calls();
    FakeWin32Calls(const FakeWin32Calls&) = delete;
    FakeWin32Calls& operator=(const FakeWin32Calls&) = delete;

    // Makes the `nth` use (from 1) of `call` fail with `errorCode` (for GetLastError) without
    // reaching the system (a failing CloseHandle still closes the handle, as Windows does).
    void fail(Call call, int nth, DWORD errorCode);

    // Runs `step` before each call, with the call and how many of its kind came before.
    void before(std::function<void(Call call, int earlier)> step);

    [[nodiscard]] const std::vector<MadeCall>& calls() const;
    [[nodiscard]] int count(Call call) const;
};

// While alive, makes the `nth` use (from 1) of one system call fail with `errorCode`.
class FailingCall {
  public:
    FailingCall(Call call, int nth, DWORD errorCode) : m_call(call) {
        m_fake.fail(call, nth, errorCode);
    }
    // How many uses of the call were seen, the failing one included.
    [[nodiscard]] int seen() const { return m_fake.count(m_call); }

  private:
    FakeWin32Calls m_fake;
    Call m_call;
};

} // namespace quenmoor::test
