// quenmoor-cli as scripts use it: the name prefix, tab-separated output, what set reports,
// backups, clearer usage errors and many files at once.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/cli/cli_test_helpers.h"
#include "tests/support/system_text.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quenmoor::test {
namespace {

using Scripting = CommandLine;

// Reads the whole file and keeps its bytes as they are, so output sent to a file can be compared
// with text built by lines().
std::string contentsOf(const std::string& path) {
    const auto bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Without -H or -h the name prefix appears only when more than one file is given; -H forces it for
// one file and -h drops it for two, and when both are given the later one wins.
TEST_F(Scripting, TheNamePrefixFollowsTheOptionsNotTheNumberOfFiles) {
    const std::string oneA = "Stars Left: 5\nLives: 3\n";
    const std::string withA = a + ": Stars Left: 5\n" + a + ": Lives: 3\n";
    const std::string twoWith = withA + b + ": Stars Left: 42\n" + b + ": Lives: 7\n";
    const std::string twoWithout = oneA + "Stars Left: 42\nLives: 7\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"show", a}, oneA},
        {{"show", a, b}, twoWith},
        {{"show", "-H", a}, withA},
        {{"show", "--with-filename", a}, withA},
        {{"show", "-h", a, b}, twoWithout},
        {{"show", a, b, "--no-filename"}, twoWithout},
        {{"show", "--no-file", "-H", a}, withA}, // the last one given counts
        {{"set", "-H", "--lives", "3", a}, withA},
        {{"set", "-h", "--lives", "3", a}, oneA},
    };
    // Each case starts a new process on the same files; show leaves them alone and set writes 3
    // lives, which a already has, so every expected text holds whatever the order.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto r = cli(c.args);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.out, lines(c.out));
    }
}

// Each file gives one line of name, stars left and lives, split by tabs; errors and warnings come
// between those lines in argument order, and the missing file makes the exit status 1.
TEST_F(Scripting, TsvGivesOneLinePerFileWithItsNameEscaped) {
#ifdef _WIN32
    const std::string odd = dir.file("odd name.gs2"); // Windows names hold no control characters
    const std::string oddShown = odd;
#else
    // A tab in the name is shown in the shell's $'...' quoting, so it cannot be read as a column
    // break.
    const std::string odd = dir.file("tab\there.gs2");
    const std::string oddShown = "'" + dir.file("tab") + "'$'\\t''here.gs2'";
#endif
    writeFile(odd, emulatorSaveState(0, 255));
    const std::string missing = dir.file("missing.gs3");
    const std::string out = dir.file("out");
    // Errors go into the same output file, so the test sees how they interleave with the lines of
    // standard output.
    auto r =
        cli({"show", "--tsv", a, odd, missing, text}, {.outputFile = out, .errorsToOutput = true});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(contentsOf(out),
              lines(a + "\t5\t3\n" + oddShown + "\t0\t255\n" + "quenmoor-cli: Cannot open \"" +
                    missing + "\": " + systemText(kFileNotFound) + "\n" + text + "\t0\t0\n" +
                    "quenmoor-cli: warning: \"" + text +
                    "\" is not a save state: it does not start with \"GST\"\n"));
}

// The cases run in order on the same files, each starting from where the last one left them, so
// the second finds a at 9 already and reports nothing.
TEST_F(Scripting, VerboseTellsWhatChangedAndQuietNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"set", "--verbose", "--lives", "9", a}, "Lives: 3 -> 9\n"},
        {{"set", "-v", "--lives", "9", a}, ""}, // already 9
        {{"set", "-v", "--stars-left", "1", "--lives", "1", a, b},
         a + ": Stars Left: 5 -> 1\n" + a + ": Lives: 9 -> 1\n" + b + ": Stars Left: 42 -> 1\n" +
             b + ": Lives: 7 -> 1\n"},
        {{"set", "--quiet", "--lives", "2", a, b}, ""},
        {{"set", "-q", "--verbose", "--lives", "4", a}, "Lives: 2 -> 4\n"}, // the last counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto r = cli(c.args);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.out, lines(c.out));
        EXPECT_EQ(r.err, "");
    }
    // b ends at 2 from the --quiet case, which shows that quiet still writes the file.
    EXPECT_EQ(readFile(b)[kLivesOffset], 2);
    auto failing = cli({"set", "-q", "--lives", "2", dir.file("missing.gs0")});
    EXPECT_EQ(failing.exitStatus, 1);
    EXPECT_NE(failing.err, "") << "quiet keeps the errors";
}

