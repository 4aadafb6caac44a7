// Loading and saving on POSIX systems: what the file layer does with FIFOs, leases, locks and
// the file-size limit.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/platform/failing_calls.h"
#include "tests/support/fake_posix_calls.h"
#include "tests/support/lease_holder.h"
#include "tests/support/save_state_test_helpers.h"

namespace quenmoor {
namespace {

using namespace std::chrono_literals;
using test::Call;
using test::contains;
using test::FailingCall;
using test::FakePosixCalls;
using test::HeldLock;
using test::kLivesOffset;
using test::kStarsOffset;
using test::LeaseHolder;
using test::livesOf;
using test::loadValues;
using test::readFile;
using test::saveStateBytes;
using test::SaveStateFile;
using test::saveTexts;
using test::saveValues;
using test::starsOf;
using test::writeFile;

TEST_F(SaveStateFile, WritesExactlyTheTwoFieldBytesInOneWrite) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);

    FakePosixCalls calls;
    auto saved = saveTexts(path, " 255 ", "0.4");
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(saved->before, (FieldValues{5, 3}));
    EXPECT_EQ(saved->after, (FieldValues{255, 0}));

    auto expected = original;
    expected[kStarsOffset] = 0xFF;
    expected[kLivesOffset] = 0x00;
    EXPECT_EQ(readFile(path), expected);

    // One write of the span from the first field to the last: a process killed at any moment
    // leaves both values old or both new. It comes after the lock and the look at what the name
    // leads to now, before the flush.
    std::vector<test::MadeCall> writes;
    std::vector<Call> order;
    for (const auto& call : calls.calls()) {
        if (call.call == Call::Pwrite)
            writes.push_back(call);
        if (call.call != Call::Open && call.call != Call::Fstat && call.call != Call::Close)
            order.push_back(call.call);
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, static_cast<off_t>(kStarsOffset));
    EXPECT_EQ(writes[0].count, kLivesOffset - kStarsOffset + 1);
    EXPECT_EQ(order, (std::vector<Call>{Call::SetLock, Call::Stat, Call::Pread, Call::Pwrite,
                                        Call::Fsync}));
}

TEST_F(SaveStateFile, OneFieldAloneIsThatByteAlone) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);

    FakePosixCalls calls;
    auto saved = saveTexts(path, std::nullopt, "9");
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(saved->after, (FieldValues{5, 9}));
    auto expected = original;
    expected[kLivesOffset] = 9;
    EXPECT_EQ(readFile(path), expected);
    ASSERT_EQ(calls.count(Call::Pwrite), 1);
    for (const auto& call : calls.calls()) {
        if (call.call == Call::Pwrite) {
            EXPECT_EQ(call.count, 1u);
        }
    }
}

TEST_F(SaveStateFile, AnySymbolicLinkToAFileIsFollowed) {
    writeFile(path, saveStateBytes(5, 3));
    const std::string link = dir.file("link.gs1");
    std::filesystem::create_symlink(path, link);
    ASSERT_TRUE(saveTexts(link, "8", "2").has_value());
    EXPECT_EQ(readFile(path)[kStarsOffset], 8);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(SaveStateFile, WhatIsNotARegularFileIsRefusedWithoutBeingOpenedForIo) {
    const std::string folder = dir.file("folder.gs2");
    std::filesystem::create_directory(folder);
    const std::string fifo = dir.file("fifo.gs3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("socket.gs4");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        const char* kind;
    };
    const Case cases[] = {{folder, "a directory"},
                          {fifo, "a FIFO"},
                          {socketPath, "a socket"},
                          {"/dev/null", "a character device"}};
    for (const auto& c : cases) {
        for (bool save : {false, true}) {
            SCOPED_TRACE(c.path + (save ? ", save" : ", load"));
            FakePosixCalls calls;
            auto result = save ? saveValues(c.path, "1", "1") : loadValues(c.path);
            ASSERT_FALSE(result.has_value());
            // Load and save say the same thing.
            EXPECT_EQ(result.error().message(),
                      "Cannot open \"" + c.path + "\": it is " + c.kind + ", not a regular file");
            ASSERT_EQ(calls.count(Call::Open), 1);
            EXPECT_EQ(calls.calls().front().flags & O_PATH, O_PATH);
        }
    }
    close(sock);
}

TEST_F(SaveStateFile, AFifoWithAWaitingWriterIsRefusedAndTheWriterKeepsWaiting) {
    const std::string fifo = dir.file("waiting.gs0");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Blocks until a reader opens the FIFO; then writes, and would die of SIGPIPE if that
        // reader had gone again.
        signal(SIGPIPE, SIG_DFL);
        const int fd = open(fifo.c_str(), O_WRONLY);
        _exit(fd >= 0 && write(fd, "x", 1) == 1 ? 0 : 1);
    }
    for (bool save : {false, true}) {
        auto failure = save ? saveValues(fifo, "1", "1").error() : loadValues(fifo).error();
        EXPECT_EQ(failure.kind, Error::Kind::NotRegular);
    }
    std::this_thread::sleep_for(100ms); // time enough for a released writer to finish
    int status = 0;
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer was woken";

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    char byte = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_EQ(read(reader, &byte, 1), 1);
    close(reader);
}

