// Backups on POSIX systems: the copy keeps the original's access and holes, leaves no name
// behind when it fails or the process is ended during it, works for any name that can be saved,
// and a backup in place is never reported as failed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <set>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <acl/libacl.h>

#include "tests/support/fake_posix_calls.h"
#include "tests/support/save_state_test_helpers.h"

namespace quenmoor {
namespace {

using namespace std::chrono_literals;
using test::Call;
using test::contains;
using test::FailingCall;
using test::FakePosixCalls;
using test::readFile;
using test::saveStateBytes;
using test::SaveStateFile;
using test::saveTexts;
using test::writeFile;

SaveOptions withBackup() {
    SaveOptions options;
    options.backupSuffix = ".bak";
    return options;
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path);
    return info;
}

// The ACL of a file in its short text form, "user::rw-,user:daemon:rw-,...".
std::string aclText(const std::string& path) {
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return "none";
    char* text = acl_to_any_text(acl, nullptr, ',', 0);
    std::string result = text ? text : "?";
    acl_free(text);
    acl_free(acl);
    return result;
}

// A process of its own that runs `body` and ends with what it returns. The body can tell the
// test it has reached a point (`reached()`), and then waits there to be ended.
class Child {
  public:
    explicit Child(const std::function<int()>& body) {
        int notes[2];
        if (pipe(notes) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            ::close(notes[0]);
            gNotes = notes[1];
            _exit(body());
        }
        ::close(notes[1]);
        m_notes = notes[0];
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        ::close(m_notes);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // In the child: tells the test this point is reached, then waits up to 10 seconds.
    static void reached() {
        if (gNotes >= 0 && ::write(gNotes, "!", 1) == 1)
            std::this_thread::sleep_for(10s);
    }

    // True when the child reached the point within `timeout`; false when it ended first.
    bool waitUntilReached(std::chrono::milliseconds timeout) {
        pollfd poll{m_notes, POLLIN, 0};
        char note = 0;
        return ::poll(&poll, 1, static_cast<int>(timeout.count())) == 1 &&
               ::read(m_notes, &note, 1) == 1;
    }

    void kill(int signalNumber) { ::kill(m_pid, signalNumber); }

    // The status waitpid gives.
    int wait() {
        int status = 0;
        waitpid(std::exchange(m_pid, -1), &status, 0);
        return status;
    }

  private:
    static inline int gNotes = -1;
    pid_t m_pid = -1;
    int m_notes = -1;
};

TEST_F(SaveStateFile, ABackupHasTheOriginalsAccessAndOwner) {
    // A named user with an ACL entry keeps that entry; the owning group gets no more than it
    // had (a copy of the mode alone would give it the mask: read and write).
    struct Case {
        const char* acl; // nullptr: the mode alone
        mode_t mode;
    };
    const Case cases[] = {
        {"user::rw-,user:daemon:rw-,group::---,mask::rw-,other::---", 0},
        {"user::rw-,group::r--,group:daemon:r--,mask::r--,other::---", 0},
        {nullptr, 0600},
        {nullptr, 0644},
        {nullptr, 02640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acl ? c.acl : "mode " + std::to_string(c.mode));
        writeFile(path, saveStateBytes(5, 3));
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.acl) {
            acl_t acl = acl_from_text(c.acl);
            ASSERT_NE(acl, nullptr);
            ASSERT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0) << strerror(errno);
            acl_free(acl);
        }
        // Owned by another user and group, as root may make it.
        if (geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), 1, 1), 0);
        }
        const struct stat before = statOf(path);
        const std::string originalAcl = aclText(path);

        auto saved = saveTexts(path, "7", "9", withBackup());
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        const std::string backup = path + ".bak";
        const struct stat copy = statOf(backup);
        EXPECT_EQ(aclText(backup), originalAcl);
        EXPECT_EQ(copy.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(copy.st_uid, before.st_uid);
        EXPECT_EQ(copy.st_gid, before.st_gid);
        EXPECT_EQ(readFile(backup), saveStateBytes(5, 3));
        std::filesystem::remove(backup);
    }
}

