// Loading and saving as every platform does it; each platform's own file behaviour is tested
// in tests/platform/.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/refusal.h"
#include "tests/support/save_state_test_helpers.h"
#include "tests/support/system_text.h"

namespace quenmoor {
namespace {

using namespace std::chrono_literals;
using test::contains;
using test::HeldLock;
using test::kLivesOffset;
using test::kStarsOffset;
using test::livesOf;
using test::loadValues;
using test::readFile;
using test::saveStateBytes;
using test::SaveStateFile;
using test::saveTexts;
using test::saveValues;
using test::starsOf;
using test::writeFile;

TEST(FieldTable, HoldsThePositionsOfBothValues) {
    // Each table position is one more than the byte offset the helpers use.
    EXPECT_EQ(field(FieldId::StarsLeft).position, kStarsOffset + 1);
    EXPECT_EQ(field(FieldId::Lives).position, kLivesOffset + 1);
    EXPECT_EQ(field(FieldId::StarsLeft).label, "Stars Left");
    EXPECT_EQ(field(FieldId::Lives).label, "Lives");
}

// ParseFieldTexts parses Stars Left before Lives and reports the first refusal. A nullopt text
// keeps the field's current value and is not parsed, so {nullopt, "256"} blames Lives. {"-1", "x"}
// blames Stars Left even though both are bad.
TEST(ParseFieldTexts, NamesTheFirstRefusedFieldByItsId) {
    struct Case {
        std::optional<std::string_view> stars;
        std::optional<std::string_view> lives;
        FieldId refused;
    };
    const Case cases[] = {
        {"x", "1", FieldId::StarsLeft},
        {"1", "x", FieldId::Lives},
        {std::nullopt, "256", FieldId::Lives},
        {"-1", "x", FieldId::StarsLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stars.value_or("(kept)")) + " / " +
                     std::string(c.lives.value_or("(kept)")));
        const auto update = ParseFieldTexts({c.stars, c.lives});
        ASSERT_FALSE(update.has_value());
        EXPECT_EQ(update.error().field, c.refused);
        // The refusal's subject is the field's label from the table.
        EXPECT_EQ(update.error().why.subject, field(c.refused).label);
    }
}

// Loading, turning the values into text and saving that text back must leave every byte as it was.
TEST_F(SaveStateFile, LoadsBothValuesAndSavingThemBackChangesNothing) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);

    auto loaded = LoadState(path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    const FieldTexts texts = toTexts(loaded->values);
    EXPECT_EQ(texts, (FieldTexts{"5", "3"}));

    auto saved = saveTexts(path, texts[0], texts[1]);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SaveStateFile, ShortFilesReadAsZeroAndGrowOnlyAsFarAsTheLastField) {
    // Empty, short, ending on or between the two positions, and longer than both.
    const std::size_t sizes[] = {0,     100,          kStarsOffset,     kStarsOffset + 1,
                                 42400, kLivesOffset, kLivesOffset + 1, kLivesOffset + 2,
                                 50000};
    // Bytes past the end of a short file read as 0, and a load never changes the length. A save of
    // a shorter file pads it with zeros to kLivesOffset + 1 bytes (42,434, as the refusal messages
    // below show); a longer file keeps its length.
    for (std::size_t size : sizes) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        const auto original = test::patternBytes(size);
        writeFile(path, original);

        auto loaded = LoadState(path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
        EXPECT_EQ(starsOf(loaded->values), size > kStarsOffset ? original[kStarsOffset] : 0);
        EXPECT_EQ(livesOf(loaded->values), size > kLivesOffset ? original[kLivesOffset] : 0);
        EXPECT_EQ(std::filesystem::file_size(path), size) << "a load changed the length";

        ASSERT_TRUE(saveTexts(path, "7", "9").has_value());
        auto expected = original;
        // Only files shorter than one past the Lives byte grow, and only that far.
        if (expected.size() < kLivesOffset + 1)
            expected.resize(kLivesOffset + 1, 0);
        expected[kStarsOffset] = 7;
        expected[kLivesOffset] = 9;
        EXPECT_EQ(readFile(path), expected);
    }
}

TEST_F(SaveStateFile, HugeSparseFileIsEditedInPlace) {
    // 5 << 30 is 5 GiB, so both fields must be found and written with the length kept exactly.
    constexpr std::uintmax_t kSize = std::uintmax_t{5} << 30;
    writeFile(path, saveStateBytes(5, 3, 50000));
    std::filesystem::resize_file(test::pathFromUtf8(path), kSize);

    ASSERT_TRUE(saveTexts(path, "200", "100").has_value());
    auto loaded = LoadState(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->values, (FieldValues{200, 100}));
    EXPECT_EQ(std::filesystem::file_size(test::pathFromUtf8(path)), kSize);
}