TEST_F(SaveStateFile, ALeaseAnotherProcessHoldsIsBrokenAndWaitedFor) {
    writeFile(path, saveStateBytes(5, 3));
    {
        LeaseHolder holder(path, F_RDLCK); // broken by an open for writing
        ASSERT_TRUE(holder.leased());
        auto saved = saveTexts(path, "6", "4");
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        EXPECT_TRUE(holder.letGo());
    }
    {
        LeaseHolder holder(path, F_WRLCK); // broken by any open
        ASSERT_TRUE(holder.leased());
        auto loaded = LoadState(path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        EXPECT_EQ(loaded->values, (FieldValues{6, 4}));
        EXPECT_TRUE(holder.letGo());
    }
}

TEST_F(SaveStateFile, ALeaseWaitIsToldAfterASecondAndEndsWithTheLockTimeout) {
    // The open does not block for the kernel's lease-break time (45 s by default): it is tried
    // again until the holder lets go, and the user is told of a wait that lasts, or until the
    // time a lock is waited for has passed.
    const auto original = saveStateBytes(5, 3);
    struct Case {
        std::optional<std::chrono::milliseconds> letGoAfter;
        bool told;
    };
    const Case cases[] = {{1500ms, true}, {100ms, false}, {std::nullopt, true}};
    // A holder that never lets go loses its lease after the kernel's lease-break time: only a
    // longer one than the wait here shows that the wait ends by itself.
    int leaseBreakSeconds = 45;
    if (FILE* setting = std::fopen("/proc/sys/fs/lease-break-time", "r")) {
        if (std::fscanf(setting, "%d", &leaseBreakSeconds) != 1)
            leaseBreakSeconds = 45;
        std::fclose(setting);
    }
    for (const auto& c : cases) {
        if (!c.letGoAfter && leaseBreakSeconds < 5)
            continue;
        SCOPED_TRACE(c.letGoAfter ? "lets go after " + std::to_string(c.letGoAfter->count()) + " ms"
                                  : "never lets go");
        writeFile(path, original);
        LeaseHolder holder(path, F_RDLCK, c.letGoAfter);
        ASSERT_TRUE(holder.leased());
        std::vector<std::string> notices;
        SaveOptions options;
        options.waiting.timeout = 2500ms;
        options.waiting.lasting = [&](const Error& notice) { notices.push_back(notice.message()); };
        const auto start = std::chrono::steady_clock::now();
        auto saved = saveTexts(path, "6", "4", options);
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.told) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0], "Waiting for another program to let go of \"" + path +
                                      "\" (it holds a lease on the file; 2.5 seconds at most)");
        } else {
            EXPECT_TRUE(notices.empty());
        }
        if (c.letGoAfter) {
            ASSERT_TRUE(saved.has_value()) << saved.error().message();
            EXPECT_TRUE(holder.letGo());
        } else {
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().message(),
                      "Cannot open \"" + path +
                          "\": another program has kept it leased for 2.5 seconds; try again "
                          "later");
            EXPECT_LT(took, 10s);
            EXPECT_EQ(readFile(path), original);
        }
    }
}

