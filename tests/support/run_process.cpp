/*
 * Runs a program with standard input from /dev/null and collects its output and errors through two
 * pipes. Both pipes are polled until each reaches end of file, then the program is waited for. The
 * result holds its exit code, or -1 if it did not exit normally.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace quenmoor::test {

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args) {
    int outPipe[2], errPipe[2];
    // The pipes are close-on-exec, so after exec the child keeps only the copies dup2 placed at 1
    // and 2.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execv(program.c_str(), argv.data());
        // Code 127 tells the caller that exec itself failed.
        _exit(127);
    }
    // The parent closes its write ends, so a read returns 0 once the child's copies are gone.
    close(outPipe[1]);
    close(errPipe[1]);

    ProcessResult result;
    // Both pipes are read as data comes, so a full error pipe cannot stall a child while only its
    // output is being read.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace quenmoor::test
