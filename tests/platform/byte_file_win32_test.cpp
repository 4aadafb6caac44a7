// Loading and saving on Windows: devices and folders, files an emulator holds open, the lock on
// a byte beyond the data, long and non-Latin names, the system's own error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <windows.h>

#include "platform/wide_text.h"
#include "tests/platform/failing_calls.h"
#include "tests/support/fake_win32_calls.h"
#include "tests/support/save_state_test_helpers.h"
#include "tests/support/system_text.h"

namespace quenmoor {
namespace {

using namespace std::chrono_literals;
using test::Call;
using test::contains;
using test::FailingCall;
using test::FakeWin32Calls;
using test::HeldLock;
using test::kLivesOffset;
using test::kLockedByte;
using test::kStarsOffset;
using test::loadValues;
using test::readFile;
using test::saveStateBytes;
using test::SaveStateFile;
using test::saveTexts;
using test::saveValues;
using test::systemText;
using test::writeFile;

// Unwrapped with value(), so it is only used on names known to convert; the test of a name that is
// not UTF-8 passes its name straight to the load and save instead.
std::wstring wide(const std::string& text) {
    return toUtf16(text).value();
}

// A handle of the test's own, as another program would hold the file.
class OtherHandle {
  public:
    // Opens an existing file with the given access and sharing, and throws if it cannot, so no
    // test goes on without the other handle. Windows refuses a later open whose access the sharing
    // of a handle already open does not allow, which is what the emulator tests rely on.
    OtherHandle(const std::string& path, DWORD access, DWORD sharing) {
        m_handle =
            CreateFileW(wide(path).c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open " + path);
    }
    // Closing on destruction makes the handle owned by this object alone; copying is deleted so
    // two objects never close the same handle.
    ~OtherHandle() { release(); }
    OtherHandle(const OtherHandle&) = delete;
    OtherHandle& operator=(const OtherHandle&) = delete;

    // The raw handle stays owned here; a caller must not close it.
    [[nodiscard]] HANDLE handle() const { return m_handle; }
    // The handle is swapped for INVALID_HANDLE_VALUE before it is closed, so a second release, or
    // the destructor after an early release, does nothing.
    void release() {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE));
    }
    // The byte at a 0-based offset, read through this handle.
    [[nodiscard]] int byteAt(std::uint64_t offset) const {
        // The offset goes in through OVERLAPPED, split into its low and high 32 bits, so the read
        // does not depend on the handle's file pointer. For example, offset 0x100000005 gives
        // Offset 5 and OffsetHigh 1.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        std::uint8_t byte = 0;
        DWORD n = 0;
        // A failed or short read gives -1, which no byte value 0 to 255 can be mistaken for.
        if (!ReadFile(m_handle, &byte, 1, &n, &where) || n != 1)
            return -1;
        return byte;
    }

  private:
    // INVALID_HANDLE_VALUE, what CreateFileW returns on failure, marks that there is no handle to
    // close.
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

TEST_F(SaveStateFile, WritesOnlyTheFieldBytesInOneWriteAfterTheLockBeforeTheFlush) {
    struct Case {
        std::optional<std::string_view> stars, lives;
        std::size_t offset, count;
        FieldValues after;
    };
    // The first case writes both fields, so one write spans from the stars byte to the lives byte
    // inclusive. The second leaves the stars untouched, so the write is the lives byte alone.
    const Case cases[] = {
        {"255", "0.4", kStarsOffset, kLivesOffset - kStarsOffset + 1, {255, 0}},
        {std::nullopt, "9", kLivesOffset, 1, {5, 9}},
    };
    for (const auto& c : cases) {
        // Failures are labelled by the expected write size, which tells the two cases apart.
        SCOPED_TRACE(c.count);
        // Each case starts from a fresh file with values 5 and 3, so the first case's write cannot
        // affect the second.
        const auto original = saveStateBytes(5, 3);
        writeFile(path, original);
        FakeWin32Calls calls;
        auto saved = saveTexts(path, c.stars, c.lives);
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        EXPECT_EQ(saved->after, c.after);
        auto expected = original;
        // The expected file is the original with only the two field bytes changed; any other byte
        // that differs fails the comparison.
        expected[kStarsOffset] = c.after[0];
        expected[kLivesOffset] = c.after[1];
        EXPECT_EQ(readFile(path), expected);

        std::vector<test::MadeCall> writes;
        std::vector<Call> order;
        for (const auto& call : calls.calls()) {
            if (call.call == Call::WriteFile)
                writes.push_back(call);
            // Only the lock, the read, the write and the flush are kept, so the check is that the
            // old bytes are read under the lock and the flush follows the single write.
            if (call.call == Call::LockFileEx || call.call == Call::ReadFile ||
                call.call == Call::WriteFile || call.call == Call::FlushFileBuffers)
                order.push_back(call.call);
        }
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].offset, c.offset);
        EXPECT_EQ(writes[0].count, c.count);
        EXPECT_EQ(order, (std::vector<Call>{Call::LockFileEx, Call::ReadFile, Call::WriteFile,
                                            Call::FlushFileBuffers}));
    }
}

