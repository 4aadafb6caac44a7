/*
 * Holds the fake Win32 call table that FakeWin32Calls puts in place. Each entry logs a MadeCall
 * holding the access, sharing, flags, byte count and 64-bit offset where the call has them. It
 * then lets the shared FakeCalls state decide whether this use fails. A planned failure returns
 * that call's own failure value, with the code set for GetLastError; otherwise the entry calls the
 * real function. install and restore swap win32Calls() between this table and the real one.
 */
#include "tests/support/fake_win32_calls.h"

namespace quenmoor::test {
namespace {

// The fakes forward through realWin32Calls() because win32Calls() holds kFake while it is
// installed.
const Win32Calls& real() {
    return realWin32Calls();
}

// Joins the two 32-bit halves of the offset; a null OVERLAPPED logs 0. For example, OffsetHigh 1
// and Offset 0x10 give 0x1'0000'0010.
std::uint64_t offsetOf(const OVERLAPPED* where) {
    return where ? (static_cast<std::uint64_t>(where->OffsetHigh) << 32) | where->Offset : 0;
}

// Logs the call and runs the test's step; true when this use is the one to fail (the error
// set for GetLastError).
bool failsNow(MadeCall made) {
    // The code is set only on a planned failure, so a call that goes through leaves the real
    // function's last error untouched.
    const auto code = FakeWin32Calls::failure(made);
    if (code)
        SetLastError(*code);
    return code.has_value();
}

// The entries are positional, so they must keep the order of Win32Calls' members.
constexpr Win32Calls kFake{
    [](const wchar_t* path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
        // The disposition and flags are logged together in one field, as disposition | flags.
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
        // A failure returns FILE_TYPE_UNKNOWN, the value GetFileType itself gives when it fails.
        return failsNow({Call::GetFileType}) ? FILE_TYPE_UNKNOWN : real().getFileType(file);
    },
    [](HANDLE file, BY_HANDLE_FILE_INFORMATION* information) -> BOOL {
        return failsNow({Call::GetFileInformationByHandle})
                   ? FALSE
                   : real().getFileInformationByHandle(file, information);
    },
    [](HANDLE file, DWORD flags, DWORD lengthLow, DWORD lengthHigh, OVERLAPPED* where) -> BOOL {
        // Logs the lock flags, the low half of the length as the count, and the offset from the
        // OVERLAPPED.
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
        // Only FileEndOfFileInfo carries a length to record; every other kind logs 0.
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
        // A failing CloseHandle still closes the real handle. The planned code is saved first and
        // set again, because the real close may change the last error.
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

// Reports the wide-character functions by their W names, as the system exports them.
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

// Points every later file-layer call at the fakes until restore().
void Win32System::install() {
    win32Calls() = kFake;
}

void Win32System::restore() {
    win32Calls() = real();
}

} // namespace quenmoor::test
