#include "tests/support/fake_win32_calls.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace quenmoor::test {
namespace {

struct Plan {
    Call call;
    int nth;
    DWORD errorCode;
};

std::optional<Plan> gPlan;
std::function<void(Call, int)> gBefore;
std::vector<MadeCall> gCalls;
std::mutex gMutex; // calls may come from several threads at once

const Win32Calls& real() {
    return realWin32Calls();
}

std::uint64_t offsetOf(const OVERLAPPED* where) {
    return where ? (static_cast<std::uint64_t>(where->OffsetHigh) << 32) | where->Offset : 0;
}

// Logs the call and runs the test's step; true when this use is the one to fail (the error
// set for GetLastError). The plan is read after the step, so a step may plan the failure of the
// call it comes before.
bool failsNow(MadeCall made) {
    std::function<void(Call, int)> before;
    long earlier;
    {
        std::lock_guard lock(gMutex);
        earlier = std::ranges::count(gCalls, made.call, &MadeCall::call);
        gCalls.push_back(made);
        before = gBefore;
    }
    if (before)
        before(made.call, static_cast<int>(earlier)); // unlocked: a step may wait for others
    std::lock_guard lock(gMutex);
    const bool fails = gPlan && gPlan->call == made.call && earlier + 1 == gPlan->nth;
    if (fails)
        SetLastError(gPlan->errorCode);
    return fails;
}

constexpr Win32Calls kFake{
    [](const wchar_t* path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
        return failsNow({Call::CreateFile, access, sharing, disposition | flags})
                   ? INVALID_HANDLE_VALUE
                   : real().createFile(path, access, sharing, disposition, flags);
    },
    [](HANDLE file, DWORD access, DWORD sharing, DWORD flags) {
        return failsNow({Call::ReOpenFile, access, sharing, flags})
                   ? INVALID_HANDLE_VALUE
                   : real().reOpenFile(file, access, sharing, flags);
    },
    [](HANDLE file) -> DWORD {
        return failsNow({Call::GetFileType}) ? FILE_TYPE_UNKNOWN : real().getFileType(file);
    },
    [](HANDLE file, BY_HANDLE_FILE_INFORMATION* information) -> BOOL {
        return failsNow({Call::GetFileInformationByHandle})
                   ? FALSE
                   : real().getFileInformationByHandle(file, information);
    },
    [](HANDLE file, DWORD flags, DWORD lengthLow, DWORD lengthHigh, OVERLAPPED* where) -> BOOL {
        return failsNow({Call::LockFileEx, 0, 0, flags, lengthLow, offsetOf(where)})
                   ? FALSE
                   : real().lockFileEx(file, flags, lengthLow, lengthHigh, where);
    },
    [](HANDLE file, void* buffer, DWORD count, DWORD* done, OVERLAPPED* where) -> BOOL {
        return failsNow({Call::ReadFile, 0, 0, 0, count, offsetOf(where)})
                   ? FALSE
                   : real().readFile(file, buffer, count, done, where);
    },
    [](HANDLE file, const void* buffer, DWORD count, DWORD* done, OVERLAPPED* where) -> BOOL {
        return failsNow({Call::WriteFile, 0, 0, 0, count, offsetOf(where)})
                   ? FALSE
                   : real().writeFile(file, buffer, count, done, where);
    },
    [](HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* value, DWORD size) -> BOOL {
        std::uint64_t length = 0;
        if (kind == FileEndOfFileInfo)
            length = static_cast<std::uint64_t>(
                static_cast<FILE_END_OF_FILE_INFO*>(value)->EndOfFile.QuadPart);
        return failsNow({Call::SetFileInformationByHandle, 0, 0, 0, 0, length})
                   ? FALSE
                   : real().setFileInformationByHandle(file, kind, value, size);
    },
    [](HANDLE file) -> BOOL {
        return failsNow({Call::FlushFileBuffers}) ? FALSE : real().flushFileBuffers(file);
    },
    [](HANDLE file) -> BOOL {
        if (failsNow({Call::CloseHandle})) {
            const DWORD error = GetLastError();
            real().closeHandle(file);
            SetLastError(error);
            return FALSE;
        }
        return real().closeHandle(file);
    },
    [](const wchar_t* from, const wchar_t* to, DWORD flags) -> BOOL {
        return failsNow({Call::MoveFileEx, 0, 0, flags}) ? FALSE
                                                         : real().moveFileEx(from, to, flags);
    },
    [](const wchar_t* path) -> BOOL {
        return failsNow({Call::DeleteFile}) ? FALSE : real().deleteFile(path);
    },
};

} // namespace

const char* callName(Call call) {
    switch (call) {
    case Call::CreateFile:
        return "CreateFileW";
    case Call::ReOpenFile:
        return "ReOpenFile";
    case Call::GetFileType:
        return "GetFileType";
    case Call::GetFileInformationByHandle:
        return "GetFileInformationByHandle";
    case Call::LockFileEx:
        return "LockFileEx";
    case Call::ReadFile:
        return "ReadFile";
    case Call::WriteFile:
        return "WriteFile";
    case Call::SetFileInformationByHandle:
        return "SetFileInformationByHandle";
    case Call::FlushFileBuffers:
        return "FlushFileBuffers";
    case Call::CloseHandle:
        return "CloseHandle";
    case Call::MoveFileEx:
        return "MoveFileExW";
    case Call::DeleteFile:
        return "DeleteFileW";
    }
    return "?";
}

FakeWin32Calls::FakeWin32Calls() {
    gPlan.reset();
    gBefore = nullptr;
    gCalls.clear();
    win32Calls() = kFake;
}

FakeWin32Calls::~FakeWin32Calls() {
    win32Calls() = real();
    gPlan.reset();
    gBefore = nullptr;
}

void FakeWin32Calls::fail(Call call, int nth, DWORD errorCode) {
    gPlan = Plan{call, nth, errorCode};
}

void FakeWin32Calls::before(std::function<void(Call, int)> step) {
    gBefore = std::move(step);
}

const std::vector<MadeCall>& FakeWin32Calls::calls() const {
    return gCalls;
}

int FakeWin32Calls::count(Call call) const {
    std::lock_guard lock(gMutex);
    return static_cast<int>(std::ranges::count(gCalls, call, &MadeCall::call));
}

} // namespace quenmoor::test
