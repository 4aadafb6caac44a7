// Runs the built quenmoor-cli as a user's shell would: what it does on every platform. Its
// POSIX and Windows ways are tested beside this file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_test_helpers.h"
#include "tests/support/system_text.h"

namespace quenmoor {
namespace {

using test::cli;
using test::CommandLine;
using test::emulatorSaveState;
using test::firstLine;
using test::isUtf8;
using test::kFileNotFound;
using test::kLivesOffset;
using test::kStarsOffset;
using test::lines;
using test::readFile;
using test::saveStateBytes;
using test::systemText;
using test::writeFile;

// Show with a single FILE prints each value on its own line and no name in front; the fixture's a
// holds Stars Left 5 and Lives 3, as the expected output here shows.
TEST_F(CommandLine, ShowPrintsBothValues) {
    auto r = cli({"show", a});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, lines("Stars Left: 5\nLives: 3\n"));
    EXPECT_EQ(r.err, "");
}

// With two or more files every line starts with "NAME: ", and the files keep the order they were
// named in, so both of a's lines come before b's.
TEST_F(CommandLine, SeveralFilesArePrefixedWithTheirNames) {
    auto r = cli({"show", a, b});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, lines(a + ": Stars Left: 5\n" + a + ": Lives: 3\n" + b + ": Stars Left: 42\n" +
                           b + ": Lives: 7\n"));
}

TEST_F(CommandLine, SetWritesTheValuesIntoEveryFileAndPrintsThem) {
    const auto originalA = readFile(a);
    // "--lives=2.5" tests the "=" form of a value, and a fractional value keeps only its whole
    // part: 2.5 is written and reported as 2 in both files.
    auto r = cli({"set", "--stars-left", "7", "--lives=2.5", a, b});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, lines(a + ": Stars Left: 7\n" + a + ": Lives: 2\n" + b + ": Stars Left: 7\n" +
                           b + ": Lives: 2\n"));
    // The whole file is compared with a copy of itself in which only the two field bytes are
    // changed, so a write to any other byte fails the test.
    auto expected = originalA;
    expected[kStarsOffset] = 7;
    expected[kLivesOffset] = 2;
    EXPECT_EQ(readFile(a), expected);
}

TEST_F(CommandLine, SetWithOneOptionKeepsTheOtherValue) {
    auto r = cli({"set", "--live", "9", a}); // any unambiguous beginning of an option will do
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Stars Left is still 5: set writes only the fields it was given values for.
    EXPECT_EQ(r.out, lines("Stars Left: 5\nLives: 9\n"));
}

TEST_F(CommandLine, DoubleDashLetsAFileStartWithADash) {
    const std::string dashed = dir.file("-x.gs2");
    writeFile(dashed, emulatorSaveState(1, 2));
    // The current folder is saved and put back before the checks, so a failed check cannot leave
    // the process inside dir.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The name is relative to dir, so it reaches the run exactly as "-x.gs2"; only the "--" before
    // it stops it from being read as an option.
    auto r = cli({"show", "--", "-x.gs2"});
    std::filesystem::current_path(before); // Windows keeps a current folder from being removed
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, lines("Stars Left: 1\nLives: 2\n"));
}

TEST_F(CommandLine, AFailingFileIsReportedInItsPlaceAndTheOthersAreStillDone) {
    const std::string missing = dir.file("missing.gs3");
    // Each command runs over a good file, a missing one and another good one; exit status 1 still
    // comes with both good files done.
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
        // For set both a and b end up with 4 lives; for show, a reports 3 and b its own 7.
        const std::string lives = std::string(command) == "set" ? "4" : "3";
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  lines(a + ": Stars Left: 5\n" + a + ": Lives: " + lives + "\n" +
                        "quenmoor-cli: Cannot open \"" + missing +
                        "\": " + systemText(kFileNotFound) + "\n" + b + ": Stars Left: 42\n" + b +
                        ": Lives: " + (lives == "4" ? "4" : "7") + "\n"));
        // Neither command creates a file that did not exist, set included.
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
}

