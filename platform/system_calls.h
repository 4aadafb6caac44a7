#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace quenmoor {

// Every system call the file layer makes goes through this table, so a test can make any single
// call fail with a chosen errno and see what the caller does with it.
struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fstat)(int fd, struct stat* info);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    int (*close)(int fd);
};

// The table in use; starts as the real POSIX calls.
SystemCalls& systemCalls();

// The real POSIX calls, for restoring the table after a test.
const SystemCalls& posixSystemCalls();

} // namespace quenmoor
