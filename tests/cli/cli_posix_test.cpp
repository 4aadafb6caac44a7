// Runs the built quenmoor-cli as a user's shell would on POSIX systems: names no Windows file
// can have, signals, the file-size limit, and many runs at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <sys/stat.h>

#include "tests/cli/cli_test_helpers.h"
#include "tests/support/held_lock.h"
#include "tests/support/lease_holder.h"

namespace quenmoor {
namespace {

using test::cli;
using test::CommandLine;
using test::emulatorSaveState;
using test::firstLine;
using test::isUtf8;
using test::kLivesOffset;
using test::kStarsOffset;
using test::lines;
using test::readFile;
using test::saveStateBytes;
using test::writeFile;

TEST_F(CommandLine, NamesWithControlCharactersNeverReachTheTerminalRaw) {
    // Without escaping, this name would print a line "Stars Left: 250" that no file holds.
    const std::string forged = dir.file("x\nStars Left: 250\ny");
    writeFile(forged, emulatorSaveState(9, 9));
    const std::string shownForged = "'" + dir.file("x") + "'$'\\n''Stars Left: 250'$'\\n''y'";
    auto r = cli({"show", a, forged});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, a + ": Stars Left: 5\n" + a + ": Lives: 3\n" + shownForged +
                         ": Stars Left: 9\n" + shownForged + ": Lives: 9\n");

    const std::string missing = dir.file("gone\x1b[2J.gs0");
    auto m = cli({"show", missing});
    EXPECT_EQ(m.err, "quenmoor-cli: Cannot open '" + dir.file("gone") +
                         "'$'\\033''[2J.gs0': No such file or directory\n");
}

TEST_F(CommandLine, WhenTheResultsCannotBeWrittenTheRunSaysSoAndFails) {
    const auto options = test::ProcessOptions{.outputFile = "/dev/full"};
    auto set = cli({"set", "--lives", "8", a}, options);
    EXPECT_EQ(set.exitStatus, 1);
    EXPECT_EQ(set.err, "quenmoor-cli: cannot write to standard output: No space left on device; "
                       "the file was saved, but its report could not be written\n");
    EXPECT_EQ(readFile(a)[kLivesOffset], 8);

    auto show = cli({"show", a}, options);
    EXPECT_EQ(show.exitStatus, 1);
    EXPECT_EQ(show.err, "quenmoor-cli: cannot write to standard output: No space left on device\n");
    for (const char* info : {"--help", "--version"}) {
        SCOPED_TRACE(info);
        auto r = cli({info}, options);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos);
    }
}

TEST_F(CommandLine, AFileSizeLimitFailsTheSaveInsteadOfKillingIt) {
    // `ulimit -f`: a file that must grow to hold the values cannot. The signal this raises is at
    // its default, as in any shell: it would kill the process between its writes.
    writeFile(text, test::patternBytes(1000));
    const auto original = readFile(text);
    auto r = cli({"set", "--force", "--stars-left", "4", "--lives", "3", text},
                 {.fileSizeLimit = 42400});
    EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "quenmoor-cli: Cannot write to \"" + text + "\": File too large\n");
    EXPECT_EQ(readFile(text), original);
}

TEST_F(CommandLine, ConcurrentSavesOfOneFileNeverMixOrUndoEachOther) {
    // Runs that succeed write v into both fields (1 to 100); runs that fail, because the
    // 1,000-byte file would have to grow past their size limit, would write 200 and put it back.
    // Without a lock, a failing run's put-back cuts the file back after another run has saved.
    writeFile(text, test::patternBytes(1000));
    std::vector<pid_t> succeeding, failing;
    for (int v = 1; v <= 100; ++v) {
        const std::string value = std::to_string(v);
        succeeding.push_back(test::startProcess(
            QUENMOOR_CLI_PATH, {"set", "--force", "--stars-left", value, "--lives", value, text}));
        for (int k = 0; k < 2; ++k)
            failing.push_back(test::startProcess(
                QUENMOOR_CLI_PATH,
                {"set", "--force", "--stars-left", "200", "--lives", "200", text},
                {.fileSizeLimit = 42400}));
    }
    for (pid_t pid : succeeding)
        EXPECT_EQ(test::finishProcess(pid).exitStatus, 0);
    for (pid_t pid : failing) {
        const auto r = test::finishProcess(pid);
        EXPECT_TRUE(r.exitStatus == 0 || r.exitStatus == 1) << "signal " << r.signal;
    }
    const auto after = readFile(text);
    ASSERT_EQ(after.size(), kLivesOffset + 1) << "a put-back undid a save that was reported";
    EXPECT_EQ(after[kStarsOffset], after[kLivesOffset]);
    EXPECT_GE(after[kStarsOffset], 1);
    EXPECT_LE(after[kStarsOffset], 100);
}

