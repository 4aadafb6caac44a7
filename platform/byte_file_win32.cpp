#include "platform/byte_file.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/byte_file_steps.h"
#include "platform/wide_text.h"
#include "platform/wildcards.h"
#include "platform/win32_calls.h"

namespace quenmoor {
namespace {

HANDLE asHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool startsWith(std::wstring_view text, std::wstring_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(),
                      [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
}

constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kLongPrefix = L"\\\\?\\";

// The path as it is handed to the system: absolute, and for a file on a drive or a share with
// the prefix that lifts the length limit (MAX_PATH), so a long name works on every Windows.
// A path that already has that prefix is used exactly as given: resolving it would strip its
// trailing dots and blanks and fold its "..", and so name another file than the one meant
// ("\\?\C:\t\sp.gs0 " would become C:\t\sp.gs0). Messages keep naming the path as the
// caller gave it.
std::wstring systemPath(const std::wstring& wide) {
    if (wide.starts_with(kLongPrefix))
        return wide;
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide; // the open that follows says what is wrong with it
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return wide;
    full.resize(length);
    if (startsWith(full, kLongPrefix) || startsWith(full, kDevicePrefix))
        return full;
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return std::wstring(kLongPrefix) + full;
    if (startsWith(full, L"\\\\"))
        return std::wstring(kLongPrefix) + L"UNC\\" + full.substr(2);
    return full;
}

// The device a path names itself (\\.\NUL, \\.\COM1, \\.\PhysicalDrive0, \\.\C:), as opposed to
// a file on one (\\.\C:\saves\a.gs0) or any ordinary path; empty when it names none.
std::wstring_view deviceName(std::wstring_view full) {
    if (!startsWith(full, kDevicePrefix) && !startsWith(full, kLongPrefix))
        return {};
    const std::wstring_view rest = full.substr(kDevicePrefix.size());
    if (rest.empty() || rest.find(L'\\') != std::wstring_view::npos)
        return {};
    return rest;
}

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && startsWith(a, b);
}

// What is known from its name alone to be no file, and is refused without being opened at all:
// even an open that asks for no access reaches a device's driver, connects to a pipe's server
// (which a program waiting for a client would take as its client), and the console cannot be
// opened so. These are the character devices Windows knows by name in any folder (the console,
// printer and serial ports, NUL) and the pipes.
const char* kindByName(std::wstring_view given, std::wstring_view full) {
    // The console's names, in whatever folder they are given (.\CONIN$ as well as CONIN$).
    const std::wstring_view last = given.substr(given.find_last_of(L"\\/:") + 1);
    for (std::wstring_view console : {L"CONIN$", L"CONOUT$"})
        if (equalsIgnoringCase(last, console))
            return "a character device";
    if (startsWith(full, L"\\\\.\\pipe\\") || startsWith(full, L"\\\\?\\pipe\\"))
        return "a pipe";
    const std::wstring_view device = deviceName(full);
    for (std::wstring_view reserved : {L"CON", L"PRN", L"AUX", L"NUL"})
        if (equalsIgnoringCase(device, reserved))
            return "a character device";
    if (device.size() == 4 && (startsWith(device, L"COM") || startsWith(device, L"LPT")) &&
        device[3] >= L'1' && device[3] <= L'9')
        return "a character device";
    return nullptr;
}

ByteFile::Identity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// What a handle that only names something refers to: nothing for a regular file on a disk,
// else the words for what it is. `info` is filled for a regular file.
Expected<const char*> kindOf(HANDLE named, bool device, const std::string& path,
                             BY_HANDLE_FILE_INFORMATION& info) {
    const Win32Calls& sys = win32Calls();
    SetLastError(NO_ERROR);
    const DWORD type = sys.getFileType(named);
    const DWORD typeError = GetLastError();
    if (type == FILE_TYPE_CHAR)
        return "a character device";
    if (type == FILE_TYPE_PIPE)
        return "a pipe";
    if (device)
        return "a block device"; // a whole disk or volume, whatever type the system gives it
    if (type == FILE_TYPE_UNKNOWN) {
        if (typeError != NO_ERROR)
            return Unexpected(Error::system(Error::Kind::Stat, path, typeError));
        return "a special file";
    }
    if (!sys.getFileInformationByHandle(named, &info))
        return Unexpected(Error::system(Error::Kind::Stat, path, GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return "a directory";
    return nullptr;
}

// Errors with which a system without ReOpenFile for this file system answers it.
bool reOpenUnsupported(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_PARAMETER;
}

// Closes a handle that is no longer wanted on a path that has already failed or succeeded;
// nothing was written through it, so there is nothing its close could lose.
void discard(HANDLE handle) {
    win32Calls().closeHandle(handle);
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

// One call moves at most this many bytes, well within what a DWORD counts.
constexpr std::size_t kMostPerCall = 1u << 30;

// The name the system is given for `path`, once it is known to be a name a file can have: not a
// device or pipe known by its name alone, which even an open that asks for no access would
// reach.
Expected<std::wstring> systemNameOfFile(const std::string& path) {
    const auto given = toUtf16(path);
    if (!given)
        return Unexpected(Error::forFile(Error::Kind::Open, path, "its name is not valid Unicode",
                                         static_cast<int>(ERROR_NO_UNICODE_TRANSLATION)));
    std::wstring name = systemPath(*given);
    if (const char* kind = kindByName(*given, name))
        return Unexpected(Error::forFile(Error::Kind::NotRegular, path, kind));
    // What is left of a pattern after expanding it (quenmoor-cli's arguments) matched nothing.
    if (isWildcardPattern(*given))
        return Unexpected(Error::forFile(Error::Kind::Open, path, "no file matches this pattern",
                                         static_cast<int>(ERROR_INVALID_NAME)));
    return name;
}

// A handle that only names the regular file at `name` (the system's name for `path`): asking
// for no access to its data, it reads, writes and wakes nothing, whatever the path turns out to
// name; backup semantics let it name a folder too, so a folder is told apart from a file that
// cannot be opened.
Expected<HANDLE> nameRegularFile(const std::string& path, const std::wstring& name,
                                 BY_HANDLE_FILE_INFORMATION& info) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE named = win32Calls().createFile(name.c_str(), 0, kShareAll, OPEN_EXISTING,
                                                 FILE_FLAG_BACKUP_SEMANTICS);
    if (named == INVALID_HANDLE_VALUE)
        return Unexpected(Error::system(Error::Kind::Open, path, GetLastError()));
    auto kind = kindOf(named, !deviceName(name).empty(), path, info);
    if (!kind || *kind) {
        discard(named);
        if (!kind)
            return Unexpected(kind.error());
        return Unexpected(Error::forFile(Error::Kind::NotRegular, path, *kind));
    }
    return named;
}

// A file opened again by its path must still be the regular file examined before.
Expected<void> stillTheFileExamined(HANDLE io, const std::string& path,
                                    const ByteFile::Identity& examined) {
    BY_HANDLE_FILE_INFORMATION now{};
    if (!win32Calls().getFileInformationByHandle(io, &now))
        return Unexpected(Error::system(Error::Kind::Stat, path, GetLastError()));
    if (identityOf(now) != examined || (now.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Unexpected(Error::forFile(
            Error::Kind::Open, path, "it was replaced by another file while it was being opened"));
    return {};
}

} // namespace

// Windows has no leases: another program that keeps a file to itself refuses the open at once
// (a sharing violation), so there is nothing to wait for here.
Expected<ByteFile> ByteFile::openWith(const std::string& path, Access access, WaitClock&) {
    if (auto checked = checkName(path); !checked)
        return Unexpected(checked.error());
    const Win32Calls& sys = win32Calls();
    const auto systemName = systemNameOfFile(path);
    if (!systemName)
        return Unexpected(systemName.error());
    const std::wstring& name = *systemName;
    BY_HANDLE_FILE_INFORMATION info{};
    const auto nameOnly = nameRegularFile(path, name, info);
    if (!nameOnly)
        return Unexpected(nameOnly.error());
    const HANDLE named = *nameOnly;

    // Then that very file, opened for I/O. Others may go on reading and writing it meanwhile,
    // and renaming another file over it (as emulators save): a program that keeps the file open
    // must not stop a save, nor a load or save waiting for its lock stop the program. Another save
    // is kept out by the lock instead, and a file replaced meanwhile is found once it is held.
    const DWORD rights = access == Access::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kShareData = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE io = sys.reOpenFile(named, rights, kShareData, 0);
    bool checkIdentity = false;
    if (io == INVALID_HANDLE_VALUE && reOpenUnsupported(GetLastError())) {
        // The path is opened again, and must still name the file just examined.
        io = sys.createFile(name.c_str(), rights, kShareData, OPEN_EXISTING, 0);
        checkIdentity = true;
    }
    const DWORD openError = GetLastError();
    discard(named);
    if (io == INVALID_HANDLE_VALUE)
        return Unexpected(Error::system(Error::Kind::Open, path, openError));
    ByteFile file(path, reinterpret_cast<Handle>(io), access, identityOf(info));
    if (checkIdentity)
        if (auto same = stillTheFileExamined(io, path, file.m_identity); !same)
            return Unexpected(same.error());
    return file;
}

Expected<ByteFile::Identity> ByteFile::identify(const std::string& path, LastLink lastLink) {
    if (auto named = checkName(path); !named)
        return Unexpected(named.error());
    const Win32Calls& sys = win32Calls();
    const auto systemName = systemNameOfFile(path);
    if (!systemName)
        return Unexpected(systemName.error());
    const std::wstring& name = *systemName;
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (lastLink == LastLink::Own ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE named = sys.createFile(name.c_str(), 0, kShareAll, OPEN_EXISTING, flags);
    if (named == INVALID_HANDLE_VALUE)
        return Unexpected(Error::system(Error::Kind::Open, path, GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    const bool examined = sys.getFileInformationByHandle(named, &info);
    const DWORD error = GetLastError();
    discard(named);
    if (!examined)
        return Unexpected(Error::system(Error::Kind::Stat, path, error));
    return identityOf(info);
}

Expected<bool> ByteFile::stillNamed() {
    const auto gone = [&] {
        return Unexpected(Error::system(Error::Kind::Gone, m_path, ERROR_FILE_NOT_FOUND));
    };
    // A file removed while open stays, under its name, until its last handle closes; its name
    // refuses every open meanwhile.
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(asHandle(m_handle), FileStandardInfo, &standard,
                                     sizeof standard) &&
        standard.DeletePending)
        return gone();
    BY_HANDLE_FILE_INFORMATION open{};
    if (!win32Calls().getFileInformationByHandle(asHandle(m_handle), &open))
        return Unexpected(Error::system(Error::Kind::Stat, m_path, GetLastError()));
    auto named = identify(m_path);
    if (!named) {
        const auto code = static_cast<DWORD>(named.error().errorNumber);
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return gone();
        return Unexpected(named.error());
    }
    return open.nNumberOfLinks > 0 && *named == identityOf(open);
}

void ByteFile::closeQuietly() {
    // Only reached on a path that already failed; that first error is the one reported.
    if (m_handle != -1)
        win32Calls().closeHandle(asHandle(std::exchange(m_handle, -1)));
}

Expected<bool> ByteFile::tryLock() {
    // Windows locks are mandatory: a locked byte cannot be read or written through any other
    // handle. So the lock is taken on one byte far beyond the end of any file, where it keeps
    // other Quenmoor saves and loads apart (each asks for the same byte) while other programs
    // go on reading and writing the data itself. It belongs to this handle, so it also keeps
    // apart threads of one process and one file named twice.
    OVERLAPPED where = at(0xFFFF'FFFF'FFFF'FFFEull);
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (m_access == Access::ReadOnly ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
    if (win32Calls().lockFileEx(asHandle(m_handle), flags, 1, 0, &where))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION)
        return false;
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return true; // a file system that keeps no locks: used as every other program does
    return Unexpected(Error::system(Error::Kind::Lock, m_path, error));
}

Expected<std::uint64_t> ByteFile::size() {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!win32Calls().getFileInformationByHandle(asHandle(m_handle), &info))
        return Unexpected(Error::system(Error::Kind::Stat, m_path, GetLastError()));
    return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

const steps::Code steps::kBadOffset = ERROR_INVALID_PARAMETER;
const steps::Code steps::kWroteNothing = ERROR_WRITE_FAULT;

ExpectedOf<std::size_t, steps::Code> steps::readOnce(std::intptr_t handle, std::uint64_t offset,
                                                     std::span<std::uint8_t> bytes) {
    OVERLAPPED where = at(offset);
    DWORD n = 0;
    const auto count = static_cast<DWORD>(std::min(bytes.size(), kMostPerCall));
    if (win32Calls().readFile(asHandle(handle), bytes.data(), count, &n, &where))
        return n;
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF)
        return 0; // a read that starts at or past the end
    return UnexpectedOf<Code>(error);
}

ExpectedOf<std::size_t, steps::Code> steps::writeOnce(std::intptr_t handle, std::uint64_t offset,
                                                      std::span<const std::uint8_t> bytes) {
    OVERLAPPED where = at(offset);
    DWORD n = 0;
    const auto count = static_cast<DWORD>(std::min(bytes.size(), kMostPerCall));
    if (!win32Calls().writeFile(asHandle(handle), bytes.data(), count, &n, &where))
        return UnexpectedOf<Code>(GetLastError());
    return n;
}

Expected<void> ByteFile::resize(std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Unexpected(Error::system(Error::Kind::Resize, m_path, ERROR_INVALID_PARAMETER));
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!win32Calls().setFileInformationByHandle(asHandle(m_handle), FileEndOfFileInfo, &end,
                                                 sizeof end))
        return Unexpected(Error::system(Error::Kind::Resize, m_path, GetLastError()));
    return {};
}

Expected<void> ByteFile::sync() {
    if (!win32Calls().flushFileBuffers(asHandle(m_handle)))
        return Unexpected(Error::system(Error::Kind::Flush, m_path, GetLastError()));
    return {};
}

struct steps::NewFile {
    HANDLE in = INVALID_HANDLE_VALUE;
    std::uint64_t length = 0;
    std::wstring finalName;
    HANDLE out = INVALID_HANDLE_VALUE;
    std::wstring temporary;   // the new file's name, once it exists
    bool goesOnClose = false; // marked to be removed when its handle closes
};

void steps::Drop::operator()(NewFile* file) const {
    const Win32Calls& sys = win32Calls();
    if (file->out != INVALID_HANDLE_VALUE)
        sys.closeHandle(file->out);
    if (!file->temporary.empty())
        sys.deleteFile(file->temporary.c_str());
    delete file;
}

// The new file is made under a short new name beside the target, unused so far: CREATE_NEW makes
// sure of it. Short, so that a target whose own name is as long as the folder takes still gets
// one. Until the copy is whole, the file goes when its handle closes, so a process killed during
// the copy leaves nothing behind (where the system cannot mark it so, it is removed on failure).
ExpectedOf<steps::NewFileHolder, steps::Code> steps::start(std::intptr_t source,
                                                           const std::string& target) {
    const Win32Calls& sys = win32Calls();
    NewFileHolder file(new NewFile{});
    file->in = asHandle(source);
    const auto wideTarget = toUtf16(target);
    if (!wideTarget)
        return UnexpectedOf<Code>(ERROR_NO_UNICODE_TRANSLATION);
    file->finalName = systemPath(*wideTarget);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!sys.getFileInformationByHandle(file->in, &info))
        return UnexpectedOf<Code>(GetLastError());
    file->length = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const std::wstring folder = file->finalName.substr(0, file->finalName.find_last_of(L'\\') + 1);
    static std::atomic<unsigned> counter = 0;
    for (int attempt = 0; file->out == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        const std::wstring name = folder + L".qm" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter++);
        file->out = sys.createFile(name.c_str(), GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL);
        if (file->out != INVALID_HANDLE_VALUE)
            file->temporary = name;
        else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return UnexpectedOf<Code>(GetLastError());
    }
    if (file->out == INVALID_HANDLE_VALUE)
        return UnexpectedOf<Code>(ERROR_FILE_EXISTS);
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    file->goesOnClose = sys.setFileInformationByHandle(file->out, FileDispositionInfo, &disposition,
                                                       sizeof disposition);
    return file;
}

std::uint64_t steps::sourceLength(const NewFile& file) {
    return file.length;
}

// Windows copies no file inside itself that this layer could ask for part by part.
bool steps::share(NewFile&) {
    return false;
}

ExpectedOf<std::pair<std::uint64_t, std::uint64_t>, steps::Code> steps::nextData(NewFile& file,
                                                                                 std::uint64_t at) {
    return std::pair{at, std::max(at, file.length)};
}

ExpectedOf<bool, steps::Code> steps::copyInSystem(NewFile&, std::uint64_t&, std::uint64_t) {
    return false;
}

std::intptr_t steps::output(const NewFile& file) {
    return reinterpret_cast<std::intptr_t>(file.out);
}

// A new file has the folder's access, as every file made there does; its length is the bytes
// written into it.
steps::Code steps::finish(NewFile& file) {
    if (!win32Calls().flushFileBuffers(file.out))
        return GetLastError();
    return 0;
}

ExpectedOf<steps::Code, steps::Code> steps::publish(NewFileHolder file) {
    const Win32Calls& sys = win32Calls();
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = FALSE;
    if (file->goesOnClose && !sys.setFileInformationByHandle(file->out, FileDispositionInfo,
                                                             &disposition, sizeof disposition))
        return UnexpectedOf<Code>(GetLastError());
    if (!sys.closeHandle(std::exchange(file->out, INVALID_HANDLE_VALUE)))
        return UnexpectedOf<Code>(GetLastError());
    // Write-through: the new name is on disk when the call returns.
    if (sys.moveFileEx(file->temporary.c_str(), file->finalName.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        file->temporary.clear();
        return Code{0};
    }
    const DWORD error = GetLastError();
    const std::wstring temporary = std::exchange(file->temporary, std::wstring());
    if (sys.deleteFile(temporary.c_str()) || GetLastError() != ERROR_FILE_NOT_FOUND)
        return UnexpectedOf<Code>(error);
    // The copy is no longer under its new name: it was moved into place, and only making sure
    // of that on disk failed. It stands, and is only told.
    return Code{error};
}

Expected<void> ByteFile::close() {
    const HANDLE handle = asHandle(std::exchange(m_handle, -1));
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    // The handle is gone even when CloseHandle reports a failure, so it is never retried.
    if (!win32Calls().closeHandle(handle))
        return Unexpected(Error::system(Error::Kind::Close, m_path, GetLastError()));
    return {};
}

} // namespace quenmoor
