#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace quenmoor {

// The system calls the POSIX file layer makes on a file, its backup and their folder go through
// this table, so a test can make any single one fail with a chosen errno and see what the caller
// does with it. A few go to the system directly: `fstatfs` (its failure only lets the open go on),
// libacl's calls, the second descriptor that keeps a backup temporary's lock until its rename, and
// the sweep of temporaries left in a backup's folder (which gives up quietly on any failure).
struct PosixCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fstat)(int fd, struct stat* info);
    int (*setLock)(int fd, struct flock* lock); // fcntl(F_OFD_SETLK)
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*openAt)(int dir, const char* path, int flags, mode_t mode);
    off_t (*lseek)(int fd, off_t offset, int whence);
    ssize_t (*copyFileRange)(int in, off_t* inOffset, int out, off_t* outOffset, size_t count);
    int (*cloneFile)(int out, int in); // ioctl(FICLONE)
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*linkAt)(int fromDir, const char* from, int toDir, const char* to, int flags);
    int (*renameAt)(int fromDir, const char* from, int toDir, const char* to);
    int (*unlinkAt)(int dir, const char* path, int flags);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    int (*stat)(const char* path, struct stat* info); // follows symbolic links
};

// The table in use; starts as the real POSIX calls.
PosixCalls& posixCalls();

// The real POSIX calls, for restoring the table after a test.
const PosixCalls& realPosixCalls();

} // namespace quenmoor