TEST_F(CommandLine, AClosedStandardOutputIsReportedAsLost) {
    // Nothing to report but the lost lines: the run fails for them alone, and says how many
    // files were saved all the same.
    auto r = cli({"set", "--lives", "9", a, b}, {.closedDescriptors = {1}});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "quenmoor-cli: cannot write to standard output: Bad file descriptor; "
                     "all 2 files were saved, but their report could not be written\n");
    EXPECT_EQ(readFile(a)[kLivesOffset], 9);
    EXPECT_EQ(readFile(b)[kLivesOffset], 9);

    auto some = cli({"set", "--lives", "8", a, text, b}, {.outputFile = "/dev/full"});
    EXPECT_EQ(some.exitStatus, 1);
    EXPECT_TRUE(some.err.ends_with(
        "\nquenmoor-cli: cannot write to standard output: No space left on device; "
        "2 of 3 files were saved, but their report could not be written\n"))
        << some.err;
}

TEST_F(CommandLine, AReaderThatStopsReadingIsToldHowManyFilesWereSaved) {
    // `set ... | head -1` over more files than a pipe holds the report of: head goes after one
    // line, the writes after it fail, and every file is saved all the same.
    constexpr int kFiles = 300;
    const std::string stem = dir.file(std::string(150, 'n'));
    std::string command = "{ '" QUENMOOR_CLI_PATH "' set --lives 9";
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = stem + std::to_string(i) + ".gs0";
        writeFile(name, emulatorSaveState(1, 2));
        command += " '" + name + "'";
    }
    command += " 2>&3 | head -1 >/dev/null; } 3>&1";
    auto r = test::runProcess("/bin/sh", {"-c", command});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "quenmoor-cli: cannot write to standard output: Broken pipe; all " +
                         std::to_string(kFiles) +
                         " files were saved, but their report could not be written\n");
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(readFile(stem + std::to_string(i) + ".gs0")[kLivesOffset], 9) << i;
}

TEST_F(CommandLine, SymbolicLinksAndBackupNames) {
    // The backup is renamed over FILE+SUFFIX: where that name holds the file itself, the save
    // would go into a file no name leads to any more. A link FILE+SUFFIX is replaced, not
    // followed, so a link to another file of the run is no reason to refuse.
    namespace fs = std::filesystem;
    const std::string link = dir.file("link.gs0");
    const std::string c = dir.file("c.gs0");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> files;
        int status;
        std::string out;
        std::string err;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> after;
    };
    const Case cases[] = {
        {"FILE is a link to FILE.bak",
         [&] {
             fs::rename(a, link + ".bak");
             fs::create_symlink(link + ".bak", link);
         },
         {link, b},
         1,
         b + ": Lives: 7 -> 9\n",
         "quenmoor-cli: Cannot back up \"" + link + "\" to \"" + link +
             ".bak\": the backup would replace the file itself; the file was left untouched\n",
         {{link + ".bak", emulatorSaveState(5, 3)}, {b + ".bak", emulatorSaveState(42, 7)}}},
        {"a link named before its file",
         [&] { fs::create_symlink(a, link); },
         {link, a},
         0,
         link + ": Lives: 3 -> 9\n" + a + ": Lives: 3 -> 9\n",
         "",
         {{a, emulatorSaveState(5, 9)}, {link + ".bak", emulatorSaveState(5, 3)}}},
        {"FILE.bak is a link to another file of the run",
         [&] {
             writeFile(c, emulatorSaveState(8, 8));
             fs::create_symlink(b, c + ".bak");
         },
         {c, b},
         0,
         c + ": Lives: 8 -> 9\n" + b + ": Lives: 7 -> 9\n",
         "",
         {{b, emulatorSaveState(42, 9)},
          {c + ".bak", emulatorSaveState(8, 8)},
          {b + ".bak", emulatorSaveState(42, 7)}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const auto& entry : fs::directory_iterator(dir.path()))
            fs::remove(entry.path());
        writeFile(a, emulatorSaveState(5, 3));
        writeFile(b, emulatorSaveState(42, 7));
        k.prepare();
        std::vector<std::string> args{"set", "--backup", "-v", "--lives", "9"};
        args.insert(args.end(), k.files.begin(), k.files.end());
        auto r = cli(args);
        EXPECT_EQ(r.exitStatus, k.status);
        EXPECT_EQ(r.out, k.out);
        EXPECT_EQ(r.err, k.err);
        for (const auto& [file, bytes] : k.after)
            EXPECT_TRUE(readFile(file) == bytes) << file << " holds other bytes";
        EXPECT_FALSE(fs::is_symlink(c + ".bak")) << "the link is replaced by the backup";
    }
}

