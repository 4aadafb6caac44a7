#include "platform/byte_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_calls.h"
#include "platform/system_text.h"

#include <unistd.h>

namespace quenmoor {
namespace {

const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "a special file";
}

// Repeats a system call that a signal interrupted before it did anything; every call here
// returns a negative value on failure.
template <class Call> auto retryInterrupted(Call call) {
    for (;;) {
        auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

Error systemError(Error::Kind kind, const std::string& path, int errorNumber) {
    return Error{
        kind, path, systemErrorText(static_cast<unsigned long>(errorNumber)), errorNumber, {}};
}

// The folder that holds `path`, as a path to open.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool offsetFor(std::uint64_t position, std::size_t count, off_t& offset) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (position == 0 || position - 1 > kMax || count > kMax - (position - 1))
        return false;
    offset = static_cast<off_t>(position - 1);
    return true;
}

ByteFile::Identity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Closes a descriptor that is no longer wanted on a path that has already failed or succeeded;
// nothing was written through it, so there is nothing its close could lose.
void discard(int fd) {
    posixCalls().close(fd);
}

} // namespace

Expected<ByteFile> ByteFile::open(const std::string& path, Access access) {
    if (auto named = checkName(path); !named)
        return Unexpected(named.error());
    const PosixCalls& sys = posixCalls();
    // First a descriptor that only names the file: opening it reads, writes and wakes nothing,
    // whatever the path turns out to name.
    const int named =
        retryInterrupted([&] { return sys.open(path.c_str(), O_PATH | O_CLOEXEC, 0); });
    if (named < 0)
        return Unexpected(systemError(Error::Kind::Open, path, errno));
    struct stat info {};
    if (sys.fstat(named, &info) != 0) {
        const int error = errno;
        discard(named);
        return Unexpected(systemError(Error::Kind::Stat, path, error));
    }
    if (!S_ISREG(info.st_mode)) {
        discard(named);
        return Unexpected(Error{Error::Kind::NotRegular, path, fileKind(info.st_mode), 0, {}});
    }

    // Then that very file, opened for I/O. No O_NONBLOCK: a lease another program holds on the
    // file is broken and waited for, as with any other program's open.
    const int flags = (access == Access::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY;
    const std::string self = "/proc/self/fd/" + std::to_string(named);
    int fd = retryInterrupted([&] { return sys.open(self.c_str(), flags, 0); });
    bool checkIdentity = false;
    if (fd < 0 && errno == ENOENT) {
        // No /proc here: the path is opened again, and must still name the file just examined.
        fd = retryInterrupted([&] { return sys.open(path.c_str(), flags, 0); });
        checkIdentity = true;
    }
    const int openError = errno;
    discard(named);
    if (fd < 0)
        return Unexpected(systemError(Error::Kind::Open, path, openError));
    ByteFile file(path, fd, access, identityOf(info));
    if (checkIdentity) {
        struct stat now {};
        if (sys.fstat(fd, &now) != 0)
            return Unexpected(systemError(Error::Kind::Stat, path, errno));
        if (identityOf(now) != file.m_identity || !S_ISREG(now.st_mode))
            return Unexpected(Error{Error::Kind::Open, path,
                                    "it was replaced by another file while it was being opened",
                                    0});
    }
    return file;
}

void ByteFile::closeQuietly() {
    // Only reached on a path that already failed; that first error is the one reported.
    if (m_handle >= 0)
        posixCalls().close(static_cast<int>(std::exchange(m_handle, -1)));
}

Expected<bool> ByteFile::tryLock() {
    struct flock request {};
    request.l_type = m_access == Access::ReadOnly ? F_RDLCK : F_WRLCK;
    request.l_whence = SEEK_SET; // from the first byte to beyond the end, however it grows
    request.l_start = 0;
    request.l_len = 0;
    request.l_pid = 0;
    // An open-file-description lock: it belongs to this open file, not to the process, so it
    // also keeps apart threads of one process and one file named twice.
    for (;;) {
        if (posixCalls().setLock(static_cast<int>(m_handle), &request) == 0)
            return true;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EACCES)
            return false;
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL)
            return true; // a file system that keeps no locks: used as every other program does
        return Unexpected(systemError(Error::Kind::Lock, m_path, error));
    }
}

Expected<std::uint64_t> ByteFile::size() {
    struct stat info {};
    if (posixCalls().fstat(static_cast<int>(m_handle), &info) != 0)
        return Unexpected(systemError(Error::Kind::Stat, m_path, errno));
    return static_cast<std::uint64_t>(info.st_size);
}

