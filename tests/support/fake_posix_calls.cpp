/*
 * Holds the fake POSIX call table that FakePosixCalls puts in place. Each entry logs a MadeCall
 * with the arguments that matter to the tests, then asks the shared FakeCalls state whether this
 * use is planned to fail. A planned failure returns -1 with errno set and never reaches the
 * system; otherwise the entry forwards to the real table. install and restore swap the
 * process-wide posixCalls() between this table and the real one.
 */
#include "tests/support/fake_posix_calls.h"

#include <cerrno>

namespace quenmoor::test {
namespace {

// The fakes forward through realPosixCalls(), not posixCalls(), because posixCalls() holds kFake
// itself while it is installed.
const PosixCalls& real() {
    return realPosixCalls();
}

// Logs the call and runs the test's step; true when this use is the one to fail (errno set).
bool failsNow(MadeCall made) {
    // failure() logs the call and runs the test's step before the plans are read, so the step may
    // still plan this very use to fail.
    const auto code = FakePosixCalls::failure(made);
    if (code)
        errno = *code;
    return code.has_value();
}

// The capture-less lambdas convert to plain function pointers, so the table can be constexpr. Its
// aggregate initialisation is positional, so the entries must keep the order of PosixCalls'
// members.
constexpr PosixCalls kFake{
    [](const char* p, int f, mode_t m) {
        return failsNow({Call::Open, f}) ? -1 : real().open(p, f, m);
    },
    [](int fd, struct stat* s) { return failsNow({Call::Fstat}) ? -1 : real().fstat(fd, s); },
    [](int fd, struct flock* l) { return failsNow({Call::SetLock}) ? -1 : real().setLock(fd, l); },
    [](int fd, void* b, size_t n, off_t o) -> ssize_t {
        // Records the byte count and the offset, so a test can check exactly which range was read.
        return failsNow({Call::Pread, 0, n, o}) ? -1 : real().pread(fd, b, n, o);
    },
    [](int fd, const void* b, size_t n, off_t o) -> ssize_t {
        return failsNow({Call::Pwrite, 0, n, o}) ? -1 : real().pwrite(fd, b, n, o);
    },
    [](int fd, off_t l) {
        // ftruncate's new length goes in the offset field.
        return failsNow({Call::Ftruncate, 0, 0, l}) ? -1 : real().ftruncate(fd, l);
    },
    [](int fd) { return failsNow({Call::Fsync}) ? -1 : real().fsync(fd); },
    [](int fd) {
        // A failing close still releases the descriptor, as the real call does. errno is saved
        // around the real close so the caller sees the planned code, not whatever the close left.
        if (failsNow({Call::Close})) {
            const int error = errno;
            real().close(fd);
            errno = error;
            return -1;
        }
        return real().close(fd);
    },
    [](int fd, mode_t m) { return failsNow({Call::Fchmod}) ? -1 : real().fchmod(fd, m); },
    [](int d, const char* p, int f, mode_t m) {
        return failsNow({Call::OpenAt, f}) ? -1 : real().openAt(d, p, f, m);
    },
    [](int fd, off_t o, int w) -> off_t {
        // lseek records whence in the flags field and the requested offset.
        return failsNow({Call::Lseek, w, 0, o}) ? -1 : real().lseek(fd, o, w);
    },
    [](int in, off_t* io, int out, off_t* oo, size_t n) -> ssize_t {
        return failsNow({Call::CopyFileRange, 0, n}) ? -1
                                                     : real().copyFileRange(in, io, out, oo, n);
    },
    [](int out, int in) { return failsNow({Call::CloneFile}) ? -1 : real().cloneFile(out, in); },
    [](int fd, uid_t u, gid_t g) {
        return failsNow({Call::Fchown}) ? -1 : real().fchown(fd, u, g);
    },
    [](int fd, const char* f, int td, const char* t, int fl) {
        return failsNow({Call::LinkAt, fl}) ? -1 : real().linkAt(fd, f, td, t, fl);
    },
    [](int fd, const char* f, int td, const char* t) {
        return failsNow({Call::RenameAt}) ? -1 : real().renameAt(fd, f, td, t);
    },
    [](int d, const char* p, int f) {
        return failsNow({Call::UnlinkAt}) ? -1 : real().unlinkAt(d, p, f);
    },
    [](int fd, int m, off_t o, off_t l) {
        // Records the mode and the end of the range. For example, offset 4096 with length 100 logs
        // 4196.
        return failsNow({Call::Fallocate, m, 0, o + l}) ? -1 : real().fallocate(fd, m, o, l);
    },
    [](const char* p, struct stat* s) { return failsNow({Call::Stat}) ? -1 : real().stat(p, s); },
};

} // namespace

// Gives the name each call is reported by. SetLock and CloneFile are shown as the fcntl and ioctl
// forms they stand for.
const char* callName(Call call) {
    switch (call) {
    case Call::Open:
        return "open";
    case Call::Fstat:
        return "fstat";
    case Call::SetLock:
        return "fcntl(F_OFD_SETLK)";
    case Call::Pread:
        return "pread";
    case Call::Pwrite:
        return "pwrite";
    case Call::Ftruncate:
        return "ftruncate";
    case Call::Fsync:
        return "fsync";
    case Call::Close:
        return "close";
    case Call::Fchmod:
        return "fchmod";
    case Call::OpenAt:
        return "openat";
    case Call::Lseek:
        return "lseek";
    case Call::CopyFileRange:
        return "copy_file_range";
    case Call::CloneFile:
        return "ioctl(FICLONE)";
    case Call::Fchown:
        return "fchown";
    case Call::LinkAt:
        return "linkat";
    case Call::RenameAt:
        return "renameat";
    case Call::UnlinkAt:
        return "unlinkat";
    case Call::Fallocate:
        return "fallocate";
    case Call::Stat:
        return "stat";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

// Points every later file-layer call at the fakes until restore().
void PosixSystem::install() {
    posixCalls() = kFake;
}

void PosixSystem::restore() {
    posixCalls() = real();
}

} // namespace quenmoor::test
