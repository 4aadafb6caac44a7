// The Win32 calls a load, a save and a backup make, for the shared failure tests
// (failing_calls_test.cpp).
#include <windows.h>

#include "tests/platform/failing_calls.h"

namespace quenmoor::test {

// CreateFile #1 names the file, ReOpenFile opens it for I/O (or CreateFile #2 by its name again,
// where the file system cannot reopen it); CloseHandle #1 lets go of the name. Once the lock is
// held, GetFileInformationByHandle #2 examines the open file and CreateFile #2 with #3 what the
// name leads to now (CloseHandle #2 lets go of it); #4 reads the length; CloseHandle #3 is the
// save's own. A backup's copy is written to a short new name (CreateFile #3), flushed, and moved
// over the backup's name with write-through.
const SystemCalls kSystemCalls{
    .ioError = ERROR_IO_DEVICE,
    .notPermitted = ERROR_ACCESS_DENIED,
    .diskFull = ERROR_DISK_FULL,
    .save =
        {
            {Call::CreateFile, 1, Error::Kind::Open},
            {Call::ReOpenFile, 1, Error::Kind::Open},
            {Call::GetFileType, 1, Error::Kind::Stat},
            {Call::GetFileInformationByHandle, 1, Error::Kind::Stat},
            {Call::LockFileEx, 1, Error::Kind::Lock},
            {Call::GetFileInformationByHandle, 2, Error::Kind::Stat},
            {Call::CreateFile, 2, Error::Kind::Open},
            {Call::GetFileInformationByHandle, 3, Error::Kind::Stat},
            {Call::GetFileInformationByHandle, 4, Error::Kind::Stat},
            {Call::ReadFile, 1, Error::Kind::Read},
            {Call::WriteFile, 1, Error::Kind::Write},
            {Call::FlushFileBuffers, 1, Error::Kind::Flush},
            {Call::CloseHandle, 3, Error::Kind::Close},
        },
    .load =
        {
            {Call::CreateFile, 1, Error::Kind::Open},
            {Call::ReOpenFile, 1, Error::Kind::Open},
            {Call::GetFileType, 1, Error::Kind::Stat},
            {Call::GetFileInformationByHandle, 1, Error::Kind::Stat},
            {Call::LockFileEx, 1, Error::Kind::Lock},
            {Call::GetFileInformationByHandle, 2, Error::Kind::Stat},
            {Call::CreateFile, 2, Error::Kind::Open},
            {Call::GetFileInformationByHandle, 3, Error::Kind::Stat},
            {Call::GetFileInformationByHandle, 4, Error::Kind::Stat},
            {Call::ReadFile, 1, Error::Kind::Read},
            {Call::ReadFile, 2, Error::Kind::Read},
            {Call::CloseHandle, 3, Error::Kind::Close},
        },
    .backup =
        {
            {Call::CreateFile, 3, Error::Kind::Backup},
            {Call::WriteFile, 1, Error::Kind::Backup},
            {Call::FlushFileBuffers, 1, Error::Kind::Backup},
            {Call::MoveFileEx, 1, Error::Kind::Backup},
        },
    .flush = Call::FlushFileBuffers,
    .saveClose = {Call::CloseHandle, 3},
    .takeBackOpen = {Call::CreateFile, 3},
    .reopen = {Call::ReOpenFile, 1},
    .reopenUnsupported = ERROR_INVALID_FUNCTION,
    .openByName = {Call::CreateFile, 2},
    .lock = Call::LockFileEx,
    .noLocks = {ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION},
};

} // namespace quenmoor::test