TEST_F(SaveStateFile, AFileThatMustGrowIsGrownBeforeAnyByteChanges) {
    // 42,390 bytes: the stars are inside the file, the lives beyond its end. The file takes its
    // new length first (a full disk refuses it whole), then the span in one write inside it.
    const auto original = saveStateBytes(5, 3, 42390);
    writeFile(path, original);
    FakeWin32Calls calls;
    auto saved = saveTexts(path, "7", "9");
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    std::vector<test::MadeCall> order;
    for (const auto& call : calls.calls())
        if (call.call == Call::SetFileInformationByHandle || call.call == Call::WriteFile)
            order.push_back(call);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].call, Call::SetFileInformationByHandle);
    // The new length is recorded in the call's offset: kLivesOffset + 1, so the file ends just
    // after the lives byte.
    EXPECT_EQ(order[0].offset, kLivesOffset + 1);
    EXPECT_EQ(order[1].call, Call::WriteFile);
    auto expected = original;
    expected.resize(kLivesOffset + 1);
    expected[kStarsOffset] = 7;
    expected[kLivesOffset] = 9;
    // The bytes the file had stay as they were; the one appended byte is the lives value.
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(SaveStateFile, TheFileIsOpenedForItsDataOnlyOnceItIsKnownToBeAFile) {
    writeFile(path, saveStateBytes(5, 3));
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "load");
        FakeWin32Calls calls;
        auto result = save ? saveValues(path, "1", "2") : loadValues(path);
        ASSERT_TRUE(result.has_value()) << result.error().message();
        const auto& made = calls.calls();
        // Four calls at least are needed before made[0] to made[3] are looked at.
        ASSERT_GE(made.size(), 4u);
        // Named with no access to the data, examined, then opened again for I/O.
        EXPECT_EQ(made[0].call, Call::CreateFile);
        // Access 0 names the file without any right to its data, and FILE_FLAG_BACKUP_SEMANTICS
        // lets that open succeed on a directory too, so its type can be examined before any read
        // or write is possible.
        EXPECT_EQ(made[0].access, 0u);
        EXPECT_EQ(made[0].flags, DWORD{OPEN_EXISTING | FILE_FLAG_BACKUP_SEMANTICS});
        EXPECT_EQ(made[1].call, Call::GetFileType);
        EXPECT_EQ(made[2].call, Call::GetFileInformationByHandle);
        EXPECT_EQ(made[3].call, Call::ReOpenFile);
        EXPECT_EQ(made[3].access, save ? DWORD{GENERIC_READ | GENERIC_WRITE} : DWORD{GENERIC_READ});
        // An emulator may go on reading and writing it meanwhile, and rename a new file over it.
        EXPECT_EQ(made[3].sharing, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE});
        // Every lock covers the one byte at kLockedByte: shared for a load, exclusive for a save.
        // LOCKFILE_FAIL_IMMEDIATELY means the call itself never blocks.
        for (const auto& call : made) {
            if (call.call != Call::LockFileEx)
                continue;
            EXPECT_EQ(call.offset, kLockedByte);
            EXPECT_EQ(call.count, 1u);
            EXPECT_EQ(call.flags,
                      DWORD{LOCKFILE_FAIL_IMMEDIATELY} | (save ? LOCKFILE_EXCLUSIVE_LOCK : 0));
        }
        // Nobody else holds the lock here, so one lock call is enough.
        EXPECT_EQ(calls.count(Call::LockFileEx), 1);
    }
}

