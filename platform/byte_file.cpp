#include "platform/byte_file.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

// What the file layer does the same way on every system; the system calls themselves are in
// byte_file_posix.cpp and byte_file_win32.cpp.

namespace quenmoor {

ByteFile::ByteFile(std::string path, Handle handle, Access access, Identity identity)
    : m_path(std::move(path)), m_handle(handle), m_access(access), m_identity(identity) {}

Expected<void> ByteFile::checkName(const std::string& path) {
    if (path.find('\0') == std::string::npos)
        return {};
    std::string shown;
    for (char c : path)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return Unexpected(Error{Error::Kind::Open, shown,
                            "a file name cannot hold a zero byte (shown here as \\0)", 0});
}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_handle(std::exchange(other.m_handle, -1)),
      m_access(other.m_access), m_identity(other.m_identity) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
    if (this != &other) {
        closeQuietly();
        m_path = std::move(other.m_path);
        m_handle = std::exchange(other.m_handle, -1);
        m_access = other.m_access;
        m_identity = other.m_identity;
    }
    return *this;
}

ByteFile::~ByteFile() {
    closeQuietly();
}

Expected<void> ByteFile::lock(std::chrono::milliseconds timeout, const LockWait& wait) {
    // Waiting is done by asking again, with pauses that grow to 20 ms, which keeps the wait
    // bounded without timers or signals and works the same from any thread.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::microseconds(200);
    bool told = false;
    for (;;) {
        auto taken = tryLock();
        if (!taken)
            return Unexpected(taken.error());
        if (*taken)
            return {};
        // A stop asked for by the notice itself counts at once: the lock is not tried again.
        if (!wait.stop.stop_requested() && wait.waiting && !told) {
            told = true;
            wait.waiting();
        }
        if (wait.stop.stop_requested())
            return Unexpected(Error{Error::Kind::Lock, m_path,
                                    "the wait for another program to release it was cancelled", 0});
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(timeout);
            char text[128];
            std::snprintf(text, sizeof text,
                          "another program has kept it locked for %g seconds; try again later",
                          seconds.count());
            return Unexpected(Error{Error::Kind::Lock, m_path, text, 0});
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

} // namespace quenmoor
