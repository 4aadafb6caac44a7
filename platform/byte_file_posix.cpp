#include "platform/byte_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/byte_file_steps.h"
#include "platform/descriptor_file.h"
#include "platform/posix_calls.h"

#include <sys/acl.h>

#include <acl/libacl.h>
#include <dirent.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quenmoor {
namespace {

const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "a special file";
}

// Repeats a system call that a signal interrupted before it did anything; every call here
// returns a negative value on failure.
template <class Call> auto retryInterrupted(Call call) {
    for (;;) {
        auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

// The folder that holds `path`, as a path to open.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

using descriptor::identityOf;

// Closes a descriptor that is no longer wanted on a path that has already failed or succeeded;
// nothing was written through it, so there is nothing its close could lose.
void discard(int fd) {
    posixCalls().close(fd);
}

} // namespace

namespace {

// The name of the kernel's own file system `fd` is on (proc, sysfs and the like), or nothing
// for a file system that keeps files. What looks like a regular file there is the kernel's
// settings and state: a write changes the running system, and a read can have effects too.
const char* kernelFileSystem(int fd) {
    struct statfs info {};
    if (fstatfs(fd, &info) != 0)
        return nullptr; // not known to be one: the open goes on and says what is wrong
    struct Known {
        decltype(info.f_type) type;
        const char* name;
    };
    static constexpr Known kKernel[] = {
        {PROC_SUPER_MAGIC, "proc"},       {SYSFS_MAGIC, "sysfs"},
        {DEBUGFS_MAGIC, "debugfs"},       {TRACEFS_MAGIC, "tracefs"},
        {SECURITYFS_MAGIC, "securityfs"}, {CGROUP_SUPER_MAGIC, "cgroup"},
        {CGROUP2_SUPER_MAGIC, "cgroup2"}, {BPF_FS_MAGIC, "bpf"},
        {PSTOREFS_MAGIC, "pstore"},       {EFIVARFS_MAGIC, "efivarfs"},
        {SELINUX_MAGIC, "selinuxfs"},     {SMACK_MAGIC, "smackfs"},
        {DEVPTS_SUPER_MAGIC, "devpts"},   {NSFS_MAGIC, "nsfs"},
        {BINFMTFS_MAGIC, "binfmt_misc"},  {0x62656570, "configfs"},
        {0x65735543, "fusectl"},
    };
    for (const Known& known : kKernel)
        if (info.f_type == known.type)
            return known.name;
    return nullptr;
}

// A descriptor that only names the regular file at `path`, and what the system says of it:
// opening it reads, writes and wakes nothing, whatever the path turns out to name.
Expected<int> nameRegularFile(const std::string& path, struct stat& info) {
    const PosixCalls& sys = posixCalls();
    const int named =
        retryInterrupted([&] { return sys.open(path.c_str(), O_PATH | O_CLOEXEC, 0); });
    if (named < 0)
        return Unexpected(Error::system(Error::Kind::Open, path, errno));
    if (sys.fstat(named, &info) != 0) {
        const int error = errno;
        discard(named);
        return Unexpected(Error::system(Error::Kind::Stat, path, error));
    }
    if (!S_ISREG(info.st_mode)) {
        discard(named);
        return Unexpected(Error::forFile(Error::Kind::NotRegular, path, fileKind(info.st_mode)));
    }
    if (const char* kernel = kernelFileSystem(named)) {
        discard(named);
        return Unexpected(
            Error::forFile(Error::Kind::NotRegular, path,
                           std::string("a file of the kernel's ") + kernel + " file system"));
    }
    return named;
}

// Opens with `openOnce` for as long as another program's lease refuses it, as `clock` allows.
// Gives the descriptor, or why there is none.
Expected<int> openPastLeases(const std::function<int()>& openOnce, const std::string& path,
                             WaitClock& clock) {
    int fd = openOnce();
    for (; fd < 0 && errno == EWOULDBLOCK; fd = openOnce())
        if (auto ended =
                clock.held(path, "kept it leased", "it holds a lease on the file", EWOULDBLOCK))
            return Unexpected(std::move(*ended));
    if (fd < 0)
        return Unexpected(Error::system(Error::Kind::Open, path, errno));
    return fd;
}

// A file opened again by its path must still be the regular file examined before.
Expected<void> stillTheFileExamined(int fd, const std::string& path,
                                    const ByteFile::Identity& examined) {
    struct stat now {};
    if (posixCalls().fstat(fd, &now) != 0)
        return Unexpected(Error::system(Error::Kind::Stat, path, errno));
    if (identityOf(now) != examined || !S_ISREG(now.st_mode))
        return Unexpected(Error::forFile(
            Error::Kind::Open, path, "it was replaced by another file while it was being opened"));
    return {};
}

} // namespace

Expected<ByteFile> ByteFile::openWith(const std::string& path, Access access, WaitClock& clock) {
    if (auto checked = checkName(path); !checked)
        return Unexpected(checked.error());
    const PosixCalls& sys = posixCalls();
    struct stat info {};
    const auto named = nameRegularFile(path, info);
    if (!named)
        return Unexpected(named.error());

    // Then that very file, opened for I/O. O_NONBLOCK: where another program holds a lease on
    // the file, the open fails at once (and asks the holder to let go) instead of waiting for
    // the kernel's lease-break time unseen.
    const int flags =
        (access == Access::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const std::string self = "/proc/self/fd/" + std::to_string(*named);
    bool checkIdentity = false;
    const auto openOnce = [&] {
        int opened = retryInterrupted(
            [&] { return sys.open(checkIdentity ? path.c_str() : self.c_str(), flags, 0); });
        if (opened < 0 && errno == ENOENT && !checkIdentity) {
            // No /proc here: the path is opened again, and must still name the file just
            // examined.
            checkIdentity = true;
            opened = retryInterrupted([&] { return sys.open(path.c_str(), flags, 0); });
        }
        return opened;
    };
    const auto fd = openPastLeases(openOnce, path, clock);
    discard(*named);
    if (!fd)
        return Unexpected(fd.error());
    ByteFile file(path, *fd, access, identityOf(info));
    if (checkIdentity)
        if (auto same = stillTheFileExamined(*fd, path, file.m_identity); !same)
            return Unexpected(same.error());
    return file;
}

Expected<ByteFile::Identity> ByteFile::identify(const std::string& path, LastLink lastLink) {
    if (auto named = checkName(path); !named)
        return Unexpected(named.error());
    const PosixCalls& sys = posixCalls();
    const int flags = O_PATH | O_CLOEXEC | (lastLink == LastLink::Own ? O_NOFOLLOW : 0);
    const int named = retryInterrupted([&] { return sys.open(path.c_str(), flags, 0); });
    if (named < 0)
        return Unexpected(Error::system(Error::Kind::Open, path, errno));
    struct stat info {};
    const bool examined = sys.fstat(named, &info) == 0;
    const int error = errno;
    discard(named);
    if (!examined)
        return Unexpected(Error::system(Error::Kind::Stat, path, error));
    return identityOf(info);
}

Expected<bool> ByteFile::stillNamed() {
    const PosixCalls& sys = posixCalls();
    struct stat open {};
    if (sys.fstat(static_cast<int>(m_handle), &open) != 0)
        return Unexpected(Error::system(Error::Kind::Stat, m_path, errno));
    struct stat named {};
    if (retryInterrupted([&] { return sys.stat(m_path.c_str(), &named); }) != 0) {
        if (errno == ENOENT)
            return Unexpected(Error::system(Error::Kind::Gone, m_path, ENOENT));
        return Unexpected(Error::system(Error::Kind::Stat, m_path, errno));
    }
    return open.st_nlink > 0 && identityOf(named) == identityOf(open);
}

void ByteFile::closeQuietly() {
    // Only reached on a path that already failed; that first error is the one reported.
    if (m_handle >= 0)
        posixCalls().close(static_cast<int>(std::exchange(m_handle, -1)));
}

Expected<bool> ByteFile::tryLock() {
    struct flock request {};
    request.l_type = m_access == Access::ReadOnly ? F_RDLCK : F_WRLCK;
    request.l_whence = SEEK_SET; // from the first byte to beyond the end, however it grows
    request.l_start = 0;
    request.l_len = 0;
    request.l_pid = 0;
    // An open-file-description lock: it belongs to this open file, not to the process, so it
    // also keeps apart threads of one process and one file named twice.
    for (;;) {
        if (posixCalls().setLock(static_cast<int>(m_handle), &request) == 0)
            return true;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EACCES)
            return false;
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL)
            return true; // a file system that keeps no locks: used as every other program does
        return Unexpected(Error::system(Error::Kind::Lock, m_path, error));
    }
}