TEST_F(SaveStateFile, FilesOfTheKernelsOwnFileSystemsAreRefusedUnopened) {
    // They look like regular files, but a write there changes the running system (a save into
    // /proc/self/status opened it for writing and failed only at the write). They are refused
    // before they are opened for reading or writing, with or without the save-state check.
    const struct {
        const char* path;
        const char* system;
    } cases[] = {{"/proc/self/status", "proc"}, {"/sys/kernel/uevent_seqnum", "sysfs"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (access(c.path, F_OK) != 0)
            continue;
        FakePosixCalls calls;
        for (bool onlySaveStates : {false, true}) {
            auto saved = saveTexts(c.path, "1", "2", SaveOptions{.onlySaveStates = onlySaveStates});
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().kind, Error::Kind::NotRegular);
            EXPECT_EQ(saved.error().message(), std::string("Cannot open \"") + c.path +
                                                   "\": it is a file of the kernel's " + c.system +
                                                   " file system, not a regular file");
        }
        auto loaded = loadValues(c.path);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().kind, Error::Kind::NotRegular);
        for (const auto& call : calls.calls())
            EXPECT_TRUE(call.call != Call::Open || (call.flags & O_PATH))
                << "opened for reading or writing";
    }
}

// A real write failure: the file may not grow past the process's size limit. The signal the
// limit raises is ignored here, as the programs ignore it; their own tests run them with it at
// its default.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(SaveStateFile, AWriteCutShortByTheSystemLeavesTheFileAsItWas) {
    // The limit falls inside the span: part of the write is taken, the rest refused.
    for (std::size_t size : {std::size_t{42400}, std::size_t{100}, std::size_t{0}}) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        const auto original = test::patternBytes(size);
        writeFile(path, original);
        Expected<SavedState> saved = SavedState{};
        {
            FileSizeLimit limit(42420);
            saved = saveTexts(path, "7", "9");
        }
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, Error::Kind::Write);
        EXPECT_EQ(saved.error().errorNumber, EFBIG);
        EXPECT_EQ(saved.error().message(), "Cannot write to \"" + path + "\": File too large");
        EXPECT_EQ(readFile(path), original);
    }
}

TEST_F(SaveStateFile, AFileThatMustGrowIsGrownBeforeAnyByteChanges) {
    // 42,390 bytes: the stars are inside the file, the lives beyond its end. The file takes
    // its new length first, then the span in one write inside it.
    const auto original = saveStateBytes(5, 3, 42390);
    writeFile(path, original);
    FakePosixCalls calls;
    auto saved = saveTexts(path, "7", "9");
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    std::vector<Call> order;
    for (const auto& call : calls.calls())
        if (call.call == Call::Fallocate || call.call == Call::Ftruncate ||
            call.call == Call::Pwrite)
            order.push_back(call.call);
    EXPECT_EQ(order, (std::vector<Call>{Call::Fallocate, Call::Pwrite}));
    auto expected = original;
    expected.resize(kLivesOffset + 1);
    expected[kStarsOffset] = 7;
    expected[kLivesOffset] = 9;
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(SaveStateFile, AFileThatCannotGrowIsNotChangedEvenWhenTheSaveIsKilled) {
    // A real process under a real file-size limit that falls between the two fields, killed
    // where a second write would come. Growing first fails whole, so there is none: the file
    // keeps both old values, and a save that ends by itself says why.
    for (std::size_t size : {std::size_t{42390}, std::size_t{100}}) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        const auto original = saveStateBytes(5, 3, size);
        writeFile(path, original);
        int reached[2];
        int said[2];
        ASSERT_EQ(pipe(reached), 0);
        ASSERT_EQ(pipe(said), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(reached[0]);
            close(said[0]);
            std::signal(SIGXFSZ, SIG_IGN); // as the programs have it
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 42400;
            setrlimit(RLIMIT_FSIZE, &limit);
            FakePosixCalls calls;
            calls.before([&](Call call, int earlier) {
                if (call == Call::Pwrite && earlier == 1) {
                    (void)!write(reached[1], "!", 1);
                    pause();
                }
            });
            auto saved = saveTexts(path, "7", "9");
            const std::string text = saved ? "saved" : saved.error().message();
            (void)!write(said[1], text.data(), text.size());
            _exit(0);
        }
        close(reached[1]);
        close(said[1]);
        pollfd watch[2] = {{reached[0], POLLIN, 0}, {said[0], POLLIN, 0}};
        ASSERT_GT(poll(watch, 2, 10000), 0);
        if (watch[0].revents & POLLIN)
            kill(child, SIGKILL);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(child, &status, 0);
        close(reached[0]);
        close(said[0]);
        EXPECT_TRUE(WIFEXITED(status)) << "killed between two writes";
        EXPECT_EQ(text, "Cannot write to \"" + path + "\": File too large");
        EXPECT_EQ(readFile(path), original);
    }
}

