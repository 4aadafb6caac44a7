#pragma once

// Where the program's start-up goes: with QUENMOOR_START_TRACE set to a file name, each mark
// records the time since the process was created (QueryPerformanceCounter, and the system's
// creation time for the loader's part), and writeStartTrace() writes them there, one
// "milliseconds<TAB>+since the last<TAB>mark" line each, after a first line that gives the
// process's creation in Unix time (so a benchmark can tell the time from its launch); after the
// last writing, marks are no longer kept. Unset, a mark costs one test of a flag.
namespace quenmoor {

void startTraceMark(const char* what);
void writeStartTrace(bool last);

} // namespace quenmoor