TEST_F(CommandLine, AFifoNamedTwiceIsRefusedUnderEachNameWithoutBeingOpened) {
    // Telling which names are one file must open none of them: an open of a FIFO with no writer
    // would wait for ever.
    const std::string fifo = dir.file("pipe.gs0");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused =
        "quenmoor-cli: Cannot open \"" + fifo + "\": it is a FIFO, not a regular file\n";
    for (const char* command : {"show", "set"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command};
        if (std::string_view(command) == "set")
            args.insert(args.end(), {"--backup", "--lives", "1"});
        args.insert(args.end(), {fifo, a, fifo});
        auto r = cli(args);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, refused + refused);
    }
}

TEST_F(CommandLine, AnInterruptedBatchReportsEveryFileItSavedAndNoOther) {
    // A real signal in the middle of `set -j 16` over many files: the files under way are
    // finished, every file that holds the new values is reported in whole lines, no other is,
    // and the run ends by the signal itself, as a shell expects.
    constexpr int kFiles = 2000;
    const std::vector<std::uint8_t> original = test::patternBytes(100);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        test::TempDir folder;
        std::vector<std::string> files;
        std::vector<std::string> args{"set", "-f", "-j", "16", "--stars-left", "7", "--lives", "9"};
        for (int i = 0; i < kFiles; ++i) {
            files.push_back(folder.file("f" + std::to_string(i) + ".gs0"));
            writeFile(files.back(), original);
            args.push_back(files.back());
        }
        const std::string out = folder.file("out");
        const pid_t pid = test::startProcess(QUENMOOR_CLI_PATH, args,
                                             {.outputFile = out, .errorsToOutput = true});
        // Once the first results have been written out, the run is well under way.
        std::error_code ignored;
        while (std::filesystem::file_size(out, ignored) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(pid, signal);
        const auto result = test::finishProcess(pid);
        EXPECT_EQ(result.signal, signal);

        const auto bytes = readFile(out);
        const std::string output(bytes.begin(), bytes.end());
        ASSERT_FALSE(output.empty());
        ASSERT_EQ(output.back(), '\n')
            << "the last line is cut: " << output.substr(output.size() - 80);
        std::map<std::string, int> reported; // lines per file
        std::string stopped;
        for (std::size_t at = 0; at < output.size();) {
            const std::size_t end = output.find('\n', at);
            const std::string line = output.substr(at, end - at);
            at = end + 1;
            if (line.starts_with("quenmoor-cli: ")) {
                EXPECT_TRUE(stopped.empty()) << "a second message: " << line;
                stopped = line;
                continue;
            }
            EXPECT_TRUE(stopped.empty()) << "a result after the last message: " << line;
            const std::size_t colon = line.find(": ");
            const std::string file = line.substr(0, colon);
            const std::string value = line.substr(colon + 2);
            EXPECT_TRUE(value == "Stars Left: 7" || value == "Lives: 9") << line;
            ++reported[file];
        }
        int saved = 0;
        for (const std::string& file : files) {
            const auto now = readFile(file);
            const bool isSaved =
                now.size() == kLivesOffset + 1 && now[kStarsOffset] == 7 && now[kLivesOffset] == 9;
            saved += isSaved;
            ASSERT_TRUE(isSaved || now == original) << file << " is neither old nor new";
            ASSERT_EQ(reported.contains(file), isSaved) << file;
            if (isSaved) {
                ASSERT_EQ(reported[file], 2) << file;
            }
        }
        EXPECT_EQ(reported.size(), static_cast<std::size_t>(saved));
        EXPECT_LT(saved, kFiles) << "the signal came after the run";
        EXPECT_EQ(stopped, "quenmoor-cli: stopped by SIG" + std::string(sigabbrev_np(signal)) +
                               ": " + std::to_string(kFiles - saved) +
                               " files were not started and are as they were");
    }
}

