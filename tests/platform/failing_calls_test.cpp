// Each system call of the file layer failing, on every system: one body per behaviour, each
// system giving its own calls (kSystemCalls, in failing_calls_posix.cpp and
// failing_calls_win32.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/failing_calls.h"
#include "tests/support/save_state_test_helpers.h"
#include "tests/support/system_text.h"

namespace quenmoor {
namespace {

using test::CallUse;
using test::contains;
using test::FailingCall;
using test::FakeSystemCalls;
using test::Injected;
using test::kLivesOffset;
using test::kStarsOffset;
using test::kSystemCalls;
using test::readFile;
using test::saveStateBytes;
using test::SaveStateFile;
using test::saveTexts;
using test::systemText;
using test::writeFile;

// Names an injected failure by its call's name and use, so each trace says which entry of the
// table a failed expectation belongs to.
std::string described(const Injected& c) {
    return std::string(test::callName(c.call)) + " #" + std::to_string(c.nth);
}

// Writes one byte into the file as another program would, through a file of its own.
void writeAsAnotherProgram(const std::string& path, std::uint64_t offset, std::uint8_t byte) {
    // Opening for both input and output keeps the bytes already there, so only the one byte at
    // `offset` changes.
    std::fstream other(test::pathFromUtf8(path), std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(static_cast<std::streamoff>(offset));
    other.put(static_cast<char>(byte));
    // A failed open or seek leaves the stream failed, so it is caught here rather than passing as
    // a write.
    ASSERT_TRUE(other.flush().good()) << "cannot write to " << path;
}

TEST_F(SaveStateFile, AFailingSystemCallDuringASaveIsReportedAndUndone) {
    const auto code = kSystemCalls.ioError;
    // Each failure is tried against files of three sizes, and the file is rewritten before each
    // try so that damage from one case cannot carry into the next.
    for (std::size_t size : {std::size_t{50000}, std::size_t{42400}, std::size_t{100}}) {
        const auto original = saveStateBytes(5, 3, size);
        for (const Injected& c : kSystemCalls.save) {
            SCOPED_TRACE(described(c) + ", file of " + std::to_string(size) + " bytes");
            writeFile(path, original);
            // Starting from a value means the later ASSERT_FALSE shows that the save itself gave
            // back an error.
            Expected<SavedState> saved = SavedState{};
            {
                // The failure lives only in this block, so the checks below read the file with no
                // call failing.
                FailingCall failing(c.call, c.nth, code);
                saved = saveTexts(path, "7", "9");
                // Without this, an entry naming a call the save no longer makes would show only as
                // a save that unexpectedly succeeded.
                EXPECT_GE(failing.seen(), c.nth) << "the call was never made";
            }
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().kind, c.kind);
            EXPECT_EQ(saved.error().errorNumber, static_cast<int>(code));
            // The error must not speak of putting anything back, and the file must still hold its
            // old bytes whichever call failed.
            EXPECT_FALSE(contains(saved.error().message(), "put back")) << saved.error().message();
            EXPECT_TRUE(contains(saved.error().message(), systemText(static_cast<int>(code))));
            EXPECT_TRUE(contains(saved.error().message(), path));
            EXPECT_EQ(readFile(path), original);
        }
    }
}

TEST_F(SaveStateFile, AFailingSystemCallDuringALoadIsReported) {
    const auto code = kSystemCalls.notPermitted;
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    for (const Injected& c : kSystemCalls.load) {
        SCOPED_TRACE(described(c));
        // The injected failure lasts until the end of this pass of the loop, so it covers the
        // whole load.
        FailingCall failing(c.call, c.nth, code);
        auto loaded = LoadState(path);
        EXPECT_GE(failing.seen(), c.nth) << "the call was never made";
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().kind, c.kind);
        EXPECT_TRUE(contains(loaded.error().message(), systemText(static_cast<int>(code))));
    }
    // A load is checked only once for changes to the file, after all its failures, since a load
    // should write nothing.
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SaveStateFile, ABackupIsMadeWholeBeforeTheFirstWriteOrTheFileIsNotTouched) {
    // A failure at any step of the copy leaves the file and any older backup as they were, and
    // no new name behind.
    const auto code = kSystemCalls.diskFull;
    const auto original = saveStateBytes(5, 3);
    SaveOptions backup;
    backup.backupSuffix = ".bak";
    const std::string copy = path + ".bak";
    for (const Injected& c : kSystemCalls.backup) {
        SCOPED_TRACE(described(c));
        writeFile(path, original);
        // An older backup with bytes of its own, so the test can see whether a failed copy
        // replaced it.
        writeFile(copy, {1, 2, 3});
        Expected<SavedState> saved = SavedState{};
        {
            FailingCall failing(c.call, c.nth, code);
            saved = saveTexts(path, "7", "9", backup);
            EXPECT_GE(failing.seen(), c.nth) << "the call was never made";
        }
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, c.kind);
        EXPECT_EQ(saved.error().message(), "Cannot back up \"" + path + "\" to \"" + copy +
                                               "\": " + systemText(static_cast<int>(code)));
        EXPECT_EQ(readFile(path), original);
        EXPECT_EQ(readFile(copy), (std::vector<std::uint8_t>{1, 2, 3}));
        // Only the file and the old backup may remain in the folder: a copy that failed halfway
        // must leave no name of its own behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  2);
    }
    // With no call failing, the same save makes the backup, and the backup holds the bytes the
    // file had before the save.
    writeFile(path, original);
    ASSERT_TRUE(saveTexts(path, "7", "9", backup).has_value());
    EXPECT_EQ(readFile(copy), original);
}

