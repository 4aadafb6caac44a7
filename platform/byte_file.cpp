#include "platform/byte_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <utility>

#include "platform/system_calls.h"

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
    return Error{kind, path, std::strerror(errorNumber), errorNumber};
}

bool offsetFor(std::uint64_t position, off_t& offset) {
    if (position == 0 ||
        position - 1 > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    offset = static_cast<off_t>(position - 1);
    return true;
}

} // namespace

Expected<ByteFile> ByteFile::open(const std::string& path, Access access) {
    const SystemCalls& sys = systemCalls();
    // O_NONBLOCK keeps a FIFO from hanging the open; it has no effect on a regular file.
    int flags =
        (access == Access::ReadOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = retryInterrupted([&] { return sys.open(path.c_str(), flags, 0); });
    if (fd < 0)
        return Unexpected(quenmoor::systemError(Error::Kind::Open, path, errno));
    ByteFile file(path, fd, 0);
    struct stat info {};
    if (sys.fstat(fd, &info) != 0)
        return Unexpected(file.systemError(Error::Kind::Stat, errno));
    if (!S_ISREG(info.st_mode))
        return Unexpected(Error{Error::Kind::NotRegular, path, fileKind(info.st_mode), 0});
    file.m_size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

ByteFile::ByteFile(std::string path, int fd, std::uint64_t size)
    : m_path(std::move(path)), m_fd(fd), m_size(size) {}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            systemCalls().close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

ByteFile::~ByteFile() {
    // Only reached on a path that already failed; that first error is the one reported.
    if (m_fd >= 0)
        systemCalls().close(m_fd);
}

Error ByteFile::systemError(Error::Kind kind, int errorNumber) const {
    return quenmoor::systemError(kind, m_path, errorNumber);
}

Expected<std::uint8_t> ByteFile::readByte(std::uint64_t position) {
    off_t offset;
    if (!offsetFor(position, offset))
        return Unexpected(systemError(Error::Kind::Read, EINVAL));
    std::uint8_t value = 0;
    const ssize_t n =
        retryInterrupted([&] { return systemCalls().pread(m_fd, &value, 1, offset); });
    if (n < 0)
        return Unexpected(systemError(Error::Kind::Read, errno));
    return value; // still 0 when the position lies beyond the end (n == 0)
}

Expected<void> ByteFile::writeByte(std::uint64_t position, std::uint8_t value) {
    off_t offset;
    if (!offsetFor(position, offset))
        return Unexpected(systemError(Error::Kind::Write, EINVAL));
    const ssize_t n =
        retryInterrupted([&] { return systemCalls().pwrite(m_fd, &value, 1, offset); });
    if (n != 1)
        return Unexpected(systemError(Error::Kind::Write, n < 0 ? errno : EIO));
    if (position > m_size)
        m_size = position;
    return {};
}

Expected<void> ByteFile::resize(std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return Unexpected(systemError(Error::Kind::Resize, EINVAL));
    if (retryInterrupted(
            [&] { return systemCalls().ftruncate(m_fd, static_cast<off_t>(length)); }) != 0)
        return Unexpected(systemError(Error::Kind::Resize, errno));
    m_size = length;
    return {};
}

Expected<void> ByteFile::sync() {
    if (retryInterrupted([&] { return systemCalls().fsync(m_fd); }) != 0)
        return Unexpected(systemError(Error::Kind::Flush, errno));
    return {};
}

Expected<void> ByteFile::close() {
    int fd = std::exchange(m_fd, -1);
    if (fd < 0)
        return {};
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (systemCalls().close(fd) != 0 && errno != EINTR)
        return Unexpected(systemError(Error::Kind::Close, errno));
    return {};
}

} // namespace quenmoor