TEST_F(CommandLine, ASignalTheRunWasStartedWithIgnoredStaysIgnored) {
    // `nohup quenmoor-cli set ...`: a hang-up in the middle changes nothing.
    constexpr int kFiles = 2000;
    test::TempDir folder;
    std::vector<std::string> files;
    std::vector<std::string> args{"set", "-f", "-j", "16", "--lives", "9"};
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(folder.file("f" + std::to_string(i) + ".gs0"));
        writeFile(files.back(), test::patternBytes(100));
        args.push_back(files.back());
    }
    const std::string out = folder.file("out");
    const pid_t pid = test::startProcess(QUENMOOR_CLI_PATH, args,
                                         {.ignoredSignals = {SIGHUP}, .outputFile = out});
    std::error_code ignored;
    while (std::filesystem::file_size(out, ignored) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(pid, SIGHUP);
    const auto result = test::finishProcess(pid);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0);
    for (const std::string& file : files)
        ASSERT_EQ(readFile(file)[kLivesOffset], 9) << file;
}

TEST_F(CommandLine, AKilledSaveLeavesBothValuesOldOrBothNew) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(0, 3000);
    for (int i = 1; i <= 60; ++i) {
        const std::string value = std::to_string(i);
        const pid_t pid = test::startProcess(QUENMOOR_CLI_PATH,
                                             {"set", "--stars-left", value, "--lives", value, a});
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid, SIGKILL);
        test::finishProcess(pid);
        const auto bytes = readFile(a);
        const bool untouched = bytes[kStarsOffset] == 5 && bytes[kLivesOffset] == 3;
        const bool onePair = bytes[kStarsOffset] == bytes[kLivesOffset];
        ASSERT_TRUE(untouched || onePair)
            << "torn: " << int(bytes[kStarsOffset]) << " / " << int(bytes[kLivesOffset]);
    }
}

TEST_F(CommandLine, AWaitForALeaseIsToldOnStandardError) {
    // Another process holds a lease on the file and lets go 1.5 seconds after it is asked to.
    test::LeaseHolder holder(a, F_RDLCK, std::chrono::milliseconds(1500));
    ASSERT_TRUE(holder.leased());
    auto r = cli({"set", "--lives", "9", a});
    EXPECT_TRUE(holder.letGo());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "quenmoor-cli: Waiting for another program to let go of \"" + a +
                         "\" (it holds a lease on the file; 10 seconds at most)\n");
    EXPECT_EQ(r.out, "Stars Left: 5\nLives: 9\n");
}

// Another program as emulators save: it holds the Quenmoor lock on the file (as another save
// would), then puts a new file in its place, and lets go `after` it was told to start.
class ReplacingHolder {
  public:
    enum class Then { RenameCopyOver, Remove };
    ReplacingHolder(const std::string& path, Then then, const std::vector<std::uint8_t>& copy) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_go) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0;
            (void)!write(ready[1], locked ? "y" : "n", 1);
            char go;
            (void)!read(m_go[0], &go, 1);
            if (then == Then::RenameCopyOver) {
                const std::string made = path + ".new";
                const int out = ::open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                (void)!::write(out, copy.data(), copy.size());
                ::close(out);
                ::rename(made.c_str(), path.c_str());
            } else {
                ::unlink(path.c_str());
            }
            _exit(0); // lets go of the lock
        }
        close(ready[1]);
        char answer = 0;
        if (read(ready[0], &answer, 1) != 1 || answer != 'y')
            throw std::runtime_error("the holder could not lock " + path);
        close(ready[0]);
        close(m_go[0]);
    }
    void go() { (void)!write(m_go[1], "g", 1); }
    ~ReplacingHolder() {
        close(m_go[1]);
        waitpid(m_pid, nullptr, 0);
    }

  private:
    pid_t m_pid = -1;
    int m_go[2] = {-1, -1};
};