// What another program does just before a call (here: fill the disk) decides how that call
// ends, as it would on a real system.
TEST_F(SaveStateFile, AFailurePlannedJustBeforeACallFailsThatCall) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    FakeSystemCalls calls;
    // `earlier` counts the uses of the call already made, so failing use `earlier + 1` fails the
    // very use that is about to be made.
    calls.before([&](test::Call call, int earlier) {
        if (call == kSystemCalls.flush)
            calls.fail(call, earlier + 1, kSystemCalls.diskFull);
    });
    auto saved = saveTexts(path, "7", "9");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, Error::Kind::Flush);
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SaveStateFile, AfterAFailedCloseASaveIsTakenBackOnlyIfNobodyChangedTheFileSince) {
    const auto original = saveStateBytes(5, 3);
    const CallUse close = kSystemCalls.saveClose;
    const CallUse takeBack = kSystemCalls.takeBackOpen;
    // The close is made to fail both times; only whether another program writes before the
    // take-back decides the outcome.
    for (bool meddled : {false, true}) {
        SCOPED_TRACE(meddled ? "another program wrote meanwhile" : "nobody else wrote");
        writeFile(path, original);
        FakeSystemCalls calls;
        calls.fail(close.call, close.nth, kSystemCalls.ioError);
        calls.before([&](test::Call call, int earlier) {
            // The write lands just before the open that takes the save back, after the save has
            // already written its own bytes.
            if (meddled && call == takeBack.call && earlier + 1 == takeBack.nth)
                writeAsAnotherProgram(path, kLivesOffset, 77);
        });
        auto saved = saveTexts(path, "7", "9");
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, Error::Kind::Close);
        auto expected = original;
        if (meddled) {
            EXPECT_TRUE(contains(saved.error().message(), "another program has changed it since"));
            // The save is not taken back: the file keeps the save's 7 stars next to the other
            // program's 77 lives.
            expected[kStarsOffset] = 7;
            expected[kLivesOffset] = 77;
        } else {
            // Nobody else wrote, so the save is taken back quietly and the file ends up as it was
            // before.
            EXPECT_FALSE(contains(saved.error().message(), "put back"));
        }
        EXPECT_EQ(readFile(path), expected);
    }
}

TEST_F(SaveStateFile, WhereTheFileCannotBeReopenedItIsOpenedAgainByNameAndMustBeTheSameFile) {
    const CallUse reopen = kSystemCalls.reopen;
    const CallUse byName = kSystemCalls.openByName;
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    // The count from a save whose reopen works is the baseline against which the extra open by
    // name is measured.
    int opensByName = 0; // where the file can be reopened
    {
        FakeSystemCalls calls;
        ASSERT_TRUE(saveTexts(path, "7", "9").has_value());
        opensByName = calls.count(byName.call);
    }
    writeFile(path, original);
    {
        FakeSystemCalls calls;
        calls.fail(reopen.call, reopen.nth, kSystemCalls.reopenUnsupported);
        ASSERT_TRUE(saveTexts(path, "7", "9").has_value());
        // A failed reopen costs exactly one more open by name and still lets the save succeed.
        EXPECT_EQ(calls.count(byName.call), opensByName + 1) << "the one open by name again";
    }
    writeFile(path, original);
    const std::string other = dir.file("other.gs1");
    writeFile(other, saveStateBytes(1, 1));
    FakeSystemCalls calls;
    calls.fail(reopen.call, reopen.nth, kSystemCalls.reopenUnsupported);
    calls.before([&](test::Call call, int earlier) {
        // The open by name is about to be made; the file under the name is swapped out first, so
        // that open finds a file other than the one already examined.
        if (call == byName.call && earlier + 1 == byName.nth) { // swapped after it was examined
            std::filesystem::rename(test::pathFromUtf8(path), test::pathFromUtf8(path + ".old"));
            std::filesystem::rename(test::pathFromUtf8(other), test::pathFromUtf8(path));
        }
    });
    auto saved = saveTexts(path, "7", "9");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), "Cannot open \"" + path +
                                           "\": it was replaced by another file while it was "
                                           "being opened");
    // Nothing was written to the file that now holds the name: it keeps the other file's bytes.
    EXPECT_EQ(readFile(path), saveStateBytes(1, 1));
}

TEST_F(SaveStateFile, WhereTheFileSystemKeepsNoLocksTheFileIsSavedUnlocked) {
    writeFile(path, saveStateBytes(5, 3));
    for (const auto code : kSystemCalls.noLocks) {
        SCOPED_TRACE(systemText(static_cast<int>(code)));
        // The first taking of the lock fails with a code that means the file system keeps no
        // locks, yet the save goes ahead, and the lock is tried only once.
        FailingCall noLocks(kSystemCalls.lock, 1, code);
        EXPECT_TRUE(saveTexts(path, "9", "9").has_value());
        EXPECT_EQ(noLocks.seen(), 1);
    }
}

} // namespace
} // namespace quenmoor
