#include "tests/support/lease_holder.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quenmoor::test {
namespace {

volatile sig_atomic_t g_broken = 0;

// The holder process itself: says on `ready` whether it holds the lease, then waits for the
// kernel's SIGIO that asks it to let go, and lets go `letGoAfter` later (or never).
[[noreturn]] void holdLease(const std::string& path, int leaseType,
                            std::optional<std::chrono::milliseconds> letGoAfter, int ready) {
    signal(SIGIO, [](int) { g_broken = 1; });
    // SIGIO is let in only while waiting for it, so one that comes between the test of
    // `g_broken` and the wait is not lost (a loaded machine showed that happen with pause()).
    sigset_t sigio;
    sigset_t others;
    sigemptyset(&sigio);
    sigaddset(&sigio, SIGIO);
    sigprocmask(SIG_BLOCK, &sigio, &others);
    sigdelset(&others, SIGIO);
    const int fd = open(path.c_str(), leaseType == F_WRLCK ? O_RDWR : O_RDONLY);
    const bool leased = fd >= 0 && fcntl(fd, F_SETLEASE, leaseType) == 0;
    (void)!write(ready, leased ? "y" : "n", 1);
    if (!leased)
        _exit(2);
    while (!g_broken || !letGoAfter)
        sigsuspend(&others);
    std::this_thread::sleep_for(*letGoAfter);
    fcntl(fd, F_SETLEASE, F_UNLCK);
    _exit(0);
}

} // namespace

LeaseHolder::LeaseHolder(const std::string& path, int leaseType,
                         std::optional<std::chrono::milliseconds> letGoAfter) {
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid == 0)
        holdLease(path, leaseType, letGoAfter, ready[1]);
    close(ready[1]);
    char answer = 0;
    m_leased = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
}

LeaseHolder::~LeaseHolder() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool LeaseHolder::letGo() {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace quenmoor::test
