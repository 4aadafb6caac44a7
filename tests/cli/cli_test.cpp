// Runs the built quenmoor-cli as a user's shell would: a real process, default signal
// dispositions, real files.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/support/run_process.h"
#include "tests/support/test_files.h"

namespace quenmoor {
namespace {

using test::emulatorSaveState;
using test::kLivesOffset;
using test::kStarsOffset;
using test::readFile;
using test::saveStateBytes;
using test::writeFile;

test::ProcessResult cli(const std::vector<std::string>& args,
                        const test::ProcessOptions& options = {}) {
    return test::runProcess(QUENMOOR_CLI_PATH, args, options);
}

bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80    ? 1
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC2 ? 2
                                             : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

class CommandLine : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string a = dir.file("a.gs0");
    std::string b = dir.file("b.gs1");
    std::string text = dir.file("notes.txt");
    void SetUp() override {
        writeFile(a, emulatorSaveState(5, 3));
        writeFile(b, emulatorSaveState(42, 7));
        writeFile(text, saveStateBytes(1, 2, 100));
    }
};

TEST_F(CommandLine, ShowPrintsBothValues) {
    auto r = cli({"show", a});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "Stars Left: 5\nLives: 3\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CommandLine, SeveralFilesArePrefixedWithTheirNames) {
    auto r = cli({"show", a, b});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, a + ": Stars Left: 5\n" + a + ": Lives: 3\n" + b + ": Stars Left: 42\n" + b +
                         ": Lives: 7\n");
}

TEST_F(CommandLine, SetWritesTheValuesIntoEveryFileAndPrintsThem) {
    const auto originalA = readFile(a);
    auto r = cli({"set", "--stars-left", "7", "--lives=2.5", a, b});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, a + ": Stars Left: 7\n" + a + ": Lives: 2\n" + b + ": Stars Left: 7\n" + b +
                         ": Lives: 2\n");
    auto expected = originalA;
    expected[kStarsOffset] = 7;
    expected[kLivesOffset] = 2;
    EXPECT_EQ(readFile(a), expected);
}

TEST_F(CommandLine, SetWithOneOptionKeepsTheOtherValue) {
    auto r = cli({"set", "--live", "9", a}); // any unambiguous beginning of an option will do
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "Stars Left: 5\nLives: 9\n");
}

TEST_F(CommandLine, DoubleDashLetsAFileStartWithADash) {
    const std::string dashed = dir.file("-x.gs2");
    writeFile(dashed, emulatorSaveState(1, 2));
    std::filesystem::current_path(dir.path());
    auto r = cli({"show", "--", "-x.gs2"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "Stars Left: 1\nLives: 2\n");
}

TEST_F(CommandLine, AFailingFileIsReportedInItsPlaceAndTheOthersAreStillDone) {
    const std::string missing = dir.file("missing.gs3");
    for (const char* command : {"show", "set"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command};
        if (std::string(command) == "set")
            args.insert(args.end(), {"--lives", "4"});
        args.insert(args.end(), {a, missing, b});
        // Both streams into one file, as `> out 2>&1` does: the error sits between a and b.
        const std::string out = dir.file("out");
        auto r = cli(args, {.outputFile = out, .errorsToOutput = true});
        EXPECT_EQ(r.exitStatus, 1);
        const auto bytes = readFile(out);
        const std::string lives = std::string(command) == "set" ? "4" : "3";
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  a + ": Stars Left: 5\n" + a + ": Lives: " + lives + "\n" +
                      "quenmoor-cli: Cannot open \"" + missing + "\": No such file or directory\n" +
                      b + ": Stars Left: 42\n" + b + ": Lives: " + (lives == "4" ? "4" : "7") +
                      "\n");
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
}

TEST_F(CommandLine, ADirectoryIsRefusedInTheSameWordsByShowAndSet) {
    const std::string folder = dir.file("folder.gs4");
    std::filesystem::create_directory(folder);
    const std::string message =
        "quenmoor-cli: Cannot open \"" + folder + "\": it is a directory, not a regular file\n";
    EXPECT_EQ(cli({"show", folder}).err, message);
    EXPECT_EQ(cli({"set", "--lives", "1", folder}).err, message);
}

TEST_F(CommandLine, SetRefusesWhatIsNotASaveStateUnlessForced) {
    const auto original = readFile(text);
    auto refused = cli({"set", "--lives", "3", text, a});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, "quenmoor-cli: \"" + text +
                               "\" is not a save state: it does not start with \"GST\"; "
                               "--force writes it all the same\n");
    EXPECT_EQ(readFile(text), original);
    EXPECT_EQ(readFile(a)[kLivesOffset], 3) << "the save state beside it is still done";

    auto forced = cli({"set", "--force", "--lives", "3", text});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(std::filesystem::file_size(text), kLivesOffset + 1);

    writeFile(text, original);
    auto shown = cli({"show", text});
    EXPECT_EQ(shown.exitStatus, 0);
    EXPECT_EQ(shown.out, "Stars Left: 0\nLives: 0\n");
    EXPECT_EQ(shown.err, "quenmoor-cli: warning: \"" + text +
                             "\" is not a save state: it does not start with \"GST\"\n");
}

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

