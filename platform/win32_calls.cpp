/*
 * Fills a table of function pointers with thin wrappers around the Win32 file calls and hands out
 * a changeable copy of it. Each wrapper passes its arguments through and supplies the parameters
 * this program never varies. win32Calls returns the copy that callers go through, so replacing one
 * entry changes that call everywhere; realWin32Calls returns the constant original, from which
 * entries can be put back.
 */
#include "platform/win32_calls.h"

namespace quenmoor {
namespace {

HANDLE win32CreateFile(const wchar_t* path, DWORD access, DWORD sharing, DWORD disposition,
                       DWORD flags) {
    // No security attributes and no template file.
    return ::CreateFileW(path, access, sharing, nullptr, disposition, flags, nullptr);
}
HANDLE win32ReOpenFile(HANDLE file, DWORD access, DWORD sharing, DWORD flags) {
    return ::ReOpenFile(file, access, sharing, flags);
}
DWORD win32GetFileType(HANDLE file) {
    return ::GetFileType(file);
}
BOOL win32GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    return ::GetFileInformationByHandle(file, information);
}
BOOL win32LockFileEx(HANDLE file, DWORD flags, DWORD lengthLow, DWORD lengthHigh,
                     OVERLAPPED* where) {
    // LockFileEx's reserved parameter must be 0.
    return ::LockFileEx(file, flags, 0, lengthLow, lengthHigh, where);
}
BOOL win32ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, OVERLAPPED* where) {
    return ::ReadFile(file, buffer, count, done, where);
}
BOOL win32WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, OVERLAPPED* where) {
    return ::WriteFile(file, buffer, count, done, where);
}
BOOL win32SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* value,
                                     DWORD size) {
    return ::SetFileInformationByHandle(file, kind, value, size);
}
BOOL win32FlushFileBuffers(HANDLE file) {
    return ::FlushFileBuffers(file);
}
BOOL win32CloseHandle(HANDLE file) {
    return ::CloseHandle(file);
}

// Unlike the calls above, these two take paths rather than handles.
BOOL win32MoveFileEx(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return ::MoveFileExW(from, to, flags);
}
BOOL win32DeleteFile(const wchar_t* path) {
    return ::DeleteFileW(path);
}

// The initializers follow the table's member order; FlushFileBuffers and CloseHandle have the same
// type, so swapping them would still compile.
constexpr Win32Calls kWin32{
    win32CreateFile,       win32ReOpenFile,  win32GetFileType, win32GetFileInformationByHandle,
    win32LockFileEx,       win32ReadFile,    win32WriteFile,   win32SetFileInformationByHandle,
    win32FlushFileBuffers, win32CloseHandle, win32MoveFileEx,  win32DeleteFile};

// Starts as a copy of the real calls, so nothing changes until an entry is replaced.
Win32Calls gCalls = kWin32;

} // namespace

Win32Calls& win32Calls() {
    return gCalls;
}
const Win32Calls& realWin32Calls() {
    return kWin32;
}

} // namespace quenmoor
