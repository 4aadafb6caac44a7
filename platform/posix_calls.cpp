#include "platform/posix_calls.h"

#include <cstdio>
#include <unistd.h>

namespace quenmoor {
namespace {

int posixOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int posixFstat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}
int posixSetLock(int fd, struct flock* lock) {
    return ::fcntl(fd, F_OFD_SETLK, lock);
}
ssize_t posixPread(int fd, void* buffer, size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t posixPwrite(int fd, const void* buffer, size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
int posixFtruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int posixFsync(int fd) {
    return ::fsync(fd);
}
int posixClose(int fd) {
    return ::close(fd);
}

ssize_t posixWrite(int fd, const void* buffer, size_t count) {
    return ::write(fd, buffer, count);
}
int posixFchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int posixRename(const char* from, const char* to) {
    return ::rename(from, to);
}
int posixUnlink(const char* path) {
    return ::unlink(path);
}

constexpr PosixCalls kPosix{posixOpen,   posixFstat,     posixSetLock, posixPread,
                            posixPwrite, posixFtruncate, posixFsync,   posixClose,
                            posixWrite,  posixFchmod,    posixRename,  posixUnlink};

PosixCalls gCalls = kPosix;

} // namespace

PosixCalls& posixCalls() {
    return gCalls;
}
const PosixCalls& realPosixCalls() {
    return kPosix;
}

} // namespace quenmoor