TEST_F(SaveStateFile, AFailureWhilePuttingBackIsReportedToo) {
    const auto original = saveStateBytes(5, 3, 100);
    writeFile(path, original);
    FakePosixCalls calls;
    calls.fail(Call::Fallocate, 1, EOPNOTSUPP); // the file is grown by ftruncate #1...
    calls.fail(Call::Pwrite, 1, EIO);           // ...the write fails...
    calls.fail(Call::Ftruncate, 2, EIO);        // ...and so does cutting the file back
    auto saved = saveTexts(path, "7", "9");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, Error::Kind::Write);
    EXPECT_TRUE(contains(saved.error().message(),
                         "(and the file could not be put back as it was: Input/output error)"));
}

TEST_F(SaveStateFile, InterruptedCallsAreRetried) {
    writeFile(path, saveStateBytes(5, 3));
    for (Call call : {Call::Open, Call::SetLock, Call::Pread, Call::Pwrite, Call::Fsync}) {
        SCOPED_TRACE(test::callName(call));
        FailingCall interrupted(call, 1, EINTR);
        auto saved = saveTexts(path, "6", "4");
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
    }
    auto loaded = LoadState(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->values, (FieldValues{6, 4}));
}

TEST_F(SaveStateFile, AFailedSavePutsBackOnlyWhatNoOtherSaveHasWrittenSince) {
    // Save A reads the old bytes, then, just before its write, waits for save B to finish; A's
    // write is then cut short by the file-size limit and put back. Unlocked, B would finish in
    // that pause, and A's put-back would overwrite B's reported save with the bytes A read
    // before it. Locked, B waits for A, and A's pause ends without it.
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    FileSizeLimit limit(42400); // a write of the span at 42379 is cut short at 42400
    FakePosixCalls calls;
    std::atomic<bool> bDone = false;
    const auto aThread = std::this_thread::get_id();
    calls.before([&](Call call, int earlier) {
        if (call != Call::Pwrite || earlier > 0 || std::this_thread::get_id() != aThread)
            return;
        for (int i = 0; i < 30 && !bDone; ++i)
            std::this_thread::sleep_for(10ms);
    });
    std::thread b([&] {
        std::this_thread::sleep_for(50ms); // until A holds the old bytes
        auto saved = SaveState(path, FieldUpdate{std::uint8_t{9}, std::nullopt}); // below the limit
        EXPECT_TRUE(saved.has_value());
        bDone = true;
    });
    auto a = saveTexts(path, "7", "7");
    b.join();
    EXPECT_FALSE(a.has_value());
    auto expected = original;
    expected[kStarsOffset] = 9; // B's save, whole
    EXPECT_EQ(readFile(path), expected);
}

} // namespace
} // namespace quenmoor