Expected<std::uint64_t> ByteFile::size() {
    struct stat info {};
    return descriptor::lengthOf(posixCalls().fstat(static_cast<int>(m_handle), &info), info,
                                m_path);
}

const steps::Code steps::kBadOffset = EINVAL;
const steps::Code steps::kWroteNothing = EIO;

ExpectedOf<std::size_t, steps::Code> steps::readOnce(std::intptr_t handle, std::uint64_t offset,
                                                     std::span<std::uint8_t> bytes) {
    return descriptor::moved(retryInterrupted([&] {
        return posixCalls().pread(static_cast<int>(handle), bytes.data(), bytes.size(),
                                  static_cast<off_t>(offset));
    }));
}

ExpectedOf<std::size_t, steps::Code> steps::writeOnce(std::intptr_t handle, std::uint64_t offset,
                                                      std::span<const std::uint8_t> bytes) {
    return descriptor::moved(retryInterrupted([&] {
        return posixCalls().pwrite(static_cast<int>(handle), bytes.data(), bytes.size(),
                                   static_cast<off_t>(offset));
    }));
}

Expected<void> ByteFile::resize(std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return Unexpected(Error::system(Error::Kind::Resize, m_path, EINVAL));
    const PosixCalls& sys = posixCalls();
    const int fd = static_cast<int>(m_handle);
    struct stat info {};
    if (sys.fstat(fd, &info) != 0)
        return Unexpected(Error::system(Error::Kind::Stat, m_path, errno));
    if (static_cast<std::uint64_t>(info.st_size) < length) {
        // Growing: the new bytes are given their place on disk first, so a full disk refuses
        // the whole length now rather than a write into it later.
        const off_t from = info.st_size;
        const off_t count = static_cast<off_t>(length) - from;
        if (retryInterrupted([&] { return sys.fallocate(fd, 0, from, count); }) == 0)
            return {};
        if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
            return Unexpected(Error::system(Error::Kind::Resize, m_path, errno));
    }
    if (retryInterrupted([&] { return sys.ftruncate(fd, static_cast<off_t>(length)); }) != 0)
        return Unexpected(Error::system(Error::Kind::Resize, m_path, errno));
    return {};
}