// A missing file gives an Open error carrying the not-found errno, and its message quotes the path
// and the system's text for it.
TEST_F(SaveStateFile, AMissingFileIsAnErrorAndIsNeverCreated) {
    auto loaded = LoadState(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, Error::Kind::Open);
    EXPECT_EQ(loaded.error().errorNumber, test::kFileNotFound);
    EXPECT_EQ(loaded.error().message(),
              "Cannot open \"" + path + "\": " + test::systemText(test::kFileNotFound));

    auto saved = saveTexts(path, "1", "2");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().errorNumber, test::kFileNotFound);
    // A save of a missing file fails the same way and must not create it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SaveStateFile, OnlySaveStatesRefusesOtherFilesAndChangesNothing) {
    // saveStateBytes alone does not start with "GST" (the "text" case); this overwrites the first
    // three bytes. copy_n copies just three characters, leaving out the literal's NUL.
    auto gst = [](std::size_t size) {
        auto bytes = saveStateBytes(5, 3, size);
        std::copy_n("GST", 3, bytes.begin());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string problem; // empty: a save state
    };
    // An empty problem means the file passes. Otherwise the problem is either the missing "GST"
    // start or a length under 42,434, written with a comma and with both numbers.
    const Case cases[] = {
        {"empty", {}, "it does not start with \"GST\""},
        {"text", saveStateBytes(5, 3, 1000), "it does not start with \"GST\""},
        {"gst, short", gst(1000), "it is 1,000 bytes long, too short to hold both values (42,434)"},
        {"gst, one byte short", gst(kLivesOffset),
         "it is 42,433 bytes long, too short to hold both values (42,434)"},
        {"gst, just long enough", gst(kLivesOffset + 1), ""},
        {"emulator's own", test::emulatorSaveState(5, 3), ""},
    };
    // The default options save over any file, as the earlier tests show; only this flag refuses.
    SaveOptions strict;
    strict.onlySaveStates = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        auto loaded = LoadState(path);
        // A load never refuses; it only reports in notASaveState why the file would be refused.
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->notASaveState, c.problem);

        auto saved = saveTexts(path, "7", "9", strict);
        if (c.problem.empty()) {
            EXPECT_TRUE(saved.has_value());
            continue;
        }
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, Refusal::NotSaveState);
        EXPECT_EQ(saved.error().message(), "\"" + path + "\" is not a save state: " + c.problem);
        // A refused save leaves the file byte for byte as it was.
        EXPECT_EQ(readFile(path), c.bytes);
    }
}

// A save that refuses files too short to hold both values refuses them whatever they hold, and
// saves any file long enough, save state or not; a load gives the file's length.
TEST_F(SaveStateFile, RefuseTooShortRefusesOnlyFilesTooShortForBothValues) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool refused;
    };
    const Case cases[] = {
        {"empty", {}, true},
        {"one byte short", saveStateBytes(5, 3, kLivesOffset), true},
        {"just long enough, no save state", saveStateBytes(5, 3, kLivesOffset + 1), false},
        {"emulator's own", test::emulatorSaveState(5, 3), false},
    };
    SaveOptions options;
    options.refuseTooShort = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        auto loaded = LoadState(path);
        ASSERT_TRUE(loaded.has_value());
        // The load reports the file's length, 0 included.
        EXPECT_EQ(loaded->size, c.bytes.size());
        auto saved = saveTexts(path, "7", "9", options);
        if (!c.refused) {
            EXPECT_TRUE(saved.has_value());
            continue;
        }
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, Refusal::NotSaveState);
        // 42,433 is kLivesOffset, one byte short of the 42,434 needed.
        EXPECT_EQ(saved.error().message(),
                  "\"" + path + "\" is not a save state: it is " +
                      (c.bytes.empty() ? std::string("0") : std::string("42,433")) +
                      " bytes long, too short to hold both values (42,434)");
        EXPECT_EQ(readFile(path), c.bytes);
    }
}

// Both texts are checked before anything is written, and the message names the first field refused
// in Stars Left, Lives order. An empty text is a mismatch.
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
    // The 10-byte file matters because a good save would grow it; a refused save must leave it at
    // 10 bytes.
    for (std::size_t size : {std::size_t{50000}, std::size_t{10}}) {
        const auto original = saveStateBytes(5, 3, size);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.stars) + " / " + c.lives);
            writeFile(path, original);
            auto saved = saveTexts(path, c.stars, c.lives);
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().message(), c.message);
            EXPECT_EQ(readFile(path), original);
        }
    }
}

