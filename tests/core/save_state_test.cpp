#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/save_state.h"
#include "core/save_state_fields.h"
#include "tests/core/fake_system_calls.h"
#include "tests/support/test_files.h"

namespace quenmoor {
namespace {

using test::Call;
using test::FailingCall;
using test::readFile;
using test::saveStateBytes;
using test::TempDir;
using test::writeFile;

constexpr std::size_t kStarsOffset = 42379;
constexpr std::size_t kLivesOffset = 42433;

TEST(FieldTable, HoldsThePositionsOfBothValues) {
    EXPECT_EQ(field(FieldId::StarsLeft).position, 42380u);
    EXPECT_EQ(field(FieldId::Lives).position, 42434u);
    EXPECT_EQ(field(FieldId::StarsLeft).label, "Stars Left");
    EXPECT_EQ(field(FieldId::Lives).label, "Lives");
}

class SaveStateFile : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = dir.file("dizzy.gs0");
};

TEST_F(SaveStateFile, LoadsBothValuesAndSavingThemBackChangesNothing) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);

    auto values = LoadState(path);
    ASSERT_TRUE(values.has_value()) << values.error().message();
    const FieldTexts texts = toTexts(*values);
    EXPECT_EQ(texts.starsLeft, "5");
    EXPECT_EQ(texts.lives, "3");

    auto saved = SaveState(path, texts.starsLeft, texts.lives);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SaveStateFile, WritesExactlyTheTwoFieldBytes) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);

    auto saved = SaveState(path, " 255 ", "0.4");
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(saved->starsLeft, 255);
    EXPECT_EQ(saved->lives, 0);

    auto expected = original;
    expected[kStarsOffset] = 0xFF;
    expected[kLivesOffset] = 0x00;
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(SaveStateFile, OneFieldAloneLeavesTheOtherAsItWas) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);

    auto saved = SaveState(path, std::nullopt, "9");
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(saved->starsLeft, 5);
    EXPECT_EQ(saved->lives, 9);
    auto expected = original;
    expected[kLivesOffset] = 9;
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(SaveStateFile, ShortFilesReadAsZeroAndGrowOnlyAsFarAsTheLastField) {
    // Empty, short, ending on or between the two positions, and longer than both.
    const std::size_t sizes[] = {0, 100, 42379, 42380, 42400, 42433, 42434, 42435, 50000};
    for (std::size_t size : sizes) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        const auto original = test::patternBytes(size);
        writeFile(path, original);

        auto loaded = LoadState(path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        EXPECT_EQ(loaded->starsLeft, size > kStarsOffset ? original[kStarsOffset] : 0);
        EXPECT_EQ(loaded->lives, size > kLivesOffset ? original[kLivesOffset] : 0);
        EXPECT_EQ(std::filesystem::file_size(path), size) << "a load changed the length";

        ASSERT_TRUE(SaveState(path, "7", "9").has_value());
        auto expected = original;
        if (expected.size() < kLivesOffset + 1)
            expected.resize(kLivesOffset + 1, 0);
        expected[kStarsOffset] = 7;
        expected[kLivesOffset] = 9;
        EXPECT_EQ(readFile(path), expected);
    }
}

TEST_F(SaveStateFile, HugeSparseFileIsEditedInPlace) {
    constexpr off_t kSize = off_t{5} << 30;
    writeFile(path, saveStateBytes(5, 3, 50000));
    ASSERT_EQ(truncate(path.c_str(), kSize), 0);

    auto saved = SaveState(path, "200", "100");
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    auto loaded = LoadState(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->starsLeft, 200);
    EXPECT_EQ(loaded->lives, 100);
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kSize));
}

TEST_F(SaveStateFile, AnySymbolicLinkToAFileIsFollowed) {
    writeFile(path, saveStateBytes(5, 3));
    const std::string link = dir.file("link.gs1");
    std::filesystem::create_symlink(path, link);
    ASSERT_TRUE(SaveState(link, "8", "2").has_value());
    EXPECT_EQ(readFile(path)[kStarsOffset], 8);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(SaveStateFile, AMissingFileIsAnErrorAndIsNeverCreated) {
    auto loaded = LoadState(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, Error::Kind::Open);
    EXPECT_EQ(loaded.error().errorNumber, ENOENT);
    EXPECT_EQ(loaded.error().message(), "Cannot open \"" + path + "\": No such file or directory");

    auto saved = SaveState(path, "1", "2");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().errorNumber, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SaveStateFile, OnlyRegularFilesAreOpened) {
    const std::string folder = dir.file("folder.gs2");
    std::filesystem::create_directory(folder);
    const std::string fifo = dir.file("fifo.gs3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("socket.gs4");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        const char* kind;
    };
    // Opening a FIFO with no writer would block forever if it were opened the ordinary way.
    const Case cases[] = {
        {folder, "a directory"}, {fifo, "a FIFO"}, {"/dev/null", "a character device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (bool save : {false, true}) {
            auto result = save ? SaveState(c.path, "1", "1") : LoadState(c.path);
            ASSERT_FALSE(result.has_value());
            if (result.error().kind == Error::Kind::Open) {
                EXPECT_EQ(result.error().errorNumber, EISDIR); // a directory refuses O_RDWR itself
                continue;
            }
            EXPECT_EQ(result.error().kind, Error::Kind::NotRegular);
            EXPECT_EQ(result.error().message(),
                      "Cannot open \"" + c.path + "\": it is " + c.kind + ", not a regular file");
        }
    }
    // A socket cannot be opened at all; the refusal names it all the same.
    auto onSocket = LoadState(socketPath);
    ASSERT_FALSE(onSocket.has_value());
    EXPECT_NE(onSocket.error().message().find(socketPath), std::string::npos);
    close(sock);
}

TEST_F(SaveStateFile, ABadTextInEitherFieldWritesNothing) {
    struct Case {
        const char* stars;
        const char* lives;
        const char* message;
    };
    const Case cases[] = {
        {"12", "x", "Lives: \"x\" is not a number"},
        {"x", "12", "Stars Left: \"x\" is not a number"},
        {"", "1", "Stars Left: \"\" is not a number"},
        {"256", "1", "Stars Left: 256 is outside 0 to 255"},
        {"1", "-1", "Lives: -1 is outside 0 to 255"},
        {"1", "255.5", "Lives: 255.5 is outside 0 to 255"},
    };
    for (std::size_t size : {std::size_t{50000}, std::size_t{10}}) {
        const auto original = saveStateBytes(5, 3, size);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.stars) + " / " + c.lives);
            writeFile(path, original);
            auto saved = SaveState(path, c.stars, c.lives);
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().message(), c.message);
            EXPECT_EQ(readFile(path), original);
        }
    }
}

