/*
 * Fills the PosixCalls table with wrappers that pass their arguments straight to the system calls.
 * The constant kPosix holds them and gCalls starts as a copy. posixCalls() hands out that copy for
 * a test to patch one entry at a time, and realPosixCalls() the constant to copy back.
 */
#include "platform/posix_calls.h"

#include <cstdio> // renameat
#include <linux/fs.h>
#include <sys/ioctl.h>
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
    // F_OFD_SETLK takes an open-file-description lock without waiting: a conflicting lock makes
    // the call fail at once.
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

int posixFchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int posixOpenAt(int dir, const char* path, int flags, mode_t mode) {
    return ::openat(dir, path, flags, mode);
}
off_t posixLseek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}
ssize_t posixCopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t count) {
    // The trailing 0 is copy_file_range's flags argument, which the table's entry leaves out.
    return ::copy_file_range(in, inOffset, out, outOffset, count, 0);
}
int posixCloneFile(int out, int in) {
    // FICLONE makes out share in's data blocks; on a file system without that support the ioctl
    // fails.
    return ::ioctl(out, FICLONE, in);
}
int posixFchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int posixLinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return ::linkat(fromDir, from, toDir, to, flags);
}
int posixRenameAt(int fromDir, const char* from, int toDir, const char* to) {
    return ::renameat(fromDir, from, toDir, to);
}
int posixUnlinkAt(int dir, const char* path, int flags) {
    return ::unlinkat(dir, path, flags);
}
int posixFallocate(int fd, int mode, off_t offset, off_t length) {
    return ::fallocate(fd, mode, offset, length);
}
int posixStat(const char* path, struct stat* info) {
    return ::stat(path, info);
}

// The order follows PosixCalls' members, since aggregate initialisation assigns them by position.
constexpr PosixCalls kPosix{posixOpen,      posixFstat,     posixSetLock, posixPread,
                            posixPwrite,    posixFtruncate, posixFsync,   posixClose,
                            posixFchmod,    posixOpenAt,    posixLseek,   posixCopyFileRange,
                            posixCloneFile, posixFchown,    posixLinkAt,  posixRenameAt,
                            posixUnlinkAt,  posixFallocate, posixStat};

// A plain global: a test's change is seen by every caller until realPosixCalls() is assigned back.
PosixCalls gCalls = kPosix;

} // namespace

PosixCalls& posixCalls() {
    return gCalls;
}
const PosixCalls& realPosixCalls() {
    return kPosix;
}

} // namespace quenmoor
