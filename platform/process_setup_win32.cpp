#include "platform/process_setup.h"

#include <windows.h>

namespace quenmoor {

void prepareProcess() {
    // A path on an empty drive (a card reader, a disc drive) must fail with an error, not stop
    // the program with a dialog asking for a disk.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// A write to a closed pipe fails with an error on Windows; there is no signal to ignore.
void keepRunningWhenOutputCloses() {}

} // namespace quenmoor