TEST_F(SaveStateFile, SavesFromManyThreadsNeverMix) {
    // Each thread writes one value into both fields, over and over; whatever the order, the
    // file always holds a pair from one save. The lock belongs to the open file, not the
    // process, so it keeps threads apart too.
    writeFile(path, saveStateBytes(0, 0));
    // Atomic, as all eight threads may set it at once.
    std::atomic<bool> mixed = false;
    std::vector<std::thread> threads;
    for (int t = 1; t <= 8; ++t) {
        threads.emplace_back([&, t] {
            // Thread t writes t into both fields, so any loaded pair with unequal values means two
            // saves interleaved.
            const FieldUpdate update{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t)};
            for (int i = 0; i < 50; ++i) {
                auto saved = SaveState(path, update);
                auto loaded = LoadState(path);
                // A failed save or load counts as mixed too, so errors under contention also fail
                // the test.
                if (!saved || !loaded || starsOf(loaded->values) != livesOf(loaded->values))
                    mixed = true;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(mixed);
}

// Runs the save first, then the load. The lock held with true makes both wait, and the load reads
// the 8, 8 the save case wrote.
TEST_F(SaveStateFile, ASaveWaitsForAnotherSaveOfTheFileAndALoadForASave) {
    writeFile(path, saveStateBytes(5, 3));
    for (bool load : {false, true}) {
        SCOPED_TRACE(load ? "load" : "save");
        HeldLock other(path, true);
        std::atomic<bool> released = false;
        std::thread finisher([&] {
            std::this_thread::sleep_for(300ms);
            // The flag is set before the lock goes, so a call that returned early sees it false.
            released = true;
            other.release();
        });
        auto result = load ? loadValues(path) : saveValues(path, "8", "8");
        // Read straight after the call returns; it is true only if the call ended after about 300
        // ms.
        const bool waited = released;
        finisher.join();
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_TRUE(waited) << "it did not wait for the lock";
        EXPECT_EQ(*result, (FieldValues{8, 8}));
    }
}

TEST_F(SaveStateFile, LoadsShareTheFileButASaveWaitsForThem) {
    writeFile(path, saveStateBytes(5, 3));
    // With false the held lock lets other loads in: a load that will not wait at all still
    // succeeds, while a save gives up after 100 ms with WaitTimedOut.
    HeldLock reading(path, false);
    EXPECT_TRUE(loadValues(path, 0ms).has_value());
    auto saved = saveTexts(path, "1", "1", SaveOptions{.waiting = {.timeout = 100ms}});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, Error::Kind::WaitTimedOut);
}

// The timeout is given in seconds in the message, so 200 ms reads as 0.2 seconds, and the file is
// left unchanged.
TEST_F(SaveStateFile, ASaveGivesUpOnALockHeldTooLongAndChangesNothing) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    HeldLock other(path, true);
    auto saved = saveTexts(path, "1", "2", SaveOptions{.waiting = {.timeout = 200ms}});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(),
              "Cannot open \"" + path +
                  "\": another program has kept it locked for 0.2 seconds; try again later");
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SaveStateFile, AWaitForALockSaysSoOnceAndEndsWhenStopped) {
    const auto original = saveStateBytes(5, 3);
    writeFile(path, original);
    for (bool load : {false, true}) {
        SCOPED_TRACE(load ? "load" : "save");
        HeldLock other(path, true);
        std::stop_source stop;
        int told = 0;
        // started is called when a wait for the lock begins; calling stop from it ends that wait.
        const auto waiting = [&] {
            ++told;
            stop.request_stop(); // as Cancel does, once the wait shows
        };
        const auto started = std::chrono::steady_clock::now();
        std::optional<Error> error;
        if (load) {
            auto loaded = LoadState(path, {.stop = stop.get_token(), .started = waiting});
            ASSERT_FALSE(loaded.has_value());
            error = loaded.error();
        } else {
            SaveOptions options;
            options.waiting.stop = stop.get_token();
            options.waiting.started = waiting;
            auto saved = saveTexts(path, "1", "2", options);
            ASSERT_FALSE(saved.has_value());
            error = saved.error();
        }
        // Staying under 5 s shows the stop, not the timeout, ended the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "not the whole 10 s";
        // It is called once, though the wait goes on until the stop is seen.
        EXPECT_EQ(told, 1);
        EXPECT_EQ(error->kind, Error::Kind::WaitCancelled);
        EXPECT_EQ(error->message(), "Cannot open \"" + path +
                                        "\": the wait for another program to let go of it was "
                                        "cancelled");
        // A cancelled save writes nothing.
        EXPECT_EQ(readFile(path), original);
    }
    // A file nobody holds is not waited for, and nothing is told.
    SaveOptions options;
    int told = 0;
    // With no lock on the file the save never waits, so started must not be called.
    options.waiting.started = [&] { ++told; };
    EXPECT_TRUE(saveTexts(path, "1", "2", options).has_value());
    EXPECT_EQ(told, 0);
}

} // namespace
} // namespace quenmoor
