/*
 * Opens the file read-write for an exclusive lock, or read-only for a shared one, and puts a
 * non-waiting open-file-description lock over the whole file. The zeroed start and length mean the
 * whole file. Closing the descriptor in release() drops the lock.
 */
#include "tests/support/held_lock.h"

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace quenmoor::test {

HeldLock::HeldLock(const std::string& path, bool exclusive) {
    const int fd = ::open(path.c_str(), exclusive ? O_RDWR : O_RDONLY);
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0)
        throw std::runtime_error("cannot lock " + path);
    m_handle = fd;
}

void HeldLock::release() {
    if (m_handle >= 0)
        ::close(static_cast<int>(std::exchange(m_handle, -1)));
}

} // namespace quenmoor::test