TEST_F(CommandLine, ADirectoryIsRefusedInTheSameWordsByShowAndSet) {
    const std::string folder = dir.file("folder.gs4");
    std::filesystem::create_directory(folder);
    // One message is built and both commands must match it exactly, so show and set cannot come to
    // word a directory differently.
    const std::string message = lines("quenmoor-cli: Cannot open \"" + folder +
                                      "\": it is a directory, not a regular file\n");
    EXPECT_EQ(cli({"show", folder}).err, message);
    EXPECT_EQ(cli({"set", "--lives", "1", folder}).err, message);
}

TEST_F(CommandLine, SetRefusesWhatIsNotASaveStateUnlessForced) {
    const auto original = readFile(text);
    // The fixture's text file is not a save state; without --force it is refused, but a, named
    // after it, is still saved.
    auto refused = cli({"set", "--lives", "3", text, a});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, lines("quenmoor-cli: \"" + text +
                                 "\" is not a save state: it does not start with \"GST\"; "
                                 "--force writes it all the same\n"));
    EXPECT_EQ(readFile(text), original);
    EXPECT_EQ(readFile(a)[kLivesOffset], 3) << "the save state beside it is still done";

    auto forced = cli({"set", "--force", "--lives", "3", text});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    // Forced, the file grows to kLivesOffset + 1 bytes, just large enough to hold both fields.
    EXPECT_EQ(std::filesystem::file_size(text), kLivesOffset + 1);

    // Put back to its first bytes, the file is shown anyway: show only warns on standard error,
    // exits 0 and reports 0 for both values of this text.
    writeFile(text, original);
    auto shown = cli({"show", text});
    EXPECT_EQ(shown.exitStatus, 0);
    EXPECT_EQ(shown.out, lines("Stars Left: 0\nLives: 0\n"));
    EXPECT_EQ(shown.err, lines("quenmoor-cli: warning: \"" + text +
                               "\" is not a save state: it does not start with \"GST\"\n"));
}

TEST_F(CommandLine, InvisibleCharactersThatMisleadAreShownEscaped) {
    // U+202E would show "evil\u202Egs0.exe" as "evilexe.gs0"; U+2028 breaks a line where none
    // is seen; U+200B makes two names look alike.
    struct Case {
        std::string name;
        std::string escaped; // after the folder
    };
    const Case cases[] = {
        {"evil\u202Egs0.exe", R"(evil'$'\342\200\256''gs0.exe')"},
        {"two\u2028lines.gs0", R"(two'$'\342\200\250''lines.gs0')"},
        {"a\u200B.gs0", R"(a'$'\342\200\213''.gs0')"},
    };
    // dir.file("x") with its last character dropped is the folder with its trailing separator; the
    // shown name is an opening quote, that folder, then the escaped part.
    std::string folder = dir.file("x");
    folder.pop_back();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        const std::string name = dir.file(c.name);
        const std::string shown = "'" + folder + c.escaped;
        auto missing = cli({"show", name});
        EXPECT_EQ(missing.exitStatus, 1);
        // Only the start of the message is checked, up to the system's reason for the failed open.
        EXPECT_EQ(missing.err.rfind("quenmoor-cli: Cannot open " + shown + ": ", 0), 0u)
            << missing.err;
        writeFile(name, emulatorSaveState(4, 2));
        // With -H the single file's lines still start with its name, escaped as in the error
        // above.
        auto shownFile = cli({"show", "-H", name});
        EXPECT_EQ(shownFile.exitStatus, 0);
        EXPECT_EQ(shownFile.out, lines(shown + ": Stars Left: 4\n" + shown + ": Lives: 2\n"));
    }
}