TEST_F(SaveStateFile, AFileSystemWithoutPermissionsStillGetsTheBackup) {
    // fchmod fails like this on a FAT volume through FUSE; the copy is made all the same.
    for (int error : {ENOSYS, EPERM, ENOTSUP}) {
        SCOPED_TRACE(strerror(error));
        writeFile(path, saveStateBytes(5, 3));
        Expected<SavedState> saved = SavedState{};
        {
            FailingCall noPermissions(Call::Fchmod, 1, error);
            saved = saveTexts(path, "7", "9", withBackup());
            EXPECT_EQ(noPermissions.seen(), 1);
        }
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        EXPECT_EQ(readFile(path + ".bak"), saveStateBytes(5, 3));
        EXPECT_EQ(readFile(path)[test::kLivesOffset], 9);
    }
}

TEST_F(SaveStateFile, ASparseFileIsBackedUpSparse) {
    // 8 MiB of which three blocks hold data: the start, the fields and one far on.
    const auto content = saveStateBytes(5, 3, 50000);
    const std::size_t size = 8u << 20;
    const std::size_t farOn = 6u << 20;
    const auto make = [&] {
        std::filesystem::remove(path);
        writeFile(path, content);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, "far", 3, static_cast<off_t>(farOn)), 3);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    };
    // copy_file_range refused, copied by hand: file systems that cannot, or across them; a
    // sandbox's filter (EPERM, EACCES); a file being run (ETXTBSY); a descriptor it will not
    // take (EBADF).
    const int refusals[] = {0,      EXDEV, ENOSYS, EOPNOTSUPP, EINVAL,
                            ENOTTY, EPERM, EACCES, ETXTBSY,    EBADF};
    for (const int refusal : refusals) {
        SCOPED_TRACE(refusal == 0 ? "copy_file_range"
                                  : std::string("refused: ") + strerror(refusal));
        make();
        const struct stat original = statOf(path);
        ASSERT_LT(original.st_blocks * 512, static_cast<blkcnt_t>(size) / 4);
        auto expected = readFile(path);
        Expected<SavedState> saved = SavedState{};
        {
            FakePosixCalls calls;
            if (refusal != 0)
                calls.fail(Call::CopyFileRange, 1, refusal);
            saved = saveTexts(path, "7", "9", withBackup());
        }
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        const struct stat backup = statOf(path + ".bak");
        EXPECT_EQ(backup.st_size, original.st_size);
        EXPECT_LE(backup.st_blocks, original.st_blocks);
        EXPECT_TRUE(readFile(path + ".bak") == expected);
    }
}

TEST_F(SaveStateFile, ABackupEndedPartWayLeavesNoNameBehind) {
    // A real process ended by a real signal while it copies: the folder then holds the file and
    // its older backup, both as they were, and nothing else. Without unnamed files, the copy's
    // short name is removed on SIGINT, SIGTERM and SIGHUP (SIGKILL cannot be caught).
    struct Case {
        int signalNumber;
        bool unnamedFiles;
    };
    const Case cases[] = {{SIGKILL, true}, {SIGINT, true},   {SIGTERM, true},
                          {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}};
    const auto original = saveStateBytes(5, 3, 4u << 20);
    const std::vector<std::uint8_t> olderBackup{1, 2, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signalNumber)) +
                     (c.unnamedFiles ? "" : ", without O_TMPFILE"));
        writeFile(path, original);
        writeFile(path + ".bak", olderBackup);
        const auto namesBefore = namesIn(dir.path());
        Child child([&] {
            for (int s : {SIGINT, SIGTERM, SIGHUP})
                std::signal(s, SIG_DFL); // as a program started from a shell has them
            FakePosixCalls calls;
            if (!c.unnamedFiles)
                calls.fail(Call::OpenAt, 1, EOPNOTSUPP);
            calls.before([](Call call, int) {
                if (call == Call::CopyFileRange || call == Call::Pwrite)
                    Child::reached();
            });
            return saveTexts(path, "7", "9", withBackup()).has_value() ? 0 : 1;
        });
        ASSERT_TRUE(child.waitUntilReached(10s)) << "the copy never started";
        child.kill(c.signalNumber);
        const int status = child.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber);
        EXPECT_EQ(namesIn(dir.path()), namesBefore);
        EXPECT_EQ(readFile(path + ".bak"), olderBackup);
        EXPECT_TRUE(readFile(path) == original);
    }
}

