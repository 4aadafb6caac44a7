#include "platform/process_setup.h"

#include <csignal>

namespace quenmoor {

void prepareProcess() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void keepRunningWhenOutputCloses() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace quenmoor