TEST_F(CommandLine, AQuotedValueIsNeverCutInsideACharacter) {
    const std::string digits = "\u0663\u0663\u0663"; // Arabic-Indic three, two bytes each
    struct Case {
        std::string value;
        std::string shown;
    };
    // The cuts below show the rule: 36 a's and three two-byte digits are shown whole; with 40 a's
    // only 37 are kept before "..."; with 36 a's and five digits the cut falls after one whole
    // digit, never between a digit's two bytes.
    const Case cases[] = {
        {std::string(36, 'a') + digits, "\"" + std::string(36, 'a') + digits + "\""},
        {std::string(40, 'a') + digits, "\"" + std::string(37, 'a') + "...\""},
        {std::string(36, 'a') + digits + "\u0663\u0663",
         "\"" + std::string(36, 'a') + "\u0663...\""},
        // Quoted as names are, once: what a terminal would act on is escaped, not lost.
        {"\x1b[31m", R"($'\033''[31m')"},
        {"1\u202E2", R"('1'$'\342\200\256''2')"},
#ifndef _WIN32
        {"\x1b[31m\xff", R"($'\033''[31m'$'\377')"}, // Windows takes only text for arguments
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto r = cli({"set", "--lives", c.value, a});
        EXPECT_EQ(r.exitStatus, 1);
        // Checking the message is UTF-8 is what catches a cut inside a character.
        EXPECT_TRUE(isUtf8(r.err)) << r.err;
        EXPECT_EQ(r.err, lines("quenmoor-cli: Lives: " + c.shown + " is not a number\n"));
    }
}

TEST_F(CommandLine, ABadValueIsReportedAndNoFileIsTouched) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // A value that is no number, or lies outside 0 to 255, fails with status 1, unlike the usage
    // errors below, which give 2.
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
        EXPECT_EQ(r.err, lines(c.err));
        EXPECT_EQ(r.out, "");
        // The file is compared after each case: a bad value is found before any file is written,
        // even when the other value is good.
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
        {{"edit", a}, "quenmoor-cli: unknown command \"edit\""},
        {{"--frobnicate"}, "quenmoor-cli: unknown option \"--frobnicate\""},
        {{"show", "--lives", "1", a}, "quenmoor-cli: option \"--lives\" is not for show"},
        {{"show", "--force", a}, "quenmoor-cli: option \"--force\" is not for show"},
        {{"set", "--colour", "red", a}, "quenmoor-cli: unknown option \"--colour\""},
        {{"set", "-z", a}, "quenmoor-cli: unknown option \"-z\""},
        {{"set", a}, "quenmoor-cli: set needs --stars-left or --lives"},
        {{"set", "--lives", "1"}, "quenmoor-cli: no FILE given"},
        {{"set", "--lives"}, "quenmoor-cli: --lives needs a value"},
        {{"set", "--force=yes", "--lives", "1", a},
         "quenmoor-cli: option \"--force\" takes no value"},
        {{"set", "--lives", "1", "--lives", "2", a}, "quenmoor-cli: --lives given twice"},
        // Quoted once, in the same way as names and values everywhere.
        {{"set", "--liv\x1b[2Jes", "1", a},
         R"(quenmoor-cli: unknown option '--liv'$'\033''[2Jes')"},
        {{"show", "-\x1b", a}, R"(quenmoor-cli: unknown option '-'$'\033')"},
        {{"\x1b[2J"}, R"(quenmoor-cli: unknown command $'\033''[2J')"},
        {{"--lives", "1", "set", a},
         "quenmoor-cli: option \"--lives\" comes after the command (show or set)"},
        {{"show", "--ver", a},
         "quenmoor-cli: option \"--ver\" is ambiguous; possibilities: \"--verbose\" \"--version\""},
        {{"show"}, "quenmoor-cli: no FILE given"},
    };
    // The file is read once before the cases and compared once after all of them, so a write by
    // any case fails the final check.
    const auto original = readFile(a);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine);
        auto r = cli(c.args);
        EXPECT_EQ(r.exitStatus, 2);
        // Only the first line of the error is compared; the later lines hold the pointer to --help
        // checked next.
        EXPECT_EQ(firstLine(r.err), c.firstLine);
        EXPECT_NE(r.err.find("Try 'quenmoor-cli --help'"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(readFile(a), original);
}

TEST_F(CommandLine, AFileNamedTwiceIsBackedUpOnceSavedOnceAndReportedUnderEachName) {
    // The same name twice (`*.[Gg][Ss][0-9]` beside `*.gs0` names every file twice), another
    // path to it and a hard link: one file, whose backup must be what it held before the run.
    const std::string again = dir.file("./a.gs0");
    const std::string linked = dir.file("linked.gs0");
    std::filesystem::create_hard_link(test::pathFromUtf8(a), test::pathFromUtf8(linked));
    // With 16 jobs the report lines must still come out in the order the names were given, and the
    // one file still be saved once.
    for (const char* jobs : {"1", "16"}) {
        SCOPED_TRACE(jobs);
        writeFile(a, emulatorSaveState(5, 3));
        writeFile(b, emulatorSaveState(42, 7));
        // The backup from the previous pass is removed, so the check below sees only what this run
        // made.
        std::filesystem::remove(test::pathFromUtf8(a + ".bak"));
        auto r = cli({"set", "--backup", "-v", "-j", jobs, "--lives", "9", a, b, again, linked, a});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, lines(a + ": Lives: 3 -> 9\n" + b + ": Lives: 7 -> 9\n" + again +
                               ": Lives: 3 -> 9\n" + linked + ": Lives: 3 -> 9\n" + a +
                               ": Lives: 3 -> 9\n"));
        EXPECT_EQ(readFile(a), emulatorSaveState(5, 9));
        // The backup holds 5 and 3, what the file held before the run; a second backup, made after
        // the first save, would hold 5 and 9.
        EXPECT_EQ(readFile(a + ".bak"), emulatorSaveState(5, 3));
        // No backup is made under the hard link's name, since it names the same file as a.
        EXPECT_FALSE(std::filesystem::exists(test::pathFromUtf8(linked + ".bak")));

        auto shown = cli({"show", "-j", jobs, a, linked, a});
        EXPECT_EQ(shown.exitStatus, 0) << shown.err;
        EXPECT_EQ(shown.out, lines(a + ": Stars Left: 5\n" + a + ": Lives: 9\n" + linked +
                                   ": Stars Left: 5\n" + linked + ": Lives: 9\n" + a +
                                   ": Stars Left: 5\n" + a + ": Lives: 9\n"));
    }
}

