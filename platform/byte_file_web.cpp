#include "platform/byte_file.h"

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/byte_file_steps.h"
#include "platform/descriptor_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file layer of the web page: the files are the page's own copies in memory (the browser's
// file handles are read and written around them by the page), one thread uses them and no other
// program can, so there are no locks, leases or signals to mind. The calls are POSIX ones, as
// WebAssembly's C library gives them.

namespace quenmoor {

using descriptor::identityOf;

Expected<ByteFile> ByteFile::openWith(const std::string& path, Access access, WaitClock&) {
    if (auto checked = checkName(path); !checked)
        return Unexpected(checked.error());
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return Unexpected(Error::system(Error::Kind::Open, path, errno));
    if (!S_ISREG(info.st_mode))
        return Unexpected(Error::forFile(Error::Kind::NotRegular, path,
                                         S_ISDIR(info.st_mode) ? "a directory" : "a special file"));
    const int fd = ::open(path.c_str(), access == Access::ReadOnly ? O_RDONLY : O_RDWR);
    if (fd < 0)
        return Unexpected(Error::system(Error::Kind::Open, path, errno));
    return ByteFile(path, fd, access, identityOf(info));
}

Expected<ByteFile::Identity> ByteFile::identify(const std::string& path, LastLink lastLink) {
    if (auto checked = checkName(path); !checked)
        return Unexpected(checked.error());
    struct stat info {};
    const int found =
        lastLink == LastLink::Own ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
    if (found != 0)
        return Unexpected(Error::system(Error::Kind::Open, path, errno));
    return identityOf(info);
}

Expected<bool> ByteFile::stillNamed() {
    return true; // nothing but the page renames or removes its copies
}

void ByteFile::closeQuietly() {
    if (m_handle >= 0)
        ::close(static_cast<int>(std::exchange(m_handle, -1)));
}

Expected<bool> ByteFile::tryLock() {
    return true; // one thread, and no other program sees these files
}

Expected<std::uint64_t> ByteFile::size() {
    struct stat info {};
    return descriptor::lengthOf(::fstat(static_cast<int>(m_handle), &info), info, m_path);
}

const steps::Code steps::kBadOffset = EINVAL;
const steps::Code steps::kWroteNothing = EIO;

ExpectedOf<std::size_t, steps::Code> steps::readOnce(std::intptr_t handle, std::uint64_t offset,
                                                     std::span<std::uint8_t> bytes) {
    return descriptor::moved(
        ::pread(static_cast<int>(handle), bytes.data(), bytes.size(), static_cast<off_t>(offset)));
}

ExpectedOf<std::size_t, steps::Code> steps::writeOnce(std::intptr_t handle, std::uint64_t offset,
                                                      std::span<const std::uint8_t> bytes) {
    return descriptor::moved(
        ::pwrite(static_cast<int>(handle), bytes.data(), bytes.size(), static_cast<off_t>(offset)));
}

Expected<void> ByteFile::resize(std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::ftruncate(static_cast<int>(m_handle), static_cast<off_t>(length)) != 0)
        return Unexpected(Error::system(Error::Kind::Resize, m_path, errno ? errno : EINVAL));
    return {};
}

Expected<void> ByteFile::sync() {
    return {}; // the page writes the browser's file itself, and reads it back
}

Expected<void> ByteFile::close() {
    const auto fd = static_cast<int>(std::exchange(m_handle, -1));
    if (fd >= 0 && ::close(fd) != 0)
        return Unexpected(Error::system(Error::Kind::Close, m_path, errno));
    return {};
}

// The editor makes no backups in the page; a copy is refused as a system without the call
// would refuse it.
struct steps::NewFile {};

void steps::Drop::operator()(NewFile* file) const {
    delete file;
}

ExpectedOf<steps::NewFileHolder, steps::Code> steps::start(std::intptr_t, const std::string&) {
    return UnexpectedOf<Code>(ENOTSUP);
}

std::uint64_t steps::sourceLength(const NewFile&) {
    return 0;
}

bool steps::share(NewFile&) {
    return false;
}

ExpectedOf<std::pair<std::uint64_t, std::uint64_t>, steps::Code> steps::nextData(NewFile&,
                                                                                 std::uint64_t) {
    return UnexpectedOf<Code>(ENOTSUP);
}

ExpectedOf<bool, steps::Code> steps::copyInSystem(NewFile&, std::uint64_t&, std::uint64_t) {
    return false;
}

std::intptr_t steps::output(const NewFile&) {
    return -1;
}

steps::Code steps::finish(NewFile&) {
    return ENOTSUP;
}

ExpectedOf<steps::Code, steps::Code> steps::publish(NewFileHolder) {
    return UnexpectedOf<Code>(ENOTSUP);
}

} // namespace quenmoor
