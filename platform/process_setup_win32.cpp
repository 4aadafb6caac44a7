#include "platform/process_setup.h"

#include <atomic>
#include <cstdio>

#include <windows.h>

namespace quenmoor {
namespace {

std::atomic<int> gInterruption = 0;
std::stop_source gStop;

// The console's events, counted from 1 so that 0 means none.
int interruptionOf(DWORD event) {
    return static_cast<int>(event) + 1;
}

// What a console program ended by Ctrl+C exits with (the default handler's status).
constexpr UINT kControlCExit = 0xC000013A;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
        int none = 0;
        gInterruption.compare_exchange_strong(none, interruptionOf(event));
        gStop.request_stop();
        if (event == CTRL_CLOSE_EVENT) {
            // The process ends when this returns: it waits for the work to finish instead (the
            // program's own exit ends this thread; the system gives it a few seconds at most).
            Sleep(INFINITE);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

void prepareProcess() {
    // A path on an empty drive (a card reader, a disc drive) must fail with an error, not stop
    // the program with a dialog asking for a disk.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void markRunning() {
    // The name installer.nsi looks for. Never closed: the system lets it go when the process ends.
    CreateMutexW(nullptr, FALSE, L"Global\\Quenmoor.Running");
}

// A write to a closed pipe fails with an error on Windows; there is no signal to ignore.
void keepRunningWhenOutputCloses() {}

void noteInterruptions() {
    // The handler runs on a thread of its own that the system starts for each event.
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

std::stop_token interruptionStop() {
    return gStop.get_token();
}

int interruption() {
    return gInterruption.load();
}

std::string interruptionName(int interruption) {
    if (interruption == interruptionOf(CTRL_C_EVENT))
        return "Ctrl+C";
    if (interruption == interruptionOf(CTRL_BREAK_EVENT))
        return "Ctrl+Break";
    return "the console closing";
}

void endIfInterrupted() {
    if (gInterruption.load() == 0)
        return;
    std::fflush(nullptr);
    ExitProcess(kControlCExit);
}

} // namespace quenmoor
