// Runs the built quenmoor program itself: start-up arguments and the answers given without a
// window.
#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace {

using quenmoor::test::runProcess;

TEST(QuenmoorProgram, VersionAndHelpNeedNoDisplay) {
    auto version = runProcess(QUENMOOR_PATH, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "Quenmoor 1.00\n");
    auto help = runProcess(QUENMOOR_PATH, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: quenmoor [FILE]", 0), 0u);
}

TEST(QuenmoorProgram, BadArgumentsAreUsageErrors) {
    for (const auto& args : {std::vector<std::string>{"--frobnicate"}, {"a.gs0", "b.gs1"}}) {
        auto r = runProcess(QUENMOOR_PATH, args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_NE(r.err.find("Try 'quenmoor --help'"), std::string::npos);
    }
}

} // namespace