// The save starts while the lock is held, so it opens the file then waits.
test::ProcessResult saveWhileHeld(ReplacingHolder& holder, const std::vector<std::string>& args) {
    std::optional<test::ProcessResult> result;
    std::thread saver([&] { result = cli(args); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.go();
    saver.join();
    return *result;
}

TEST_F(CommandLine, ASaveThatWaitedLandsInTheFileTheNameLeadsToOnceTheLockIsHeld) {
    ReplacingHolder holder(a, ReplacingHolder::Then::RenameCopyOver, emulatorSaveState(20, 21));
    auto r = saveWhileHeld(holder, {"set", "--lives", "9", "--backup", a});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Stars Left: 20\nLives: 9\n");
    EXPECT_EQ(readFile(a), emulatorSaveState(20, 9));
    EXPECT_EQ(readFile(a + ".bak"), emulatorSaveState(20, 21)) << "the backup of the file saved";
}

TEST_F(CommandLine, ASaveWhoseFileWasRemovedWhileItWaitedWritesNothingAndSaysSo) {
    ReplacingHolder holder(a, ReplacingHolder::Then::Remove, {});
    auto r = saveWhileHeld(holder, {"set", "--lives", "9", "--backup", a});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "quenmoor-cli: Cannot open \"" + a + "\": No such file or directory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(a + ".bak"));
}

TEST_F(CommandLine, AByteBetweenTheFieldsWrittenDuringTheBackupIsKept) {
    // Another program writes a byte between the two fields while the save holds the lock and
    // makes its backup (a large file, so the backup takes a while); the save writes the span
    // between the fields, and must not put that byte back to what it was before the backup.
    constexpr std::size_t kBetween = 42400 - 1; // 0-based
    auto bytes = emulatorSaveState(5, 3);
    bytes.resize(48u << 20, 0x5A);
    bytes[kBetween] = 175;
    for (int attempt = 0; attempt < 5; ++attempt) {
        writeFile(a, bytes);
        std::filesystem::remove(a + ".bak");
        const int fd = ::open(a.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        const pid_t pid = test::startProcess(
            QUENMOOR_CLI_PATH, {"set", "--stars-left", "8", "--lives", "10", "--backup", a});
        // Once the save holds the lock, it reads, then backs up, then writes.
        struct flock probe {};
        for (;;) {
            probe = {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            ASSERT_EQ(fcntl(fd, F_OFD_GETLK, &probe), 0);
            if (probe.l_type != F_UNLCK)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool backupDone = std::filesystem::exists(a + ".bak");
        const std::uint8_t now = 171;
        ASSERT_EQ(pwrite(fd, &now, 1, kBetween), 1);
        ::close(fd);
        const auto result = test::finishProcess(pid);
        ASSERT_EQ(result.exitStatus, 0);
        if (backupDone)
            continue; // too late to show anything: tried again
        const auto after = readFile(a);
        EXPECT_EQ(after[kBetween], 171) << "put back to what it held before the backup";
        EXPECT_EQ(after[kStarsOffset], 8);
        EXPECT_EQ(after[kLivesOffset], 10);
        return;
    }
    GTEST_SKIP() << "every backup was over before the other program's write";
}

TEST_F(CommandLine, ASignalEndsAWaitForALockOrALeaseAtOnce) {
    // Another program holds the file for good (the lock, as another save; or a lease it never
    // gives up); the run waits for it, and a real signal ends the wait: the file waited for is
    // reported as not started and left as it was, the files done before it are reported, and
    // the run ends by the signal.
    struct Case {
        bool lease;
        int signal;
    };
    const Case cases[] = {{false, SIGINT}, {false, SIGTERM}, {false, SIGHUP}, {true, SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lease ? "lease, " : "lock, ") + strsignal(c.signal));
        writeFile(a, emulatorSaveState(5, 3));
        std::optional<test::LeaseHolder> lease;
        std::optional<test::HeldLock> lock;
        if (c.lease) {
            lease.emplace(a, F_RDLCK, std::nullopt);
            ASSERT_TRUE(lease->leased());
        } else {
            lock.emplace(a, true);
        }
        const std::string out = dir.file("out");
        const pid_t pid =
            test::startProcess(QUENMOOR_CLI_PATH, {"set", "-j", "1", "--lives", "9", b, a},
                               {.outputFile = out, .errorsToOutput = true});
        // The run tells of the wait once it has lasted a second.
        std::error_code ignored;
        while (std::filesystem::file_size(out, ignored) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto signalled = std::chrono::steady_clock::now();
        kill(pid, c.signal);
        const auto result = test::finishProcess(pid);
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(1));
        lease.reset();
        lock.reset();
        EXPECT_EQ(result.signal, c.signal);
        const auto bytes = readFile(out);
        const std::string held =
            c.lease ? "it holds a lease on the file" : "another save of it is under way";
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  b + ": Stars Left: 42\n" + b +
                      ": Lives: 9\nquenmoor-cli: Waiting for another program to let go of \"" + a +
                      "\" (" + held +
                      "; 10 seconds at most)\n"
                      "quenmoor-cli: stopped by SIG" +
                      sigabbrev_np(c.signal) + ": 1 file was not started and is as it was\n");
        EXPECT_EQ(readFile(a), emulatorSaveState(5, 3));
    }
}

TEST_F(CommandLine, ABackupSuffixThatLeavesTheFilesFolderIsAUsageError) {
    for (const char* suffix : {"--backup=/../victim.txt", "--backup=x/y", "--backup=/"}) {
        SCOPED_TRACE(suffix);
        auto r = cli({"set", "--lives", "9", suffix, a});
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(firstLine(r.err), "quenmoor-cli: --backup=SUFFIX: the suffix holds a path "
                                    "separator: a backup is always FILE+SUFFIX, in FILE's folder");
        EXPECT_EQ(readFile(a), emulatorSaveState(5, 3));
    }
    // A name that is a folder, not a file beside FILE.
    auto r = cli({"set", "--lives", "9", "--backup=.", dir.path().string() + "/."});
    EXPECT_EQ(r.exitStatus, 1);
}

TEST_F(CommandLine, FilesOfTheKernelAreRefusedWithOrWithoutForce) {
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        std::vector<std::string> args{"set", "--lives", "9", "/proc/self/status"};
        if (force)
            args.insert(args.begin() + 1, "--force");
        auto r = cli(args);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, "quenmoor-cli: Cannot open \"/proc/self/status\": it is a file of the "
                         "kernel's proc file system, not a regular file\n");
    }
}

TEST_F(CommandLine, ABackupRemovesTemporariesThatKilledRunsLeftButNotThoseInUse) {
    // A run killed between naming its copy and putting it in place leaves a hidden temporary;
    // the next backup into that folder removes it, but not one that a run still under way holds
    // (its lock is held as the copy's maker holds it).
    const std::string left = dir.file(".qm0123456789ab");
    const std::string inUse = dir.file(".qmba9876543210");
    writeFile(left, emulatorSaveState(1, 1));
    writeFile(inUse, emulatorSaveState(2, 2));
    auto held = std::make_optional<test::HeldLock>(inUse, true);
    auto r = cli({"set", "--backup", "--lives", "9", a});
    held.reset();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(inUse));
    EXPECT_EQ(readFile(a + ".bak"), emulatorSaveState(5, 3));
}