TEST_F(SaveStateFile, WhatIsNotARegularFileIsRefusedWithoutBeingOpenedForIo) {
    const std::string folder = dir.file("folder.gs2");
    std::filesystem::create_directory(test::pathFromUtf8(folder));
    // The process id in the name keeps test runs going at the same time from colliding on the
    // pipe.
    const std::string pipe = "\\\\.\\pipe\\quenmoor-test-" + std::to_string(GetCurrentProcessId());
    // The server allows one instance only, so the client open at the end fails if the load or save
    // took that instance.
    const HANDLE server = CreateNamedPipeW(wide(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                           1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);

    struct Case {
        std::string path;
        const char* kind;
        bool opened; // whether even a handle without access is made
    };
    // Device names, the console names and the pipe are expected to be refused without even a
    // zero-access open, while the folder and the raw drives get one so that their kind can be read
    // from the handle.
    const Case cases[] = {
        {folder, "a directory", true},
        {"NUL", "a character device", false},
        {"\\\\.\\NUL", "a character device", false},
        {"nul", "a character device", false},
        {"COM1", "a character device", false},
        {"CON", "a character device", false},
        {"CONOUT$", "a character device", false},
        // The console is the console in whatever folder it is named.
        {"CONIN$", "a character device", false},
        {".\\CONIN$", "a character device", false},
        {"./conin$", "a character device", false},
        {"sub\\..\\CONOUT$", "a character device", false},
        {"\\\\.\\PhysicalDrive0", "a block device", true},
        {"\\\\.\\C:", "a block device", true},
        {pipe, "a pipe", false},
    };
    for (const auto& c : cases) {
        for (bool save : {false, true}) {
            SCOPED_TRACE(c.path + (save ? ", save" : ", load"));
            FakeWin32Calls calls;
            auto result = save ? saveValues(c.path, "1", "1") : loadValues(c.path);
            ASSERT_FALSE(result.has_value());
            // Load and save say the same thing, in the words the POSIX build uses.
            EXPECT_EQ(result.error().message(),
                      "Cannot open \"" + c.path + "\": it is " + c.kind + ", not a regular file");
            // In no case is anything reopened for I/O.
            EXPECT_EQ(calls.count(Call::ReOpenFile), 0);
            if (c.opened) {
                EXPECT_EQ(calls.count(Call::CreateFile), 1);
                EXPECT_EQ(calls.calls().front().access, 0u);
            } else {
                EXPECT_EQ(calls.count(Call::CreateFile), 0);
            }
        }
    }
    // Nobody took the pipe's one instance: a client may still connect.
    const HANDLE client = CreateFileW(wide(pipe).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(client);
    CloseHandle(server);
}

TEST_F(SaveStateFile, AFileAnEmulatorHoldsOpenIsStillSavedWhenItSharesWriting) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    {
        // The emulator's handle: it reads and writes the file and lets others do the same.
        OtherHandle emulator(path, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE);
        auto saved = saveValues(path, "7", "9");
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
        // The new bytes are read through the emulator's own handle, so they are visible to it
        // while it stays open.
        EXPECT_EQ(emulator.byteAt(kStarsOffset), 7);
        EXPECT_EQ(emulator.byteAt(kLivesOffset), 9);
    }
    // The first block changed the bytes, so the original is written back before the second block.
    writeFile(path, original);
    {
        // One that lets others only read: Windows keeps every writer out, and says so.
        OtherHandle emulator(path, GENERIC_READ, FILE_SHARE_READ);
        auto saved = saveValues(path, "7", "9");
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().message(),
                  "Cannot open \"" + path + "\": " + systemText(ERROR_SHARING_VIOLATION));
        auto loaded = loadValues(path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        EXPECT_EQ(*loaded, (FieldValues{5, 3}));
    }
    // The refused save left every byte as it was.
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SaveStateFile, TheLockKeepsSavesApartButNotTheEmulatorsReads) {
    writeFile(path, saveStateBytes(5, 3));
    // Held as a save holds it, so a second save cannot take it.
    HeldLock saving(path, true);
    // Windows locks bar reads of what they cover; this one covers no data.
    OtherHandle emulator(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(emulator.byteAt(kStarsOffset), 5);
    // The short timeout keeps the test quick; the failure is expected to be a timed-out wait, not
    // an open error.
    auto saved = saveTexts(path, "1", "1", SaveOptions{.waiting = {.timeout = 50ms}});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, Error::Kind::WaitTimedOut);
}

// A path longer than MAX_PATH (260 characters), made through the prefix that allows one.
class LongPath {
  public:
    explicit LongPath(const std::string& base) {
        m_folder = base;
        for (int i = 0; m_folder.size() < 300; ++i) {
            m_folder += "\\folder-" + std::string(40, static_cast<char>('a' + i));
            if (!CreateDirectoryW(prefixed(m_folder).c_str(), nullptr))
                throw std::runtime_error("cannot make " + m_folder);
            m_made.push_back(m_folder);
        }
    }
    // Files go first and folders deepest first, since a folder is only removed when it is empty.
    ~LongPath() {
        for (const auto& file : m_files)
            DeleteFileW(prefixed(file).c_str());
        for (auto at = m_made.rbegin(); at != m_made.rend(); ++at)
            RemoveDirectoryW(prefixed(*at).c_str());
    }
    // Only the name is made and recorded for removal; the file itself is written elsewhere.
    [[nodiscard]] std::string file(const std::string& name) {
        m_files.push_back(m_folder + "\\" + name);
        return m_files.back();
    }
    static std::wstring prefixed(const std::string& path) { return L"\\\\?\\" + wide(path); }

  private:
    std::string m_folder;
    std::vector<std::string> m_made;
    std::vector<std::string> m_files;
};

// The long path needs the prefix for this write too. CREATE_ALWAYS replaces any older file, and an
// open failure or a short write throws.
void writeLong(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const HANDLE file = CreateFileW(LongPath::prefixed(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    const bool ok = file != INVALID_HANDLE_VALUE &&
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
                    n == bytes.size();
    CloseHandle(file);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

TEST_F(SaveStateFile, ASaveThatWaitedSavesTheFileThatHasTheNameOnceTheLockIsHeld) {
    // Another program holds the lock (sharing deletion, as the save itself does), then renames
    // a new file over the name, or removes it, and lets go while the save waits.
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "replaced");
        writeFile(path, saveStateBytes(5, 3));
        std::filesystem::remove(path + ".bak");
        // Sharing deletion lets the test rename a file over this name, or remove it, while this
        // handle stays open.
        const HANDLE holder = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        // The holder takes the same byte the save locks, exclusively, so the save has to wait.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(kLockedByte);
        where.OffsetHigh = static_cast<DWORD>(kLockedByte >> 32);
        ASSERT_TRUE(LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                               &where));
        // Set by the saver thread, and read only after it has been joined.
        std::optional<Expected<SavedState>> saved;
        std::thread saver([&] {
            saved = saveTexts(path, std::nullopt, "9", SaveOptions{.backupSuffix = ".bak"});
        });
        // Time enough for the saver to reach its wait on the lock.
        std::this_thread::sleep_for(300ms);
        // Not every system does what Windows does here: one that refuses to replace a file
        // somebody has open, or does not tell those who have it open that it was removed,
        // cannot show the case.
        std::string cannotShow;
        if (removed) {
            EXPECT_TRUE(DeleteFileW(wide(path).c_str())) << GetLastError();
            // A file removed while a handle is open stays until the last handle closes;
            // DeletePending shows that this system did so.
            FILE_STANDARD_INFO standard{};
            if (!GetFileInformationByHandleEx(holder, FileStandardInfo, &standard,
                                              sizeof standard) ||
                !standard.DeletePending)
                cannotShow = "this system does not tell a removed file's handles so";
        } else {
            writeFile(path + ".new", saveStateBytes(20, 21));
            if (!MoveFileExW(wide(path + ".new").c_str(), wide(path).c_str(),
                             MOVEFILE_REPLACE_EXISTING)) {
                EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
                cannotShow = "this system does not replace a file that is open";
            }
        }
        // Closing the holder frees the lock, and the waiting save goes on.
        CloseHandle(holder);
        saver.join();
        if (!cannotShow.empty()) {
            std::filesystem::remove(path + ".new");
            std::cout << "[  SKIPPED ] " << (removed ? "removed: " : "replaced: ") << cannotShow
                      << "\n";
            continue;
        }
        if (removed) {
            // After a removal the save reports the file gone, and neither the file nor a backup
            // appears.
            ASSERT_FALSE(saved->has_value());
            EXPECT_EQ(saved->error().kind, Error::Kind::Gone) << saved->error().message();
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
        } else {
            ASSERT_TRUE(saved->has_value()) << saved->error().message();
            // The values read are the replacement's (20 and 21), so the save read the file that
            // had the name after taking the lock; the backup holds those same bytes.
            EXPECT_EQ((*saved)->before, (FieldValues{20, 21}));
            EXPECT_EQ((*saved)->after, (FieldValues{20, 9}));
            EXPECT_EQ(readFile(path), saveStateBytes(20, 9));
            EXPECT_EQ(readFile(path + ".bak"), saveStateBytes(20, 21));
        }
    }
}

TEST_F(SaveStateFile, PathsLongerThanMaxPathWork) {
    LongPath folder(test::utf8Path(dir.path()));
    const std::string longFile = folder.file("dizzy.gs0");
    ASSERT_GT(longFile.size(), 300u);
    writeLong(longFile, saveStateBytes(5, 3));
    std::string slashed = longFile;
    // The same path with forward slashes has to reach the same file.
    std::ranges::replace(slashed, '\\', '/');
    for (const std::string& given : {longFile, slashed}) {
        SCOPED_TRACE(given);
        auto loaded = loadValues(given);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        // The slashed save writes 8 after the first wrote 7, so a final 8 shows both reached one
        // file.
        auto saved = saveValues(given, std::to_string(given == longFile ? 7 : 8), "9");
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
    }
    EXPECT_EQ(*loadValues(longFile), (FieldValues{8, 9}));

    // A missing file is named as it was given, without the prefix the system was handed.
    const std::string missing = folder.file("missing.gs0");
    auto failed = loadValues(missing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(),
              "Cannot open \"" + missing + "\": " + systemText(test::kFileNotFound));
}

TEST_F(SaveStateFile, NamesInAnyScriptWork) {
    const std::string named = dir.file("Диззи 日本 ☆ ελ.gs0");
    const auto original = saveStateBytes(5, 3);
    writeFile(named, original);
    auto saved = saveValues(named, "7", "9");
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    auto expected = original;
    expected[kStarsOffset] = 7;
    expected[kLivesOffset] = 9;
    EXPECT_EQ(readFile(named), expected);

    const std::string missing = dir.file("Сохранение.gs1");
    EXPECT_EQ(loadValues(missing).error().message(),
              "Cannot open \"" + missing + "\": " + systemText(test::kFileNotFound));
}

TEST_F(SaveStateFile, ANameThatIsNotUtf8IsRefusedClearly) {
    // 0xE9 on its own is not valid UTF-8; the message shows it in octal, \351, inside $'...'.
    const std::string bad = dir.file("caf") + "\xe9.gs0";
    for (bool save : {false, true}) {
        auto result = save ? saveValues(bad, "1", "1") : loadValues(bad);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, Error::Kind::Open);
        EXPECT_EQ(result.error().message(), "Cannot open '" + dir.file("caf") +
                                                "'$'\\351''.gs0': its name is not valid Unicode");
    }
}

