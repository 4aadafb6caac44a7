#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace quenmoor {

struct Error;

// How long a load or save waits, all in all, for another program that holds its file: another
// Quenmoor save's lock, a lease another program keeps on it (Linux), and the file being
// replaced meanwhile.
inline constexpr std::chrono::milliseconds kWaitTimeout{10000};

// How a load or save waits for another program, from the file layer up to the windows: one
// deadline for the whole of it, one way to end it early, and who is told of it.
// - A requested `stop` ends the wait at once: the error is Error::Kind::WaitCancelled and
//   nothing is read or written.
// - Past `timeout` the error is Error::Kind::WaitTimedOut; a timeout of 0 never waits.
// - `started` is told once, as soon as the work has to wait (a window shows its waiting box).
// - `lasting` is told once when the wait has gone on for about a second; the notice names the
//   file and what it waits for (the command line prints it).
struct Waiting {
    std::chrono::milliseconds timeout = kWaitTimeout;
    std::stop_token stop = {};
    std::function<void()> started = {};
    std::function<void(const Error& notice)> lasting = {};
};

} // namespace quenmoor
