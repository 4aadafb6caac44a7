// Runs the built quenmoor program itself: start-up arguments and the answers given without a
// window.
#include <gtest/gtest.h>

#include "tests/support/run_process.h"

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

TEST(QuenmoorProgram, BadArgumentsAreUsageErrors) {
    for (const auto& args : {std::vector<std::string>{"--frobnicate"}, {"a.gs0", "b.gs1"}}) {
        auto r = runProcess(QUENMOOR_PATH, args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_NE(r.err.find("Try 'quenmoor --help'"), std::string::npos);
    }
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
