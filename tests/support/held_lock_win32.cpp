/*
 * Opens the existing file for reading while letting others read and write it. It then locks the
 * single byte at kLockedByte, shared or exclusive, failing at once rather than waiting if it is
 * taken. Closing the handle in release() drops the lock.
 */
#include "tests/support/held_lock.h"

#include <stdexcept>
#include <utility>
#include <windows.h>

#include "platform/wide_text.h"

namespace quenmoor::test {

HeldLock::HeldLock(const std::string& path, bool exclusive) {
    const HANDLE handle =
        CreateFileW(toUtf16(path).value().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    // The 64-bit lock offset is split into the two 32-bit halves that OVERLAPPED holds.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(kLockedByte);
    where.OffsetHigh = static_cast<DWORD>(kLockedByte >> 32);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (handle == INVALID_HANDLE_VALUE || !LockFileEx(handle, flags, 0, 1, 0, &where))
        throw std::runtime_error("cannot lock " + path);
    m_handle = reinterpret_cast<std::intptr_t>(handle);
}

void HeldLock::release() {
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(std::exchange(m_handle, -1)));
}

} // namespace quenmoor::test
