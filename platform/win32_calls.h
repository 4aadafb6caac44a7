#pragma once

#include <windows.h>

namespace quenmoor {

// Every system call the Windows file layer makes goes through this table, so a test can make any
// single call fail with a chosen error code (set for GetLastError) and see what the caller does
// with it.
struct Win32Calls {
    HANDLE(*createFile)
    (const wchar_t* path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags);
    HANDLE (*reOpenFile)(HANDLE file, DWORD access, DWORD sharing, DWORD flags);
    DWORD (*getFileType)(HANDLE file);
    BOOL (*getFileInformationByHandle)(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
    BOOL(*lockFileEx)
    (HANDLE file, DWORD flags, DWORD lengthLow, DWORD lengthHigh, OVERLAPPED* where);
    BOOL (*readFile)(HANDLE file, void* buffer, DWORD count, DWORD* done, OVERLAPPED* where);
    BOOL (*writeFile)(HANDLE file, const void* buffer, DWORD count, DWORD* done, OVERLAPPED* where);
    BOOL(*setFileInformationByHandle)
    (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* value, DWORD size);
    BOOL (*flushFileBuffers)(HANDLE file);
    BOOL (*closeHandle)(HANDLE file);
    BOOL (*moveFileEx)(const wchar_t* from, const wchar_t* to, DWORD flags);
    BOOL (*deleteFile)(const wchar_t* path);
};

// The table in use; starts as the real Win32 calls.
Win32Calls& win32Calls();

// The real Win32 calls, for restoring the table after a test.
const Win32Calls& realWin32Calls();

} // namespace quenmoor