TEST_F(CommandLine, AQuotedValueIsNeverCutInsideACharacter) {
    const std::string digits = "\u0663\u0663\u0663"; // Arabic-Indic three, two bytes each
    struct Case {
        std::string value;
        std::string shown;
    };
    const Case cases[] = {
        {std::string(36, 'a') + digits, std::string(36, 'a') + digits},
        {std::string(40, 'a') + digits, std::string(37, 'a') + "..."},
        {std::string(36, 'a') + digits + "\u0663\u0663", std::string(36, 'a') + "\u0663..."},
        {"\x1b[31m\xff", "?[31m?"},
    };
    for (const Case& c : cases) {
        auto r = cli({"set", "--lives", c.value, a});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(isUtf8(r.err)) << r.err;
        EXPECT_EQ(r.err, "quenmoor-cli: Lives: \"" + c.shown + "\" is not a number\n");
    }
}

TEST_F(CommandLine, WhenTheResultsCannotBeWrittenTheRunSaysSoAndFails) {
    const auto options = test::ProcessOptions{.outputFile = "/dev/full"};
    auto set = cli({"set", "--lives", "8", a}, options);
    EXPECT_EQ(set.exitStatus, 1);
    EXPECT_EQ(set.err, "quenmoor-cli: cannot write to standard output: No space left on device "
                       "(the files reported as saved were saved)\n");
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

TEST_F(CommandLine, ABadValueIsReportedAndNoFileIsTouched) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"set", "--lives", "abc", a}, "quenmoor-cli: Lives: \"abc\" is not a number\n"},
        {{"set", "--stars-left", "256", "--lives", "1", a},
         "quenmoor-cli: Stars Left: 256 is outside 0 to 255\n"},
        {{"set", "--stars-left", "1", "--lives", "-1", a},
         "quenmoor-cli: Lives: -1 is outside 0 to 255\n"},
    };
    const auto original = readFile(a);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        auto r = cli(c.args);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(a), original);
    }
}

TEST_F(CommandLine, UsageErrorsExitWithTwoAndTouchNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    const Case cases[] = {
        {{}, "quenmoor-cli: no command given"},
        {{"edit", a}, "quenmoor-cli: unknown command 'edit'"},
        {{"--frobnicate"}, "quenmoor-cli: unknown option '--frobnicate'"},
        {{"show", "--lives", "1", a}, "quenmoor-cli: option '--lives' is not for show"},
        {{"show", "--force", a}, "quenmoor-cli: option '--force' is not for show"},
        {{"set", "--colour", "red", a}, "quenmoor-cli: unknown option '--colour'"},
        {{"set", "-z", a}, "quenmoor-cli: unknown option '-z'"},
        {{"set", a}, "quenmoor-cli: set needs --stars-left or --lives"},
        {{"set", "--lives", "1"}, "quenmoor-cli: no FILE given"},
        {{"set", "--lives"}, "quenmoor-cli: --lives needs a value"},
        {{"set", "--force=yes", "--lives", "1", a},
         "quenmoor-cli: option '--force' takes no value"},
        {{"set", "--lives", "1", "--lives", "2", a}, "quenmoor-cli: --lives given twice"},
        {{"show"}, "quenmoor-cli: no FILE given"},
    };
    const auto original = readFile(a);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine);
        auto r = cli(c.args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
        EXPECT_NE(r.err.find("Try 'quenmoor-cli --help'"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(readFile(a), original);
}

TEST(CommandLineInfo, HelpAndVersionGoToStandardOutput) {
    for (const auto& args : {std::vector<std::string>{"--help"}, {"set", "--help"}}) {
        auto r = cli(args);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out.rfind("Usage: quenmoor-cli show [OPTION]... FILE...", 0), 0u);
        EXPECT_EQ(r.err, "");
    }
    auto r = cli({"--version"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "quenmoor-cli 1.00\n");
}

} // namespace
} // namespace quenmoor
