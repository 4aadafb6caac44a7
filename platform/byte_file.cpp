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

// Writes all of `bytes` to `handle` from `offset` on, counting in `written` what reached it: 0,
// or the code of the failure. One call takes all the bytes unless a limit cuts it short; the
// rest is then asked for again, and that call gives the reason (EFBIG past the file-size limit,
// ENOSPC, ...).
steps::Code writeAll(std::intptr_t handle, std::uint64_t offset,
                     std::span<const std::uint8_t> bytes, std::size_t& written) {
    for (written = 0; written < bytes.size();) {
        auto n = steps::writeOnce(handle, offset + written, bytes.subspan(written));
        if (!n)
            return n.error();
        if (*n == 0)
            return steps::kWroteNothing;
        written += *n;
    }
    return 0;
}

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
            std::size_t written = 0;
            if (const auto code =
                    writeAll(steps::output(copy), from, std::span(buffer).first(*got), written))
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

Expected<std::size_t> ByteFile::readAt(std::uint64_t position, std::span<std::uint8_t> bytes) {
    std::uint64_t offset;
    if (!steps::offsetFor(position, bytes.size(), offset))
        return Unexpected(Error::system(Error::Kind::Read, m_path, steps::kBadOffset));
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto n = steps::readOnce(m_handle, offset + done, bytes.subspan(done));
        if (!n)
            return Unexpected(Error::system(Error::Kind::Read, m_path, n.error()));
        if (*n == 0)
            break; // the end of the file
        done += *n;
    }
    return done;
}

Expected<void> ByteFile::writeAt(std::uint64_t position, std::span<const std::uint8_t> bytes,
                                 std::size_t& written) {
    written = 0;
    std::uint64_t offset;
    if (!steps::offsetFor(position, bytes.size(), offset))
        return Unexpected(Error::system(Error::Kind::Write, m_path, steps::kBadOffset));
    if (const auto code = writeAll(m_handle, offset, bytes, written))
        return Unexpected(Error::system(Error::Kind::Write, m_path, code));
    return {};
}

namespace {

// How long a wait for another program goes on before the user is told of it.
constexpr std::chrono::seconds kTellWaitAfter{1};

// "another program has kept it locked for 10 seconds", and the like.
std::string withSeconds(const char* format, const char* word, std::chrono::milliseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(timeout);
    char text[200];
    std::snprintf(text, sizeof text, format, word, seconds.count());
    return text;
}

} // namespace

WaitClock::WaitClock(const Waiting& waiting)
    : m_waiting(waiting), m_start(std::chrono::steady_clock::now()) {}

std::optional<Error> WaitClock::cancelled(const std::string& path) const {
    if (!m_waiting.stop.stop_requested())
        return std::nullopt;
    return Error::forFile(Error::Kind::WaitCancelled, path,
                          "the wait for another program to let go of it was cancelled");
}

bool WaitClock::expired() const {
    return std::chrono::steady_clock::now() >= m_start + m_waiting.timeout;
}

Error WaitClock::timedOut(const std::string& path, const char* held, int code) const {
    return Error::forFile(Error::Kind::WaitTimedOut, path,
                          withSeconds("another program has %s for %g seconds; try again later",
                                      held, m_waiting.timeout),
                          code);
}

std::optional<Error> WaitClock::held(const std::string& path, const char* heldAs,
                                     const char* notice, int code) {
    // A stop asked for by a listener itself counts at once: the file is not tried again.
    if (m_waiting.timeout.count() > 0 && !m_started && !m_waiting.stop.stop_requested()) {
        m_started = true;
        if (m_waiting.started)
            m_waiting.started();
    }
    if (auto stopped = cancelled(path))
        return stopped;
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = m_start + m_waiting.timeout;
    if (now >= deadline)
        return timedOut(path, heldAs, code);
    if (!m_told && now - m_start >= kTellWaitAfter && m_waiting.lasting) {
        m_told = true;
        m_waiting.lasting(
            Error::forFile(Error::Kind::Waiting, path,
                           withSeconds("%s; %g seconds at most", notice, m_waiting.timeout)));
    }
    // In short steps, so that a stop asked for meanwhile ends the wait at once.
    const auto until = std::min<std::chrono::steady_clock::time_point>(now + m_pause, deadline);
    while (std::chrono::steady_clock::now() < until && !m_waiting.stop.stop_requested())
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(5), until - std::chrono::steady_clock::now()));
    m_pause = std::min(m_pause * 2, std::chrono::microseconds(20000));
    return cancelled(path);
}

Expected<void> ByteFile::lock(const Waiting& waiting) {
    WaitClock clock(waiting);
    return lockWith(clock);
}

Expected<void> ByteFile::lockWith(WaitClock& clock) {
    for (;;) {
        auto taken = tryLock();
        if (!taken)
            return Unexpected(taken.error());
        if (*taken)
            return {};
        if (auto ended = clock.held(m_path, "kept it locked", "another save of it is under way"))
            return Unexpected(std::move(*ended));
    }
}

Expected<ByteFile> ByteFile::open(const std::string& path, Access access, const Waiting& waiting) {
    WaitClock clock(waiting);
    return openWith(path, access, clock);
}

Expected<ByteFile> ByteFile::openLocked(const std::string& path, Access access,
                                        const Waiting& waiting) {
    WaitClock clock(waiting);
    for (;;) {
        auto file = openWith(path, access, clock);
        if (!file)
            return file;
        if (auto locked = file->lockWith(clock); !locked)
            return Unexpected(locked.error());
        // Only now is it known which file this save or load is for: before the lock was held,
        // another program could still put another file in its place.
        auto named = file->stillNamed();
        if (!named)
            return Unexpected(named.error());
        if (*named)
            return file;
        file->closeQuietly(); // nothing was read or written through it
        if (auto stopped = clock.cancelled(path))
            return Unexpected(std::move(*stopped));
        if (clock.expired())
            return Unexpected(clock.timedOut(path, "kept replacing it"));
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
