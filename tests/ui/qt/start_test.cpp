// Runs the built quenmoor program itself: start-up arguments and the answers given without a
// window.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "tests/support/run_process.h"
#include "tests/support/test_files.h"

namespace {

using quenmoor::test::ProcessOptions;
using quenmoor::test::runProcess;

TEST(QuenmoorProgram, VersionAndHelpNeedNoDisplay) {
    auto version = runProcess(QUENMOOR_PATH, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "Quenmoor 1.00\n");
    auto help = runProcess(QUENMOOR_PATH, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: quenmoor [FILE]", 0), 0u);
    auto full = runProcess(QUENMOOR_PATH, {"--help"}, {.outputFile = "/dev/full"});
    EXPECT_EQ(full.exitStatus, 1);
}

// The arguments are read before the display is reached: a usage error is one with a display,
// without one, and with one that cannot be reached. Qt's own options are still Qt's.
TEST(QuenmoorProgram, BadArgumentsAreUsageErrors) {
    const std::vector<std::string> noDisplay{"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY",
                                             "DISPLAY"};
    const ProcessOptions displays[] = {
        {},
        {.unset = noDisplay},
        {.environment = {"DISPLAY=:7919"}, .unset = noDisplay},
    };
    const std::vector<std::string> lines[] = {{"--frobnicate"},
                                              {"a.gs0", "b.gs1"},
                                              {"-style", "fusion", "--bogus"},
                                              {"-reverse", "a", "b"}};
    for (const ProcessOptions& display : displays) {
        for (const auto& args : lines) {
            SCOPED_TRACE(args.front() + (display.unset.empty() ? "" : ", no display"));
            auto r = runProcess(QUENMOOR_PATH, args, display);
            EXPECT_EQ(r.exitStatus, 2);
            EXPECT_EQ(r.err.find("quenmoor: "), 0u) << r.err;
            EXPECT_NE(r.err.find("Try 'quenmoor --help'"), std::string::npos) << r.err;
        }
    }
    // A file named after Qt's options is a file, not a second one.
    auto r = runProcess(QUENMOOR_PATH, {"-style", "fusion", "a.gs0"}, {.unset = noDisplay});
    EXPECT_EQ(r.exitStatus, 3) << r.err;
}

TEST(QuenmoorProgram, WithoutADisplayItSaysSoInOneLine) {
    struct Case {
        ProcessOptions options;
        std::string err;
    };
    const std::vector<std::string> platform{"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY"};
    auto unsetAll = platform;
    unsetAll.push_back("DISPLAY");
    const Case cases[] = {
        {{.unset = unsetAll},
         "quenmoor: cannot show the window: there is no display (neither DISPLAY nor "
         "WAYLAND_DISPLAY is set); quenmoor-cli shows and sets the values without one\n"},
        {{.environment = {"DISPLAY=:7919"}, .unset = platform},
         "quenmoor: cannot show the window: the display cannot be reached (DISPLAY=:7919, "
         "WAYLAND_DISPLAY=); quenmoor-cli shows and sets the values without one\n"},
    };
    for (const Case& c : cases) {
        auto r = runProcess(QUENMOOR_PATH, {"some.gs0"}, c.options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitStatus, 3);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(QuenmoorProgram, StandardStreamsItWasStartedWithoutAreHeldByTheNullDevice) {
    // Started with them closed (`<&- >&- 2>&-`, some launchers), the next files it opened (the
    // save state among them) would take their numbers, and a message written to standard error
    // would land in the file.
    quenmoor::test::TempDir dir;
    const std::string file = dir.file("a.gs0");
    quenmoor::test::writeFile(file, quenmoor::test::emulatorSaveState(5, 3));
    const pid_t pid =
        quenmoor::test::startProcess(QUENMOOR_PATH, {file}, {.closedDescriptors = {0, 1, 2}});
    const auto held = [&] {
        for (int fd = 0; fd <= 2; ++fd) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(
                "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
            if (error || target != "/dev/null")
                return false;
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!held() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(held());
    kill(pid, SIGTERM);
    quenmoor::test::finishProcess(pid);
    EXPECT_EQ(quenmoor::test::readFile(file), quenmoor::test::emulatorSaveState(5, 3));
}

TEST(QuenmoorProgram, APlatformPlugInThatIsNotThereIsNamedAsTheCause) {
    // With a display or without one: the plug-in, not the display, is what failed.
    const std::vector<std::string> displays[] = {{"DISPLAY=:0"}, {}};
    for (const auto& display : displays) {
        auto environment = display;
        environment.push_back("QT_QPA_PLATFORM=bogus");
        std::vector<std::string> unset{"WAYLAND_DISPLAY", "XAUTHORITY"};
        if (display.empty())
            unset.push_back("DISPLAY");
        auto r =
            runProcess(QUENMOOR_PATH, {"some.gs0"}, {.environment = environment, .unset = unset});
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.exitStatus, 3);
        EXPECT_EQ(r.err.rfind("quenmoor: cannot show the window: Qt has no platform plug-in "
                              "\"bogus\" (QT_QPA_PLATFORM=bogus); the plug-ins there are: ",
                              0),
                  0u);
        EXPECT_NE(r.err.find("offscreen"), std::string::npos);
        EXPECT_EQ(r.err.find("the display"), std::string::npos);
        EXPECT_TRUE(r.err.ends_with("; quenmoor-cli shows and sets the values without one\n"));
    }
}

} // namespace