// A real write failure: the file may not grow past the process's size limit.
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

TEST_F(SaveStateFile, AWriteRefusedByTheSystemLeavesTheFileAsItWas) {
    // The first field fits under the limit and is written; the second would pass it.
    for (std::size_t size : {std::size_t{42400}, std::size_t{100}, std::size_t{0}}) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        const auto original = test::patternBytes(size);
        writeFile(path, original);
        Expected<FieldValues> saved = FieldValues{};
        {
            FileSizeLimit limit(42420);
            saved = SaveState(path, "7", "9");
        }
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, Error::Kind::Write);
        EXPECT_EQ(saved.error().errorNumber, EFBIG);
        EXPECT_EQ(readFile(path), original);
    }
}

struct Injected {
    Call call;
    int nth;
    Error::Kind kind;
};

TEST_F(SaveStateFile, AFailingSystemCallDuringASaveIsReportedAndUndone) {
    const Injected cases[] = {
        {Call::Open, 1, Error::Kind::Open},    {Call::Fstat, 1, Error::Kind::Stat},
        {Call::Pread, 1, Error::Kind::Read},   {Call::Pread, 2, Error::Kind::Read},
        {Call::Pwrite, 1, Error::Kind::Write}, {Call::Pwrite, 2, Error::Kind::Write},
        {Call::Fsync, 1, Error::Kind::Flush},  {Call::Close, 1, Error::Kind::Close},
    };
    for (std::size_t size : {std::size_t{50000}, std::size_t{42400}, std::size_t{100}}) {
        const auto original = saveStateBytes(5, 3, size);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(test::callName(c.call)) + " #" + std::to_string(c.nth) +
                         ", file of " + std::to_string(size) + " bytes");
            writeFile(path, original);
            Expected<FieldValues> saved = FieldValues{};
            {
                FailingCall failing(c.call, c.nth, EIO);
                saved = SaveState(path, "7", "9");
                EXPECT_GE(failing.seen(), c.nth) << "the call was never made";
            }
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().kind, c.kind);
            EXPECT_EQ(saved.error().message().find("could not be put back"), std::string::npos);
            EXPECT_NE(saved.error().message().find("Input/output error"), std::string::npos);
            EXPECT_NE(saved.error().message().find(path), std::string::npos);
            EXPECT_EQ(readFile(path), original);
        }
    }
}

TEST_F(SaveStateFile, AFailureWhilePuttingBackIsReportedToo) {
    const auto original = saveStateBytes(5, 3, 100);
    writeFile(path, original);
    FileSizeLimit limit(42420);                   // the second write fails...
    FailingCall failing(Call::Ftruncate, 1, EIO); // ...and so does cutting the file back
    auto saved = SaveState(path, "7", "9");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, Error::Kind::Write);
    EXPECT_NE(saved.error().message().find("could not be put back"), std::string::npos);
}

TEST_F(SaveStateFile, AFailingSystemCallDuringALoadIsReported) {
    const Injected cases[] = {
        {Call::Open, 1, Error::Kind::Open},   {Call::Fstat, 1, Error::Kind::Stat},
        {Call::Pread, 1, Error::Kind::Read},  {Call::Pread, 2, Error::Kind::Read},
        {Call::Close, 1, Error::Kind::Close},
    };
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(test::callName(c.call)) + " #" + std::to_string(c.nth));
        FailingCall failing(c.call, c.nth, EACCES);
        auto loaded = LoadState(path);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().kind, c.kind);
        EXPECT_NE(loaded.error().message().find("Permission denied"), std::string::npos);
    }
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SaveStateFile, InterruptedCallsAreRetried) {
    writeFile(path, saveStateBytes(5, 3));
    for (Call call : {Call::Open, Call::Pread, Call::Pwrite, Call::Fsync}) {
        SCOPED_TRACE(test::callName(call));
        FailingCall interrupted(call, 1, EINTR);
        auto saved = SaveState(path, "6", "4");
        ASSERT_TRUE(saved.has_value()) << saved.error().message();
    }
    auto loaded = LoadState(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->starsLeft, 6);
    EXPECT_EQ(loaded->lives, 4);
}

} // namespace
} // namespace quenmoor