Expected<void> ByteFile::sync() {
    if (retryInterrupted([&] { return posixCalls().fsync(static_cast<int>(m_handle)); }) != 0)
        return Unexpected(Error::system(Error::Kind::Flush, m_path, errno));
    return {};
}

namespace {

// Names of copies under way that are not yet in place: removed when SIGINT, SIGTERM or SIGHUP
// ends the process, where nothing else in the process has taken those signals. Each slot holds
// a folder's descriptor and a short name in it; the handler reads them without locks, so a slot
// is claimed, filled and only then published through its descriptor.
struct PendingName {
    std::atomic<int> folder{-1}; // -1: free; -2: being filled
    std::array<char, 32> name{};
};
std::array<PendingName, 256> gPending;
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

void removePendingAndEnd(int signalNumber) {
    const int savedErrno = errno;
    for (PendingName& slot : gPending) {
        const int folder = slot.folder.load();
        if (folder >= 0)
            unlinkat(folder, slot.name.data(), 0);
    }
    // The handler was reset to the default on entry: the signal now ends the process as it
    // would have without it.
    raise(signalNumber);
    errno = savedErrno;
}

// Asked again for every such name, so that a program that takes the signals itself later on
// (to finish its copies, then end) keeps its own handling.
void watchEndingSignals() {
    for (int signalNumber : kEndingSignals) {
        struct sigaction now {};
        if (sigaction(signalNumber, nullptr, &now) != 0)
            continue;
        if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL)
            continue; // handled or ignored: the program finishes its copies itself
        struct sigaction ours {};
        ours.sa_handler = removePendingAndEnd;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(signalNumber, &ours, nullptr);
    }
}

