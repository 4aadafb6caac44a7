/*
 * Records start-up marks against the performance counter and writes them to the file named by
 * QUENMOOR_START_TRACE. trace() builds the shared state once, on first use, from the variable, the
 * counter's frequency and first reading, and the process's creation time. startTraceMark() appends
 * marks to it, and writeStartTrace() turns each mark into milliseconds since the process was
 * created.
 */
#include "ui/win32/start_trace.h"

#include "ui/win32/windows_api.h"

#include <cstdio>
#include <cstdlib>

namespace quenmoor {
namespace {

struct Mark {
    const char* what;
    LONGLONG counter;
};

struct Trace {
    bool on = false;
    bool written = false;
    LONGLONG frequency = 1;
    LONGLONG first = 0;
    double loaderMs = 0;  // process creation to the first mark
    double createdMs = 0; // process creation, in milliseconds since 1970 (UTC)
    Mark marks[32]{};
    int count = 0;
};

Trace& trace() {
    static Trace state = [] {
        Trace t;
        t.on = _wgetenv(L"QUENMOOR_START_TRACE") != nullptr;
        if (!t.on)
            return t;
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        t.frequency = value.QuadPart;
        QueryPerformanceCounter(&value);
        t.first = value.QuadPart;
        FILETIME created, exited, kernel, user, now;
        GetSystemTimePreciseAsFileTime(&now);
        if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
            const auto ticks = [](FILETIME f) {
                return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
            };
            // Both times are in 100 ns ticks, so dividing by 10,000 gives milliseconds: 1,234,567
            // ticks between creation and now make 123.457 ms.
            t.loaderMs = static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
            // FILETIME counts 100 ns from 1601; Unix time, from 1970.
            constexpr ULONGLONG kFrom1601To1970 = 116444736000000000ULL;
            t.createdMs = static_cast<double>(ticks(created) - kFrom1601To1970) / 10000.0;
        }
        return t;
    }();
    return state;
}

} // namespace

void startTraceMark(const char* what) {
    Trace& t = trace();
    // At most 32 marks are kept, and any later ones are dropped.
    if (!t.on || t.written || t.count == 32)
        return;
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    t.marks[t.count++] = {what, value.QuadPart};
}

void writeStartTrace(bool last) {
    Trace& t = trace();
    if (!t.on || t.written)
        return;
    // Opening with "w" empties the file, so each earlier call rewrites the whole list so far. Only
    // a call with `last` set stops both later marks and later writes.
    t.written = last;
    std::FILE* file = _wfopen(_wgetenv(L"QUENMOOR_START_TRACE"), L"w");
    if (!file)
        return;
    std::fprintf(file, "%.3f\tprocess created at %.3f ms since 1970 (UTC)\n", 0.0, t.createdMs);
    double before = 0;
    for (int i = 0; i < t.count; ++i) {
        // A mark's time is the loader's part plus its counter's distance from the first reading.
        // For example, 50,000 counts at a frequency of 10,000,000 add 5 ms.
        const double at = t.loaderMs + static_cast<double>(t.marks[i].counter - t.first) * 1000.0 /
                                           static_cast<double>(t.frequency);
        std::fprintf(file, "%.3f\t+%.3f\t%s\n", at, at - before, t.marks[i].what);
        before = at;
    }
    std::fclose(file);
}

} // namespace quenmoor
