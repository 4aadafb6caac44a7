#pragma once

namespace quenmoor {

// Sets up what every Quenmoor program needs from the system before it touches a file. On POSIX
// systems it ignores SIGXFSZ: a write past the file-size limit (ulimit -f) then fails with an
// error, and the save is put back like any other failed write, instead of the process being
// killed between a write and its undoing.
void prepareProcess();

// Lets a write to a closed pipe fail with an error instead of ending the process (SIGPIPE), so a
// run that changes files finishes its work when its output is no longer read.
void keepRunningWhenOutputCloses();

} // namespace quenmoor
