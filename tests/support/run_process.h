#pragma once

#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace quenmoor::test {

struct ProcessResult {
    int exitStatus = -1; // the exit code, or -1 if the process did not exit normally
    int signal = 0;      // the signal that ended it, if one did (POSIX)
    std::string out;
    std::string err;
};

struct ProcessOptions {
#ifndef _WIN32
    // RLIMIT_FSIZE for the child (ulimit -f), in bytes.
    std::optional<unsigned long long> fileSizeLimit = {};
    // Signals the child starts with ignored, as `nohup` leaves SIGHUP.
    std::vector<int> ignoredSignals = {};
#endif
    // Standard streams (0 input, 1 output, 2 error) the child starts without: closed, as `2>&-`
    // leaves them, or on Windows no handle at all, as for a program started without a console.
    std::vector<int> closedDescriptors = {};
    // Standard output goes to this file instead of being collected.
    std::string outputFile = {};
    // Standard error goes where standard output goes (2>&1), so their order can be seen.
    bool errorsToOutput = false;
    std::vector<std::string> environment = {}; // NAME=VALUE, added to the test's own
    std::vector<std::string> unset = {};       // NAMEs taken out of the test's own
};

// Runs a program with the given arguments (UTF-8) and no standard input, and collects its
// output. On POSIX systems the child starts with every signal at its default disposition (but
// those the options ignore) and none blocked, as from a shell, whatever the test process itself
// ignores; on Windows it gets its arguments as UTF-16, as from any other Windows program.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

#ifndef _WIN32
// Starts a program as runProcess does, with its output discarded; finish() waits for it.
pid_t startProcess(const std::string& program, const std::vector<std::string>& args,
                   const ProcessOptions& options = {});
ProcessResult finishProcess(pid_t pid);
#endif

} // namespace quenmoor::test