TEST_F(Scripting, BackupCopiesTheFileBeforeItIsChanged) {
    const auto original = readFile(a);
#ifndef _WIN32
    // Gives the file a mode the program would not pick by default, so the check on the backup's
    // mode means something.
    ASSERT_EQ(chmod(a.c_str(), 0640), 0);
#endif
    writeFile(a + ".bak", {1, 2, 3}); // an older backup is replaced
    auto r = cli({"set", "--backup", "--lives", "9", a});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(readFile(a + ".bak"), original);
    EXPECT_EQ(readFile(a)[kLivesOffset], 9);
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat((a + ".bak").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the backup keeps the file's permissions";
#endif

    // The .orig copy holds the 9 lives from the first set, which shows the copy is taken before
    // this change.
    auto suffixed = cli({"set", "--backup=.orig", "--lives", "1", a});
    EXPECT_EQ(suffixed.exitStatus, 0) << suffixed.err;
    EXPECT_EQ(readFile(a + ".orig")[kLivesOffset], 9);
    // Only the backups and the files: no temporary left behind.
    std::vector<std::string> names;
    // Lists every name in the folder, so a temporary file left by either run would make the
    // comparison fail.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(utf8Path(entry.path().filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"a.gs0", "a.gs0.bak", "a.gs0.orig", "b.gs1", "notes.txt"}));
}

TEST_F(Scripting, AFileWhoseBackupCannotBeMadeIsNotTouched) {
    const auto original = readFile(a);
    // A folder already holds the backup's name: the copy cannot be renamed onto it.
    std::filesystem::create_directory(pathFromUtf8(a + ".bak"));
    auto r = cli({"set", "--backup", "--lives", "9", a, b});
    // Status 1 even though b is done: one failed file is enough.
    EXPECT_EQ(r.exitStatus, 1);
    // rfind from position 0 checks only the start of the message; the system's reason after the
    // last colon is not compared.
    EXPECT_EQ(firstLine(r.err).rfind(
                  "quenmoor-cli: Cannot back up \"" + a + "\" to \"" + a + ".bak\": ", 0),
              0u)
        << r.err;
    EXPECT_EQ(readFile(a), original);
    EXPECT_EQ(readFile(b)[kLivesOffset], 9) << "the other file is still done";
    // The folder in the way is left empty: nothing was copied into it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pathFromUtf8(a + ".bak")),
                            std::filesystem::directory_iterator()),
              0);
}

// Usage errors end with status 2, apart from the status 1 used for a file that fails; only the
// first line of the message is checked.
TEST_F(Scripting, UsageErrorsSayWhatHappened) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    // --lives takes the file name as its number, so no FILE is left, and the message says so.
    const Case cases[] = {
        {{"set", "--lives", a},
         "quenmoor-cli: no FILE given: --lives took \"" + a + "\" as its value"},
        {{"set", "--stars-left", "3"}, "quenmoor-cli: no FILE given"},
        {{"show", "-j", "0", a}, "quenmoor-cli: --jobs takes a number from 1 to 256, not \"0\""},
        {{"show", "--jobs=many", a},
         "quenmoor-cli: --jobs takes a number from 1 to 256, not \"many\""},
        {{"set", "--tsv", "--lives", "1", a}, "quenmoor-cli: option \"--tsv\" is not for set"},
        {{"show", "-v", a}, "quenmoor-cli: option \"-v\" is not for show"},
        {{"set", "--backup=", "--lives", "1", a},
         "quenmoor-cli: --backup= needs a suffix: the backup of FILE is FILE+SUFFIX"},
        {{"show", "--with-filename=yes", a},
         "quenmoor-cli: option \"--with-filename\" takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        auto r = cli(c.args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(firstLine(r.err), c.firstLine);
    }
}

TEST(ScriptingHelp, EveryLineFitsEightyColumns) {
    auto r = cli({"--help"});
    ASSERT_EQ(r.exitStatus, 0);
    std::istringstream text(r.out);
    for (std::string line; std::getline(text, line);) {
        // getline splits only at LF, so the CR that Windows writes before it is dropped before the
        // width is measured.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_LE(line.size(), 80u) << line;
    }
    for (const char* option : {"--with-filename", "--no-filename", "--tsv", "--verbose", "--quiet",
                               "--backup", "--jobs", "--force"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(Scripting, ManyFilesAtOnceKeepTheOrderOfTheArguments) {
    // Enough files that the workers finish out of order; a missing one now and then.
    constexpr int kFiles = 120;
    std::vector<std::string> files;
    std::string expected;
    for (int i = 0; i < kFiles; ++i) {
        const std::string file = dir.file("many-" + std::to_string(i) + ".gs0");
        files.push_back(file);
        // The files for i = 5, 22, 39, 56, 73, 90 and 107 are never written, which leaves 7
        // missing among the 120.
        if (i % 17 == 5) {
            expected +=
                "quenmoor-cli: Cannot open \"" + file + "\": " + systemText(kFileNotFound) + "\n";
            continue;
        }
        writeFile(file, emulatorSaveState(static_cast<std::uint8_t>(i), 0));
        // Stars left is set to i, which is below 120 and so fits in a byte, and lives start at 0,
        // so each file can be told apart in the output.
        expected += file + ": Stars Left: " + std::to_string(i) + "\n" + file + ": Lives: 6\n";
    }
    // The same text is expected with 1, 16 and 7 workers; from the second run on, lives are
    // already 6, and the lines still show the values, not changes.
    for (const char* jobs : {"1", "16", "7"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        std::vector<std::string> args{"set", "--lives", "6", "--jobs", jobs};
        args.insert(args.end(), files.begin(), files.end());
        const std::string out = dir.file(std::string("out-") + jobs);
        auto r = cli(args, {.outputFile = out, .errorsToOutput = true});
        // Status 1 comes from the missing files; every other file is still done.
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(contentsOf(out), lines(expected));
    }
    for (int i = 0; i < kFiles; ++i) {
        if (i % 17 != 5) {
            // Stars left still equals i, so setting lives did not touch the other field.
            EXPECT_EQ(readFile(files[i])[kStarsOffset], i);
        }
    }
}

} // namespace
} // namespace quenmoor::test