TEST_F(CommandLine, TemporariesThatKilledBackupRunsLeaveAreGoneAfterTheNextRun) {
    // `kill -9` in the middle of `set --backup -j 16` over files whose backups exist: whatever
    // hidden temporaries the killed runs leave, the next run into the folder removes them all.
    constexpr int kFiles = 300;
    test::TempDir folder;
    std::vector<std::string> args{"set", "--backup", "-q", "-j", "16", "--lives", "1"};
    for (int i = 0; i < kFiles; ++i) {
        args.push_back(folder.file(std::to_string(i) + ".gs0"));
        writeFile(args.back(), emulatorSaveState(5, 3));
    }
    ASSERT_EQ(cli(args).exitStatus, 0);
    const auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            count += entry.path().filename().string().starts_with(".qm");
        return count;
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(5000, 60000);
    for (int run = 0; run < 8; ++run) {
        const pid_t pid = test::startProcess(QUENMOOR_CLI_PATH, args);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid, SIGKILL);
        test::finishProcess(pid);
    }
    const int left = temporaries();
    ASSERT_EQ(cli(args).exitStatus, 0);
    EXPECT_EQ(temporaries(), 0) << left << " left by the killed runs";
}

TEST_F(CommandLine, ABackupThatStandsIsNotReportedAsFailed) {
    // As a user who may write into the folder but not read it (root reads any folder): the
    // backup is made, only its folder cannot be flushed, and a warning says what that means.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    const std::string folder = dir.file("drop");
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const std::string file = folder + "/a.gs0";
    writeFile(file, emulatorSaveState(5, 3));
    writeFile(file + ".bak", {1, 2, 3});
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((file + ".bak").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0333), 0);
    auto r = test::runProcess("/usr/bin/setpriv",
                              {"--reuid=65534", "--regid=65534", "--clear-groups",
                               QUENMOOR_CLI_PATH, "set", "--backup", "--lives", "9", file});
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "quenmoor-cli: warning: The backup of \"" + file + "\" is in \"" + file +
                         ".bak\", but that name may not survive a crash: Permission denied\n");
    EXPECT_EQ(r.out, "Stars Left: 5\nLives: 9\n");
    EXPECT_TRUE(readFile(file + ".bak") == emulatorSaveState(5, 3));
}

} // namespace
} // namespace quenmoor