TEST_F(SaveStateFile, AnyNameThatCanBeSavedCanBeBackedUp) {
    // 251 bytes, so the backup's name is 255, the most most file systems take: the copy's
    // temporary name must not be longer.
    const std::string longest = dir.file(std::string(247, 'n') + ".gs0");
    writeFile(longest, saveStateBytes(5, 3));
    auto saved = saveTexts(longest, "7", "9", withBackup());
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(readFile(longest + ".bak"), saveStateBytes(5, 3));
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);
}

TEST_F(SaveStateFile, ABackupInPlaceIsNeverReportedAsFailed) {
    // Failures before the rename are in ABackupIsMadeWholeBeforeTheFirstWriteOrTheFileIsNotTouched.
    const auto original = saveStateBytes(5, 3);
    const std::vector<std::uint8_t> olderBackup{1, 2, 3};
    const std::string copy = path + ".bak";
    struct Failure {
        Call call;
        int nth;
    };
    // Once renamed into place, the backup stands: a folder that cannot be opened or flushed is
    // a warning, and the save goes on.
    const Failure afterRename[] = {{Call::OpenAt, 2}, {Call::Fsync, 2}};
    for (const auto& f : afterRename) {
        SCOPED_TRACE(std::string(test::callName(f.call)) + " #" + std::to_string(f.nth));
        writeFile(path, original);
        writeFile(copy, olderBackup);
        Expected<SavedState> saved = SavedState{};
        {
            FailingCall failing(f.call, f.nth, EIO);
            saved = saveTexts(path, "7", "9", withBackup());
        }
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        ASSERT_EQ(saved->warnings.size(), 1u);
        EXPECT_EQ(saved->warnings[0].message(),
                  "The backup of \"" + path + "\" is in \"" + copy +
                      "\", but that name may not survive a crash: Input/output error");
        EXPECT_EQ(readFile(copy), original);
        EXPECT_EQ(readFile(path)[test::kLivesOffset], 9);
        EXPECT_EQ(namesIn(dir.path()).size(), 2u);
    }
}

TEST_F(SaveStateFile, ABackupInAFolderTheUserMayWriteButNotReadStands) {
    // A user other than root (root reads any folder): a folder of mode 333 takes the backup,
    // but cannot be opened to flush it.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the save as another user";
    constexpr uid_t kNobody = 65534;
    const std::string folder = dir.file("drop");
    std::filesystem::create_directory(folder);
    ::chmod(dir.path().c_str(), 0711);
    const std::string file = folder + "/dizzy.gs0";
    const std::string copy = file + ".bak";
    writeFile(file, saveStateBytes(5, 3));
    writeFile(copy, {1, 2, 3});
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(copy.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);

    int messages[2];
    ASSERT_EQ(pipe(messages), 0);
    Child child([&] {
        ::close(messages[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            return 3;
        auto saved = saveTexts(file, "7", "9", withBackup());
        std::string text = saved ? (saved->warnings.empty() ? std::string("no warning")
                                                            : saved->warnings[0].message())
                                 : saved.error().message();
        return ::write(messages[1], text.data(), text.size()) >= 0 && saved ? 0 : 1;
    });
    ::close(messages[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(messages[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(messages[0]);
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_EQ(said, "The backup of \"" + file + "\" is in \"" + copy +
                        "\", but that name may not survive a crash: Permission denied");
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(readFile(copy), saveStateBytes(5, 3));
    EXPECT_EQ(readFile(file)[test::kLivesOffset], 9);
    EXPECT_EQ(namesIn(folder).size(), 2u);
}

} // namespace
} // namespace quenmoor
