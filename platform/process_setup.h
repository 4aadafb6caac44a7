#pragma once

#include <stop_token>
#include <string>

namespace quenmoor {

// Sets up what every Quenmoor program needs from the system before it touches a file, and is
// called first thing by each one. A standard descriptor (input, output, error) the program was
// started without is given a stand-in, so no file the program opens takes its number and
// receives what is written to the stream (a write there still fails, as on a closed one). On
// POSIX systems it ignores SIGXFSZ: a write past the file-size limit (ulimit -f) then fails with
// an error, and the save is put back like any other failed write, instead of the process being
// killed between a write and its undoing.
void prepareProcess();

// Marks the process as a running Quenmoor program until it ends, so that the Windows installer
// and uninstaller leave the files alone meanwhile (a named mutex both programs hold; nothing on
// POSIX systems, where a package manager replaces a running program's file safely).
void markRunning();

// Lets a write to a closed pipe fail with an error instead of ending the process (SIGPIPE), so a
// run that changes files finishes its work when its output is no longer read.
void keepRunningWhenOutputCloses();

// From now on, a request to stop (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break and the
// console closing) no longer ends the process at once: it is noted, for the work to stop at a
// point where nothing is left half done, and endIfInterrupted() then ends the process as the
// request would have. A signal the process was started with ignored (nohup) stays ignored.
// Called before the process starts any thread.
void noteInterruptions();

// The request to stop noted so far (on POSIX systems the signal's number), or 0. Safe from any
// thread.
[[nodiscard]] int interruption();

// Requested when a request to stop is noted: hand it to a wait (Waiting::stop), and the wait ends
// at once when one comes.
[[nodiscard]] std::stop_token interruptionStop();

// How a message names it: "SIGINT", "Ctrl+C", ...
[[nodiscard]] std::string interruptionName(int interruption);

// When a request to stop was noted: flushes the standard streams and ends the process as that
// request ends it by default, so its caller sees how it ended (a shell that runs it in a loop
// stops too). Returns when none was noted.
void endIfInterrupted();

} // namespace quenmoor