TEST_F(CommandLine, ABackupNeverReplacesAFileTheRunSaves) {
    // `set --backup a.gs0.bak a.gs0`: the backup of a.gs0 would replace a.gs0.bak, saved by
    // the same run and reported with values it no longer holds. With several jobs the two race.
    const std::string bak = a + ".bak";
    const std::string refusal =
        lines("quenmoor-cli: Cannot back up \"" + a + "\" to \"" + bak +
              "\": the backup would replace \"" + bak +
              "\", which this run also saves; the file was left untouched\n");
    struct Case {
        const char* jobs;
        bool backupFirst;
    };
    for (const Case c : {Case{"1", true}, Case{"1", false}, Case{"16", true}, Case{"16", false}}) {
        // Ten runs for the race of several jobs.
        for (int run = 0; run < (std::string_view(c.jobs) == "1" ? 1 : 10); ++run) {
            SCOPED_TRACE(std::string("-j ") + c.jobs + (c.backupFirst ? ", .bak first" : "") +
                         ", run " + std::to_string(run));
            writeFile(a, emulatorSaveState(5, 3));
            writeFile(bak, emulatorSaveState(1, 1));
            std::vector<std::string> args{"set", "--backup", "-j", c.jobs, "--lives", "9"};
            if (c.backupFirst)
                args.insert(args.end(), {bak, a});
            else
                args.insert(args.end(), {a, bak});
            auto r = cli(args);
            // Whichever order the names come in, a's backup is refused, yet a.gs0.bak itself is
            // saved and its own backup holds its old 1 and 1.
            ASSERT_EQ(r.exitStatus, 1);
            ASSERT_EQ(r.err, refusal);
            ASSERT_EQ(r.out, lines(bak + ": Stars Left: 1\n" + bak + ": Lives: 9\n"));
            ASSERT_EQ(readFile(bak), emulatorSaveState(1, 9));
            ASSERT_EQ(readFile(a), emulatorSaveState(5, 3));
            ASSERT_EQ(readFile(bak + ".bak"), emulatorSaveState(1, 1));
        }
    }
}

