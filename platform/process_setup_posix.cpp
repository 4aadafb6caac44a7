#include "platform/process_setup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace quenmoor {
namespace {

// A program started with standard input, output or error closed (`2>&-`, some services and
// launchers) would hand that number to the next file it opens, and a message written to the
// stream would land in the file. Each closed one is given /dev/null, opened the wrong way round
// (read-only for output, write-only for input), so the number stays taken while a write to the
// stream still fails as it would on a closed descriptor, and is reported as lost.
void reserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: the ones below are open by now.
        const int opened = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (opened != fd) {
            // Without it the next file opened would take the stream's place: nothing may be
            // opened at all.
            if (opened >= 0)
                close(opened);
            std::_Exit(EXIT_FAILURE);
        }
    }
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> gInterruption = 0;
std::stop_source gStop;

} // namespace

void prepareProcess() {
    reserveStandardDescriptors();
    std::signal(SIGXFSZ, SIG_IGN);
}

void markRunning() {}

void keepRunningWhenOutputCloses() {
    std::signal(SIGPIPE, SIG_IGN);
}

void noteInterruptions() {
    // The signals are blocked in every thread (threads started later inherit the mask) and taken
    // by one thread of their own with sigwait: no handler ever runs, so no write or lock is cut
    // in half, and the signal's only effect is the flag the work reads.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kStopSignals) {
        struct sigaction current {};
        // Linux keeps a blocked signal pending even where it is ignored: leave those out.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&signals, signal);
    }
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return;
    std::thread([signals] {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0)
                continue;
            int none = 0;
            gInterruption.compare_exchange_strong(none, signal); // the first one counts
            gStop.request_stop();
        }
    }).detach();
}

std::stop_token interruptionStop() {
    return gStop.get_token();
}

int interruption() {
    return gInterruption.load();
}

std::string interruptionName(int interruption) {
    switch (interruption) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "signal " + std::to_string(interruption);
}

void endIfInterrupted() {
    const int signal = gInterruption.load();
    if (signal == 0)
        return;
    std::fflush(nullptr);
    // Death by the signal itself, not an exit status that only looks like it: a shell running
    // the program in a loop or script then stops as it would for any program ended by Ctrl+C.
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    std::_Exit(128 + signal); // only if the signal did not end the process
}

} // namespace quenmoor
