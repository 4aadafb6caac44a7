/*
 * runProcess and startProcess both start the child through spawn. spawn builds argv and the
 * environment, opens outputFile if one is set, and forks. In the child, execChild resets signals,
 * the signal mask and the file size limit and wires the standard streams before execve. runProcess
 * reads both pipes to end of file with readAll and only then waits with finishProcess.
 * startProcess passes no pipes, so the child's output goes to /dev/null, and the caller must later
 * call finishProcess with the returned pid.
 */
#include "tests/support/run_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Gives the test's own environment, which spawn copies into the child's environment before
// applying the options.
extern char** environ;

namespace quenmoor::test {
namespace {

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const std::string& program, std::vector<char*>& argv,
                            std::vector<char*>& envp, const ProcessOptions& options, int out,
                            int err) {
    // Ignored dispositions survive exec, so every signal is put back to default first. SIGKILL and
    // SIGSTOP cannot be changed, and those calls simply fail.
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    for (int signal : options.ignoredSignals)
        ::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask is also kept across exec, so it is emptied here.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.fileSizeLimit) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is set; the hard limit read back from getrlimit is left as it was.
        limit.rlim_cur = static_cast<rlim_t>(*options.fileSizeLimit);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(out < 0 ? devNull : out, 1);
    // Output is set up before errors, so 2>&1 copies the stream just placed on 1.
    dup2(options.errorsToOutput ? 1 : (err < 0 ? devNull : err), 2);
    // If /dev/null itself landed on 0 to 2 because that stream was closed, closing it would undo a
    // redirection.
    if (devNull > 2)
        close(devNull);
    // These are closed after the redirections so the listed streams stay closed.
    for (int fd : options.closedDescriptors)
        close(fd);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
}

pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const ProcessOptions& options, int out, int err) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // A test entry is dropped if its name is unset or redefined by the options. For example,
    // environment {"LANG=C"} removes the test's LANG and appends LANG=C, so each name appears
    // once.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        const auto name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const auto& n : options.unset)
            drop = drop || name == n;
        for (const auto& added : options.environment)
            drop = drop || name == std::string_view(added).substr(0, added.find('='));
        if (!drop)
            envp.push_back(*e);
    }
    for (const auto& e : options.environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int fileOut = -1;
    if (!options.outputFile.empty()) {
        // The file is close-on-exec; the child keeps only the copy dup2 places on 1.
        fileOut = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fileOut < 0)
            throw std::runtime_error("cannot open " + options.outputFile);
        out = fileOut;
    }
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        execChild(program, argv, envp, options, out, err);
    // The parent drops its copy of the output file once the child holds its own.
    if (fileOut >= 0)
        close(fileOut);
    return pid;
}

void readAll(int outFd, int errFd, ProcessResult& result) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // A descriptor of -1 is never counted, and poll skips negative descriptors.
    int open = (outFd >= 0) + (errFd >= 0);
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = spawn(program, args, options, outPipe[1], errPipe[1]);
    close(outPipe[1]);
    close(errPipe[1]);
    ProcessResult output;
    readAll(outPipe[0], errPipe[0], output);
    // The program is waited for only after both pipes close, so it never blocks writing to a full
    // pipe. The output is then moved into the result.
    ProcessResult result = finishProcess(pid);
    result.out = std::move(output.out);
    result.err = std::move(output.err);
    return result;
}

pid_t startProcess(const std::string& program, const std::vector<std::string>& args,
                   const ProcessOptions& options) {
    // Passing -1 for both streams sends the child's output and errors to /dev/null, unless
    // outputFile is set.
    return spawn(program, args, options, -1, -1);
}

ProcessResult finishProcess(pid_t pid) {
    int status = 0;
    // The wait is retried when a signal interrupts it, so the status is not read before the child
    // has ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ProcessResult result;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace quenmoor::test
