#include "platform/process_setup.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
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

} // namespace

void prepareProcess() {
    reserveStandardDescriptors();
    std::signal(SIGXFSZ, SIG_IGN);
}

void keepRunningWhenOutputCloses() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace quenmoor