// A name that is removed if the process is ended by one of those signals while it exists.
class PendingNameGuard {
  public:
    PendingNameGuard(int folder, const std::string& name) {
        watchEndingSignals();
        if (name.size() >= PendingName{}.name.size())
            return;
        for (PendingName& slot : gPending) {
            int expected = -1;
            if (slot.folder.compare_exchange_strong(expected, -2)) {
                std::memcpy(slot.name.data(), name.c_str(), name.size() + 1);
                slot.folder.store(folder);
                m_slot = &slot;
                return;
            }
        }
    }
    ~PendingNameGuard() {
        if (m_slot)
            m_slot->folder.store(-1);
    }
    PendingNameGuard(const PendingNameGuard&) = delete;
    PendingNameGuard& operator=(const PendingNameGuard&) = delete;

  private:
    PendingName* m_slot = nullptr;
};

// A short name no file in the folder is likely to have, of at most `longest` bytes, so that a
// target whose own name is as long as the folder takes still gets one.
std::string temporaryName(std::size_t longest) {
    static std::atomic<std::uint64_t> counter = 0;
    std::uint64_t x =
        (static_cast<std::uint64_t>(getpid()) << 32) ^ counter++ ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64: neighbouring inputs give unrelated names
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    char text[24];
    std::snprintf(text, sizeof text, ".qm%012llx",
                  static_cast<unsigned long long>(x & 0xFFFFFFFFFFFFull));
    return std::string(text).substr(0, std::max<std::size_t>(longest, 4));
}

std::size_t longestName(int folder) {
    const long longest = fpathconf(folder, _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

bool unsupported(int error) {
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EXDEV ||
           error == ENOTTY;
}

// Errors after which a copy in the kernel (copy_file_range) is given up for plain reads and
// writes, the list GNU cp falls back on:
// - ENOSYS, EOPNOTSUPP, ENOTTY, EINVAL: the kernel or the file system has no such copy;
// - EXDEV: across file systems (kernels before 5.3, and some file systems still);
// - EPERM, EACCES: a seccomp filter refuses the call, as container sandboxes' profiles do;
// - ETXTBSY: a file system that will not copy into or out of a program being run (NFS);
// - EBADF: a descriptor the call will not take (some FUSE and network file systems).
// Plain reads and writes then either work or fail with the real reason.
bool copyRefusedInKernel(int error) {
    return unsupported(error) || error == EPERM || error == EACCES || error == ETXTBSY ||
           error == EBADF;
}

// The group bits for a copy on a file system that keeps no ACL: no more than the owning group
// had, instead of the mask that covered the named users and groups too.
mode_t modeWithoutAcl(acl_t acl, mode_t mode) {
    mode_t group = 0;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t permissions;
        if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_GROUP_OBJ ||
            acl_get_permset(entry, &permissions) != 0)
            continue;
        group = (acl_get_perm(permissions, ACL_READ) == 1 ? S_IRGRP : 0) |
                (acl_get_perm(permissions, ACL_WRITE) == 1 ? S_IWGRP : 0) |
                (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? S_IXGRP : 0);
    }
    return (mode & 07707) | (group & mode & 070);
}