Expected<std::size_t> ByteFile::readAt(std::uint64_t position, std::span<std::uint8_t> bytes) {
    off_t offset;
    if (!offsetFor(position, bytes.size(), offset))
        return Unexpected(systemError(Error::Kind::Read, m_path, EINVAL));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retryInterrupted([&] {
            return posixCalls().pread(static_cast<int>(m_handle), bytes.data() + done,
                                      bytes.size() - done, offset + static_cast<off_t>(done));
        });
        if (n < 0)
            return Unexpected(systemError(Error::Kind::Read, m_path, errno));
        if (n == 0)
            break; // the end of the file
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Expected<void> ByteFile::writeAt(std::uint64_t position, std::span<const std::uint8_t> bytes,
                                 std::size_t& written) {
    written = 0;
    off_t offset;
    if (!offsetFor(position, bytes.size(), offset))
        return Unexpected(systemError(Error::Kind::Write, m_path, EINVAL));
    // One call takes all the bytes unless a limit cuts it short; the rest is then asked for
    // again, and that call gives the reason (EFBIG past the file-size limit, ENOSPC, ...).
    while (written < bytes.size()) {
        const ssize_t n = retryInterrupted([&] {
            return posixCalls().pwrite(static_cast<int>(m_handle), bytes.data() + written,
                                       bytes.size() - written,
                                       offset + static_cast<off_t>(written));
        });
        if (n < 0)
            return Unexpected(systemError(Error::Kind::Write, m_path, errno));
        if (n == 0)
            return Unexpected(systemError(Error::Kind::Write, m_path, EIO));
        written += static_cast<std::size_t>(n);
    }
    return {};
}

Expected<void> ByteFile::resize(std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return Unexpected(systemError(Error::Kind::Resize, m_path, EINVAL));
    if (retryInterrupted([&] {
            return posixCalls().ftruncate(static_cast<int>(m_handle), static_cast<off_t>(length));
        }) != 0)
        return Unexpected(systemError(Error::Kind::Resize, m_path, errno));
    return {};
}

Expected<void> ByteFile::sync() {
    if (retryInterrupted([&] { return posixCalls().fsync(static_cast<int>(m_handle)); }) != 0)
        return Unexpected(systemError(Error::Kind::Flush, m_path, errno));
    return {};
}

Expected<void> ByteFile::copyTo(const std::string& target) {
    const PosixCalls& sys = posixCalls();
    const auto failed = [&](int errorNumber) {
        Error error = systemError(Error::Kind::Backup, m_path, errorNumber);
        error.target = target;
        return Unexpected(error);
    };
    struct stat info {};
    if (sys.fstat(static_cast<int>(m_handle), &info) != 0)
        return failed(errno);

    // A new name beside the target, unused so far: O_EXCL makes sure of it.
    static std::atomic<unsigned> counter = 0;
    std::string temporary;
    int out = -1;
    for (int attempt = 0; out < 0 && attempt < 100; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        out = retryInterrupted([&] {
            return sys.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                            0600);
        });
        if (out < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (out < 0)
        return failed(EEXIST);
    const auto abandon = [&](int errorNumber) {
        sys.close(out);
        sys.unlink(temporary.c_str());
        return failed(errorNumber);
    };

    std::vector<std::uint8_t> buffer(1 << 20);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        auto read = readAt(done + 1, std::span(buffer).first(want));
        if (!read)
            return abandon(read.error().errorNumber);
        if (*read == 0)
            break; // the file ended early
        for (std::size_t put = 0; put < *read;) {
            const ssize_t n =
                retryInterrupted([&] { return sys.write(out, buffer.data() + put, *read - put); });
            if (n <= 0)
                return abandon(n < 0 ? errno : EIO);
            put += static_cast<std::size_t>(n);
        }
        done += *read;
    }
    if (sys.fchmod(out, info.st_mode & 07777) != 0)
        return abandon(errno);
    if (retryInterrupted([&] { return sys.fsync(out); }) != 0)
        return abandon(errno);
    if (sys.close(out) != 0 && errno != EINTR) {
        const int error = errno;
        sys.unlink(temporary.c_str());
        return failed(error);
    }
    if (sys.rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        sys.unlink(temporary.c_str());
        return failed(error);
    }
    // The new name is on disk only once its folder is.
    const std::string folder = folderOf(target);
    const int dir = retryInterrupted(
        [&] { return sys.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (dir < 0)
        return failed(errno);
    const bool synced = retryInterrupted([&] { return sys.fsync(dir); }) == 0;
    const int syncError = errno;
    sys.close(dir);
    if (!synced)
        return failed(syncError);
    return {};
}

Expected<void> ByteFile::close() {
    const auto fd = static_cast<int>(std::exchange(m_handle, -1));
    if (fd < 0)
        return {};
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (posixCalls().close(fd) != 0 && errno != EINTR)
        return Unexpected(systemError(Error::Kind::Close, m_path, errno));
    return {};
}

} // namespace quenmoor