TEST_F(CommandLine, ClosedStandardStreamsNeverLandInAFile) {
    // Started as `2>&-`, `>&-` or `<&- >&- 2>&-` leave them (cron, services, some launchers), or
    // on Windows with no standard handles: on POSIX systems the next file opened would take the
    // closed number, and a message or report line written to the stream would land in a save
    // state or its backup. Many files at once, so that files are open while lines are written;
    // every 25th is no save state, so there are errors.
    struct Case {
        const char* name;
        std::vector<int> closed;
        bool backup;
    };
    const Case cases[] = {
#ifdef _WIN32
        // The file layer holds handles, never C runtime descriptors: one case shows it.
        {"no standard handles, --backup", {0, 1, 2}, true},
#else
        {"2>&-", {2}, false},
        {">&-", {1}, false},
        {"<&- >&- 2>&-", {0, 1, 2}, false},
        {">&- --backup", {1}, true},
        {"2>&- --backup", {2}, true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        std::vector<std::string> files;
        std::vector<std::string> args{"set", "--lives", "9", "--stars-left", "7", "-j", "16"};
        if (c.backup)
            args.push_back("--backup");
        // Files 3, 28, 53 and so on up to 178 (8 of the 200) are no save states, so the run ends
        // with status 1.
        for (int i = 0; i < 200; ++i) {
            files.push_back(folder.file("f" + std::to_string(i) + ".gs0"));
            writeFile(files.back(),
                      i % 25 == 3 ? saveStateBytes(1, 2, 100) : emulatorSaveState(5, 3));
            args.push_back(files.back());
        }
        auto r = cli(args, {.closedDescriptors = c.closed});
        EXPECT_EQ(r.exitStatus, 1) << "some files are no save states";
        std::vector<std::string> ruined;
        for (int i = 0; i < 200; ++i) {
            const bool saveState = i % 25 != 3;
            // Every save state must hold exactly the new values, and every other file exactly its
            // old bytes: a stray report line in any of them makes it differ.
            if (readFile(files[i]) !=
                (saveState ? emulatorSaveState(7, 9) : saveStateBytes(1, 2, 100)))
                ruined.push_back(files[i]);
            // Backups exist only for save states, since the others are refused before any backup
            // is made.
            if (saveState && c.backup && readFile(files[i] + ".bak") != emulatorSaveState(5, 3))
                ruined.push_back(files[i] + ".bak");
        }
        EXPECT_TRUE(ruined.empty())
            << ruined.size() << " files hold other bytes, first " << ruined.front();
    }
}

TEST(CommandLineInfo, HelpAndVersionGoToStandardOutput) {
    // Long options may be shortened to any beginning that names one of them, these too.
    for (const auto& args : {std::vector<std::string>{"--help"},
                             {"--hel"},
                             {"--h"},
                             {"set", "--help"},
                             {"show", "--he", "a.gs0"}}) {
        SCOPED_TRACE(args.back());
        auto r = cli(args);
        EXPECT_EQ(r.exitStatus, 0);
        // Only the start of the help is checked, so the test does not depend on the rest of its
        // wording.
        EXPECT_EQ(r.out.rfind("Usage: quenmoor-cli show [OPTION]... FILE...", 0), 0u);
        EXPECT_EQ(r.err, "");
    }
    for (const auto& args : {std::vector<std::string>{"--version"},
                             {"--vers"},
                             {"show", "--version"},
                             {"set", "--lives", "1", "--versi", "a.gs0"}}) {
        SCOPED_TRACE(args.back());
        auto r = cli(args);
        EXPECT_EQ(r.exitStatus, 0);
        // Every spelling, even one placed after a command and a FILE, prints only the version,
        // exits 0 and touches no file.
        EXPECT_EQ(r.out, lines("quenmoor-cli 1.00\n"));
        EXPECT_EQ(r.err, "");
    }
}

} // namespace
} // namespace quenmoor
