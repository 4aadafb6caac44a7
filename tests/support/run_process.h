#pragma once

#include <string>
#include <vector>

namespace quenmoor::test {

struct ProcessResult {
    int exitStatus = -1; // the exit code, or -1 if the process did not exit normally
    std::string out;
    std::string err;
};

// Runs a program with the given arguments, no standard input, and collects its output.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args);

} // namespace quenmoor::test