// Each code is compared with FormatMessageW's own text once trailing CR, LF and spaces are
// trimmed. A code with no text gives "system error" and its decimal value: 0x2000ABCD is 536870912
// + 43981 = 536914893.
TEST(SystemText, IsTheSystemsOwnTextOnOneLine) {
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                       ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_DISK_FULL}) {
        SCOPED_TRACE(code);
        wchar_t buffer[512] = {};
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buffer, 512, nullptr);
        ASSERT_GT(length, 0u);
        std::wstring own(buffer, length);
        while (!own.empty() && (own.back() == L'\n' || own.back() == L'\r' || own.back() == L' '))
            own.pop_back();
        const std::string text = systemText(static_cast<int>(code));
        EXPECT_EQ(text, toUtf8(own));
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    }
    EXPECT_EQ(systemText(0x2000ABCD), "system error 536914893");
}

TEST_F(SaveStateFile, AReadOnlyFileLoadsButIsNotSaved) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    // This checks whether the system honours the read-only attribute; if an open for writing still
    // succeeds, the attribute is cleared and the test is skipped.
    const HANDLE writer =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
        CloseHandle(writer);
        SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this system writes read-only files all the same (wine run as root)";
    }
    auto saved = saveValues(path, "7", "9");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(),
              "Cannot open \"" + path + "\": " + systemText(ERROR_ACCESS_DENIED));
    // Loading only reads, so the read-only file still loads.
    EXPECT_TRUE(loadValues(path).has_value());
    // The attribute is cleared before the end so that the file can be removed afterwards.
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SaveStateFile, ABackupMovedIntoPlaceIsNotReportedAsFailed) {
    // The move took place, and only making sure of it on disk failed: the backup stands, and a
    // warning says its name may not survive a crash.
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    const std::string copy = path + ".bak";
    writeFile(copy, {1, 2, 3});
    SaveOptions backup;
    backup.backupSuffix = ".bak";
    FakeWin32Calls calls;
    // The first MoveFileEx reports ERROR_IO_DEVICE, but the hook first does the move itself,
    // renaming the file whose name starts with ".qm" onto the backup's name, so the move has taken
    // place although the call reports a failure.
    calls.fail(Call::MoveFileEx, 1, ERROR_IO_DEVICE);
    calls.before([&](Call call, int) {
        if (call != Call::MoveFileEx)
            return;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().wstring().starts_with(L".qm")) {
                EXPECT_TRUE(MoveFileExW(entry.path().wstring().c_str(), wide(copy).c_str(),
                                        MOVEFILE_REPLACE_EXISTING));
            }
        }
    });
    auto saved = saveTexts(path, "7", "9", backup);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    ASSERT_EQ(saved->warnings.size(), 1u);
    EXPECT_EQ(saved->warnings[0].message(),
              "The backup of \"" + path + "\" is in \"" + copy +
                  "\", but that name may not survive a crash: " + systemText(ERROR_IO_DEVICE));
    EXPECT_EQ(readFile(copy), original);
    EXPECT_EQ(readFile(path)[kLivesOffset], 9);
    // Only the save and its backup are left: no temporary file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(SaveStateFile, AnyNameThatCanBeSavedCanBeBackedUp) {
    // 251 characters, so the backup's name is 255, the most a folder takes: the copy's
    // temporary name must not be longer.
    const std::string longest = dir.file(std::string(247, 'n') + ".gs0");
    writeFile(longest, saveStateBytes(5, 3));
    SaveOptions backup;
    backup.backupSuffix = ".bak";
    // The backup succeeds only if the temporary copy's name fits in the folder too.
    auto saved = saveTexts(longest, "7", "9", backup);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(readFile(longest + ".bak"), saveStateBytes(5, 3));
}

TEST_F(SaveStateFile, AFailureWhilePuttingBackIsReportedToo) {
    const auto original = saveStateBytes(5, 3, 100);
    writeFile(path, original);
    FakeWin32Calls calls;
    // The save's first flush fails, so the save is not on disk and the file has to be put back.
    calls.fail(Call::FlushFileBuffers, 1, ERROR_DISK_FULL); // the save is not on disk...
    calls.before([&](Call call, int earlier) {
        // ...and cutting the file back fails too (#1 grew it).
        if (call == Call::SetFileInformationByHandle && earlier == 1)
            calls.fail(Call::SetFileInformationByHandle, 2, ERROR_IO_DEVICE);
    });
    auto saved = saveTexts(path, "7", "9");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, Error::Kind::Flush);
    // One message gives both failures: the flush failure decides the kind, and the failure to put
    // the file back follows it in parentheses.
    EXPECT_EQ(saved.error().message(),
              "Cannot save \"" + path + "\" to disk: " + systemText(ERROR_DISK_FULL) +
                  " (and the file could not be put back as it was: " + systemText(ERROR_IO_DEVICE) +
                  ")");
}

} // namespace
} // namespace quenmoor
