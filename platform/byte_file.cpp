#include "platform/byte_file.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "platform/byte_file_steps.h"

// What the file layer does the same way on every system; the system calls themselves are in
// byte_file_posix.cpp and byte_file_win32.cpp.

namespace quenmoor {

bool steps::offsetFor(std::uint64_t position, std::size_t count, std::uint64_t& offset) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (position == 0 || position - 1 > kMax || count > kMax - (position - 1))
        return false;
    offset = position - 1;
    return true;
}

namespace {

// Copies the data of `source` into the new file: shared with it where the file system can, else
// part by part, inside the system where it can and through memory where not, holes left out.
steps::Code copyData(ByteFile& source, steps::NewFile& copy) {
    if (steps::share(copy))
        return 0;
    std::vector<std::uint8_t> buffer;
    bool inSystem = true;
    for (std::uint64_t at = 0; at < steps::sourceLength(copy);) {
        auto part = steps::nextData(copy, at);
        if (!part)
            return part.error();
        auto [from, to] = *part;
        if (from >= to)
            break; // only a hole from here on
        if (inSystem) {
            auto done = steps::copyInSystem(copy, from, to);
            if (!done)
                return done.error();
            inSystem = *done;
            from = *done ? to : from;
        }
        while (from < to) {
            buffer.resize(1 << 20);
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(to - from, buffer.size()));
            auto got = source.readAt(from + 1, std::span(buffer).first(want));
            if (!got)
                return static_cast<steps::Code>(got.error().errorNumber);
            if (*got == 0)
                break; // the source ended early
            if (const auto code = steps::write(copy, from, std::span(buffer).first(*got)); code)
                return code;
            from += *got;
        }
        at = to;
    }
    return 0;
}

} // namespace

ByteFile::ByteFile(std::string path, Handle handle, Access access, Identity identity)
    : m_path(std::move(path)), m_handle(handle), m_access(access), m_identity(identity) {}

Expected<void> ByteFile::checkName(const std::string& path) {
    if (path.find('\0') == std::string::npos)
        return {};
    std::string shown;
    for (char c : path)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return Unexpected(Error::forFile(Error::Kind::Open, shown,
                                     "a file name cannot hold a zero byte (shown here as \\0)"));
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
            return Unexpected(
                Error::forFile(Error::Kind::Lock, m_path,
                               "the wait for another program to release it was cancelled"));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(timeout);
            char text[128];
            std::snprintf(text, sizeof text,
                          "another program has kept it locked for %g seconds; try again later",
                          seconds.count());
            return Unexpected(Error::forFile(Error::Kind::Lock, m_path, text));
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

Expected<std::optional<Error>> ByteFile::copyTo(const std::string& target) {
    const auto failed = [&](steps::Code code) {
        return Unexpected(Error::system(Error::Kind::Backup, m_path, code).concerning(target));
    };
    auto copy = steps::start(m_handle, target);
    if (!copy)
        return failed(copy.error());
    if (const auto code = copyData(*this, **copy); code)
        return failed(code);
    if (const auto code = steps::finish(**copy); code)
        return failed(code);
    auto published = steps::publish(std::move(*copy));
    if (!published)
        return failed(published.error());
    if (*published)
        return Error::system(Error::Kind::BackupUnsure, m_path, *published).concerning(target);
    return std::optional<Error>{};
}

} // namespace quenmoor
