// The POSIX calls a load, a save and a backup make, for the shared failure tests
// (failing_calls_test.cpp).
#include <cerrno>

#include "tests/platform/failing_calls.h"

namespace quenmoor::test {

// open #1 names the file, open #2 opens it for I/O through /proc/self/fd (or #3 by its name
// again, where there is no /proc); stat #1 looks, once the lock is held, at what the name leads
// to now; close #1 lets go of the name, close #2 is the save's own.
// A backup's copy is made by openat #1 (with no name), open #3 holds its folder.
const SystemCalls kSystemCalls{
    .ioError = EIO,
    .notPermitted = EPERM,
    .diskFull = ENOSPC,
    .save =
        {
            {Call::Open, 1, Error::Kind::Open},
            {Call::Open, 2, Error::Kind::Open},
            {Call::Fstat, 1, Error::Kind::Stat},
            {Call::Fstat, 2, Error::Kind::Stat},
            {Call::SetLock, 1, Error::Kind::Lock},
            {Call::Stat, 1, Error::Kind::Stat},
            {Call::Pread, 1, Error::Kind::Read},
            {Call::Pwrite, 1, Error::Kind::Write},
            {Call::Fsync, 1, Error::Kind::Flush},
            {Call::Close, 2, Error::Kind::Close},
        },
    .load =
        {
            {Call::Open, 1, Error::Kind::Open},
            {Call::Open, 2, Error::Kind::Open},
            {Call::Fstat, 1, Error::Kind::Stat},
            {Call::SetLock, 1, Error::Kind::Lock},
            {Call::Stat, 1, Error::Kind::Stat},
            {Call::Pread, 1, Error::Kind::Read},
            {Call::Pread, 2, Error::Kind::Read},
            {Call::Close, 2, Error::Kind::Close},
        },
    .backup =
        {
            {Call::Open, 3, Error::Kind::Backup},
            {Call::OpenAt, 1, Error::Kind::Backup},
            {Call::Lseek, 1, Error::Kind::Backup},
            {Call::CopyFileRange, 1, Error::Kind::Backup},
            {Call::Ftruncate, 1, Error::Kind::Backup},
            {Call::Fchown, 1, Error::Kind::Backup},
            {Call::Fchmod, 1, Error::Kind::Backup},
            {Call::Fsync, 1, Error::Kind::Backup},
            {Call::LinkAt, 1, Error::Kind::Backup},
            {Call::RenameAt, 1, Error::Kind::Backup},
        },
    .flush = Call::Fsync,
    .saveClose = {Call::Close, 2},
    .takeBackOpen = {Call::Open, 3},
    .reopen = {Call::Open, 2},
    .reopenUnsupported = ENOENT,
    .openByName = {Call::Open, 3},
    .lock = Call::SetLock,
    .noLocks = {ENOLCK, EOPNOTSUPP},
};

} // namespace quenmoor::test