// Gives `out` the access `in` has: owner and group where this user may set them, then the
// ACL, or the mode bits where the file has none. A file system that keeps no permissions is
// no failure. Gives 0 or the errno of the failure.
int copyAccess(int in, int out, const struct stat& info) {
    const PosixCalls& sys = posixCalls();
    if (sys.fchown(out, info.st_uid, info.st_gid) != 0) {
        // A user who may not give the file away may still give it a group they are in.
        if (errno != EPERM || sys.fchown(out, static_cast<uid_t>(-1), info.st_gid) != 0)
            if (errno != EPERM && errno != EINVAL && !unsupported(errno))
                return errno;
    }
    // After the owner, which clears the set-user-ID and set-group-ID bits.
    if (sys.fchmod(out, info.st_mode & 07777) != 0 && errno != EPERM && !unsupported(errno))
        return errno;
    acl_t acl = acl_get_fd(in);
    if (!acl)
        return errno == ENOTSUP || errno == ENOSYS ? 0 : errno;
    int result = 0;
    if (acl_equiv_mode(acl, nullptr) != 0 && acl_set_fd(out, acl) != 0) {
        result = errno;
        if (result == ENOTSUP || result == ENOSYS) {
            result = 0;
            if (sys.fchmod(out, modeWithoutAcl(acl, info.st_mode)) != 0 && errno != EPERM &&
                !unsupported(errno))
                result = errno;
        }
    }
    acl_free(acl);
    return result;
}

} // namespace

// The folder of the target is held, so every name below is made in the same one, whatever is
// renamed meanwhile.
struct steps::NewFile {
    int in = -1;
    struct stat info {};
    int folder = -1;
    std::string finalName;
    std::size_t longest = 255; // the longest name the folder takes
    int out = -1;
    std::string name; // the new file's temporary name, once it has one
    std::optional<PendingNameGuard> pending;
    bool shared = false;  // its data is the source's own (a reflink)
    bool inPlace = false; // it has the target's name already
};

void steps::Drop::operator()(NewFile* file) const {
    const PosixCalls& sys = posixCalls();
    if (file->out >= 0)
        sys.close(file->out);
    if (!file->name.empty())
        sys.unlinkAt(file->folder, file->name.c_str(), 0);
    file->pending.reset();
    if (file->folder >= 0)
        sys.close(file->folder);
    delete file;
}

