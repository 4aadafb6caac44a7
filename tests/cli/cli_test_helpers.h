#pragma once

// What the command-line tests of every platform share: the built quenmoor-cli run as a user's
// shell would run it (a real process, real files), and two save states and a text file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/test_files.h"

namespace quenmoor::test {

// How a line of output ends: text-mode output on Windows writes CR LF.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// Text written with "\n" as the platform's output shows it.
inline std::string lines(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += kLineEnd;
        else
            out += c;
    }
    return out;
}

// The first line of some output, without its line end.
inline std::string firstLine(const std::string& text) {
    return text.substr(0, text.find(kLineEnd));
}

inline ProcessResult cli(const std::vector<std::string>& args, const ProcessOptions& options = {}) {
    return runProcess(QUENMOOR_CLI_PATH, args, options);
}

// One type for the tests of every file, so they form one suite.
class CommandLine : public ::testing::Test {
  protected:
    TempDir dir;
    std::string a = dir.file("a.gs0");
    std::string b = dir.file("b.gs1");
    std::string text = dir.file("notes.txt");
    void SetUp() override {
        writeFile(a, emulatorSaveState(5, 3));
        writeFile(b, emulatorSaveState(42, 7));
        writeFile(text, saveStateBytes(1, 2, 100));
    }
};

} // namespace quenmoor::test
