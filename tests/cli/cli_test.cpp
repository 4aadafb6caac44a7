#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_process.h"
#include "tests/support/test_files.h"

namespace quenmoor {
namespace {

using test::readFile;
using test::saveStateBytes;
using test::writeFile;

constexpr std::size_t kStarsOffset = 42379;
constexpr std::size_t kLivesOffset = 42433;

test::ProcessResult cli(const std::vector<std::string>& args) {
    return test::runProcess(QUENMOOR_CLI_PATH, args);
}

class CommandLine : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string a = dir.file("a.gs0");
    std::string b = dir.file("b.gs1");
    void SetUp() override {
        writeFile(a, saveStateBytes(5, 3));
        writeFile(b, saveStateBytes(42, 7, 100));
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
    EXPECT_EQ(r.out, a + ": Stars Left: 5\n" + a + ": Lives: 3\n" + b + ": Stars Left: 0\n" + b +
                         ": Lives: 0\n");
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
    EXPECT_EQ(std::filesystem::file_size(b), 42434u);
}

TEST_F(CommandLine, SetWithOneOptionKeepsTheOtherValue) {
    auto r = cli({"set", "--lives", "9", a});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "Stars Left: 5\nLives: 9\n");
}

TEST_F(CommandLine, DoubleDashLetsAFileStartWithADash) {
    const std::string dashed = dir.file("-x.gs2");
    writeFile(dashed, saveStateBytes(1, 2));
    std::filesystem::current_path(dir.path());
    auto r = cli({"show", "--", "-x.gs2"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "Stars Left: 1\nLives: 2\n");
}

TEST_F(CommandLine, AFailingFileIsReportedAndTheOthersAreStillDone) {
    const std::string missing = dir.file("missing.gs3");
    auto r = cli({"set", "--lives", "4", missing, a});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "quenmoor-cli: Cannot open \"" + missing + "\": No such file or directory\n");
    EXPECT_EQ(r.out, a + ": Stars Left: 5\n" + a + ": Lives: 4\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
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
        {{"show", "--lives", "1", a}, "quenmoor-cli: unknown option '--lives'"},
        {{"set", "--colour", "red", a}, "quenmoor-cli: unknown option '--colour'"},
        {{"set", a}, "quenmoor-cli: set needs --stars-left or --lives"},
        {{"set", "--lives", "1"}, "quenmoor-cli: no FILE given"},
        {{"set", "--lives"}, "quenmoor-cli: --lives needs a value"},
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
        EXPECT_EQ(r.out.rfind("Usage: quenmoor-cli show FILE...", 0), 0u);
        EXPECT_EQ(r.err, "");
    }
    auto r = cli({"--version"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "quenmoor-cli 1.00\n");
}

} // namespace
} // namespace quenmoor