namespace {

// A new file under a temporary name carries a lock for as long as the copy that made it is under
// way, from before it has the name until it has the target's: a temporary whose lock anyone can
// take was left by a copy that can no longer finish (its process was killed).
bool holdAsPending(int fd) {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    return posixCalls().setLock(fd, &request) == 0;
}

// Whether `name` has the shape of a temporary name a copy gives (temporaryName()).
bool isTemporaryName(const char* name) {
    if (std::strncmp(name, ".qm", 3) != 0 || std::strlen(name) != 15)
        return false;
    for (const char* c = name + 3; *c; ++c)
        if (!std::isxdigit(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// Removes the temporaries that copies killed in this folder left behind: names of a
// temporary's shape, regular files of this user, whose lock no process holds (so the copy that
// made them has ended without giving them the target's name). Looked at once per folder in a
// process. Only a file made where the system has no unnamed files can be taken for one left
// behind, in the moment between its making and its lock: its copy then fails, and says so.
void removeLeftTemporaries(int folder) {
    struct stat info {};
    if (fstat(folder, &info) != 0)
        return;
    static std::mutex mutex;
    static std::set<std::pair<dev_t, ino_t>> seen;
    {
        std::lock_guard lock(mutex);
        if (!seen.emplace(info.st_dev, info.st_ino).second)
            return;
    }
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return;
    DIR* entries = fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const int fd = openat(folder, entry->d_name,
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat left {};
        struct flock probe {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        const bool stale = fstat(fd, &left) == 0 && S_ISREG(left.st_mode) &&
                           left.st_uid == geteuid() && fcntl(fd, F_OFD_SETLK, &probe) == 0;
        // Removed while this process holds the lock: no copy can take the name back meanwhile.
        if (stale)
            unlinkat(folder, entry->d_name, 0);
        ::close(fd);
    }
    closedir(entries);
}

// Where the file system cannot make a file with no name, it is made under a short name that is
// removed when the copy fails or the process is interrupted.
int makeNamed(steps::NewFile& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(file.longest);
        file.pending.emplace(file.folder, name);
        file.out = retryInterrupted([&] {
            return posixCalls().openAt(file.folder, name.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        });
        if (file.out >= 0) {
            file.name = std::move(name);
            holdAsPending(file.out);
            return 0;
        }
        file.pending.reset();
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Gives the new file, which has no name yet, a short temporary one beside the target: linkat
// cannot replace a name, so the target's own is given by a rename after it.
int giveName(steps::NewFile& file) {
    const PosixCalls& sys = posixCalls();
    const std::string self = "/proc/self/fd/" + std::to_string(file.out);
    // Where the target's name is free, the file takes it at once: no temporary name at all.
    const auto link = [&](const std::string& name) {
        int linked =
            sys.linkAt(AT_FDCWD, self.c_str(), file.folder, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) // no /proc here
            linked = sys.linkAt(file.out, "", file.folder, name.c_str(), AT_EMPTY_PATH);
        return linked;
    };
    if (link(file.finalName) == 0) {
        file.inPlace = true;
        return 0;
    }
    if (errno != EEXIST)
        return errno;
    holdAsPending(file.out);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryName(file.longest);
        file.pending.emplace(file.folder, candidate);
        if (link(candidate) == 0) {
            file.name = std::move(candidate);
            return 0;
        }
        file.pending.reset();
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Forces the folder's new entry to disk; gives 0 or the errno of the failure.
int flushFolder(int folder) {
    const PosixCalls& sys = posixCalls();
    const int flushable = retryInterrupted(
        [&] { return sys.openAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (flushable < 0)
        return errno;
    const bool synced = retryInterrupted([&] { return sys.fsync(flushable); }) == 0;
    const int syncError = errno;
    sys.close(flushable);
    return synced ? 0 : syncError;
}

} // namespace

ExpectedOf<steps::NewFileHolder, steps::Code> steps::start(std::intptr_t source,
                                                           const std::string& target) {
    const PosixCalls& sys = posixCalls();
    NewFileHolder file(new NewFile{});
    file->in = static_cast<int>(source);
    if (sys.fstat(file->in, &file->info) != 0)
        return UnexpectedOf<Code>(errno);
    const std::size_t slash = target.find_last_of('/');
    file->finalName = slash == std::string::npos ? target : target.substr(slash + 1);
    if (file->finalName.empty())
        return UnexpectedOf<Code>(EISDIR);
    const std::string folderPath = folderOf(target);
    file->folder = retryInterrupted(
        [&] { return sys.open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0); });
    if (file->folder < 0)
        return UnexpectedOf<Code>(errno);
    file->longest = longestName(file->folder);
    removeLeftTemporaries(file->folder);
    // A file with no name vanishes with the process if it is killed.
    file->out = retryInterrupted([&] {
        return sys.openAt(file->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0600);
    });
    if (file->out < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return UnexpectedOf<Code>(errno);
        if (const int error = makeNamed(*file); error != 0)
            return UnexpectedOf<Code>(error);
    }
    return file;
}

std::uint64_t steps::sourceLength(const NewFile& file) {
    return static_cast<std::uint64_t>(file.info.st_size);
}

bool steps::share(NewFile& file) {
    file.shared = posixCalls().cloneFile(file.out, file.in) == 0;
    return file.shared;
}

ExpectedOf<std::pair<std::uint64_t, std::uint64_t>, steps::Code> steps::nextData(NewFile& file,
                                                                                 std::uint64_t at) {
    const PosixCalls& sys = posixCalls();
    const auto size = sourceLength(file);
    const off_t data = sys.lseek(file.in, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
        if (errno == ENXIO)
            return std::pair{at, at}; // only a hole from here on
        if (!unsupported(errno))
            return UnexpectedOf<Code>(errno);
        return std::pair{at, size}; // no holes known: all of it is data
    }
    const off_t hole = sys.lseek(file.in, data, SEEK_HOLE);
    if (hole < 0 && !unsupported(errno))
        return UnexpectedOf<Code>(errno);
    const auto end = hole < 0 ? size : std::min(static_cast<std::uint64_t>(hole), size);
    return std::pair{static_cast<std::uint64_t>(data), end};
}

ExpectedOf<bool, steps::Code> steps::copyInSystem(NewFile& file, std::uint64_t& from,
                                                  std::uint64_t to) {
    while (from < to) {
        off_t inAt = static_cast<off_t>(from);
        off_t outAt = inAt;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, 1 << 30));
        const ssize_t n = retryInterrupted(
            [&] { return posixCalls().copyFileRange(file.in, &inAt, file.out, &outAt, want); });
        if (n == 0)
            return true; // the source ended early
        if (n < 0 && copyRefusedInKernel(errno))
            return false;
        if (n < 0)
            return UnexpectedOf<Code>(errno);
        from += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::intptr_t steps::output(const NewFile& file) {
    return file.out;
}

steps::Code steps::finish(NewFile& file) {
    const PosixCalls& sys = posixCalls();
    // The length, holes at the end included.
    if (!file.shared &&
        retryInterrupted([&] { return sys.ftruncate(file.out, file.info.st_size); }) != 0)
        return errno;
    if (const int error = copyAccess(file.in, file.out, file.info); error != 0)
        return error;
    if (retryInterrupted([&] { return sys.fsync(file.out); }) != 0)
        return errno;
    return 0;
}

ExpectedOf<steps::Code, steps::Code> steps::publish(NewFileHolder file) {
    const PosixCalls& sys = posixCalls();
    if (file->name.empty())
        if (const int error = giveName(*file); error != 0)
            return UnexpectedOf<Code>(error);
    // The temporary's lock outlives the close, in a second descriptor of the same open file,
    // until the file has the target's name.
    const int keeper = file->inPlace ? -1 : fcntl(file->out, F_DUPFD_CLOEXEC, 0);
    const int out = std::exchange(file->out, -1);
    const bool closed = sys.close(out) == 0 || errno == EINTR;
    const int closeError = errno;
    const bool renamed =
        closed && (file->inPlace || sys.renameAt(file->folder, file->name.c_str(), file->folder,
                                                 file->finalName.c_str()) == 0);
    const int renameError = errno;
    if (keeper >= 0)
        ::close(keeper);
    if (!closed)
        return UnexpectedOf<Code>(closeError);
    if (!renamed)
        return UnexpectedOf<Code>(renameError);
    file->name.clear();
    file->pending.reset();
    // The copy is in place from here on: a folder that cannot be flushed does not undo it.
    return static_cast<Code>(flushFolder(file->folder));
}

Expected<void> ByteFile::close() {
    const auto fd = static_cast<int>(std::exchange(m_handle, -1));
    if (fd < 0)
        return {};
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (posixCalls().close(fd) != 0 && errno != EINTR)
        return Unexpected(Error::system(Error::Kind::Close, m_path, errno));
    return {};
}

} // namespace quenmoor
