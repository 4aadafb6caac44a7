/*
 * Defines the wording of each file and system failure kind. Each Definition pairs a name with a
 * function that builds one line from the error's subject, target and detail through Error::joined,
 * and the caller's NameStyle spells the file names. The Kind constants point at these Definitions,
 * so two kinds are equal only when they share one Definition. The factories fill an Error, with
 * the system's text for a code taken from systemErrorText.
 */
#include "platform/error.h"

#include <initializer_list>
#include <utility>

#include "platform/shown_text.h"
#include "platform/system_text.h"

namespace quenmoor {
namespace {

std::string openMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"Cannot open ", show(e.subject), ": ", e.detail});
}
// Here detail names what the path is instead: "a directory" gives Cannot open "x": it is a
// directory, not a regular file.
std::string notRegularMessage(const Error& e, Error::NameStyle show) {
    return Error::joined(
        {"Cannot open ", show(e.subject), ": it is ", e.detail, ", not a regular file"});
}
std::string statMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"Cannot examine ", show(e.subject), ": ", e.detail});
}
std::string lockMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"Cannot lock ", show(e.subject), ": ", e.detail});
}
// This wording leaves detail out; the reason is fixed in the text.
std::string waitCancelledMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"Cannot open ", show(e.subject),
                          ": the wait for another program to let go of it was cancelled"});
}
std::string readMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"Cannot read ", show(e.subject), ": ", e.detail});
}
std::string writeMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"Cannot write to ", show(e.subject), ": ", e.detail});
}
std::string resizeMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"Cannot restore the length of ", show(e.subject), ": ", e.detail});
}
std::string flushMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"Cannot save ", show(e.subject), " to disk: ", e.detail});
}
std::string closeMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"Cannot close ", show(e.subject), ": ", e.detail});
}
// The two backup kinds are the only messages that show target, so an error of these kinds needs
// concerning() to have set it.
std::string backupMessage(const Error& e, Error::NameStyle show) {
    return Error::joined(
        {"Cannot back up ", show(e.subject), " to ", show(e.target), ": ", e.detail});
}
std::string backupUnsureMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({"The backup of ", show(e.subject), " is in ", show(e.target),
                          ", but that name may not survive a crash: ", e.detail});
}
std::string waitingMessage(const Error& e, Error::NameStyle show) {
    return Error::joined(
        {"Waiting for another program to let go of ", show(e.subject), " (", e.detail, ")"});
}

// Each Definition has static storage at namespace scope, so the Kind that points at it stays valid
// for the whole run.
constexpr Error::Kind::Definition kOpen{"Open", openMessage};
constexpr Error::Kind::Definition kNotRegular{"NotRegular", notRegularMessage};
constexpr Error::Kind::Definition kStat{"Stat", statMessage};
constexpr Error::Kind::Definition kLock{"Lock", lockMessage};
// Gone and WaitTimedOut read like Open, but each has its own Definition, so they stay distinct
// kinds when compared.
constexpr Error::Kind::Definition kGone{"Gone", openMessage};
constexpr Error::Kind::Definition kWaitCancelled{"WaitCancelled", waitCancelledMessage};
constexpr Error::Kind::Definition kWaitTimedOut{"WaitTimedOut", openMessage};
constexpr Error::Kind::Definition kRead{"Read", readMessage};
constexpr Error::Kind::Definition kWrite{"Write", writeMessage};
constexpr Error::Kind::Definition kResize{"Resize", resizeMessage};
constexpr Error::Kind::Definition kFlush{"Flush", flushMessage};
constexpr Error::Kind::Definition kClose{"Close", closeMessage};
constexpr Error::Kind::Definition kBackup{"Backup", backupMessage};
constexpr Error::Kind::Definition kBackupUnsure{"BackupUnsure", backupUnsureMessage};
constexpr Error::Kind::Definition kWaiting{"Waiting", waitingMessage};

} // namespace

// constinit has these set at compile time, so a Kind read during another file's dynamic
// initialisation is already in place.
constinit const Error::Kind Error::Kind::Open{kOpen};
constinit const Error::Kind Error::Kind::NotRegular{kNotRegular};
constinit const Error::Kind Error::Kind::Stat{kStat};
constinit const Error::Kind Error::Kind::Lock{kLock};
constinit const Error::Kind Error::Kind::Gone{kGone};
constinit const Error::Kind Error::Kind::WaitCancelled{kWaitCancelled};
constinit const Error::Kind Error::Kind::WaitTimedOut{kWaitTimedOut};
constinit const Error::Kind Error::Kind::Read{kRead};
constinit const Error::Kind Error::Kind::Write{kWrite};
constinit const Error::Kind Error::Kind::Resize{kResize};
constinit const Error::Kind Error::Kind::Flush{kFlush};
constinit const Error::Kind Error::Kind::Close{kClose};
constinit const Error::Kind Error::Kind::Backup{kBackup};
constinit const Error::Kind Error::Kind::BackupUnsure{kBackupUnsure};
constinit const Error::Kind Error::Kind::Waiting{kWaiting};

// The detail is the system's text for code, and errorNumber keeps the code itself as an int.
Error Error::system(Kind kind, std::string path, unsigned long code) {
    return Error{kind, std::move(path), systemErrorText(code), static_cast<int>(code)};
}

Error Error::forFile(Kind kind, std::string path, std::string detail, int code) {
    return Error{kind, std::move(path), std::move(detail), code};
}

Error Error::forValue(Kind kind, std::string subject, std::string text) {
    return Error{kind, std::move(subject), std::move(text)};
}

// Callable only on an rvalue: it sets target and moves the whole error out, so it chains onto a
// factory's result without a copy.
Error Error::concerning(std::string second) && {
    target = std::move(second);
    return std::move(*this);
}

// Summing the sizes first lets the string allocate once: {"Cannot open ", "\"a\"", ": ", "denied"}
// is 12+3+2+6 = 23 bytes.
std::string Error::joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts)
        size += part.size();
    std::string out;
    out.reserve(size);
    for (std::string_view part : parts)
        out.append(part);
    return out;
}

std::string Error::quoted(std::string_view name) {
    return quotedName(name);
}

// The kind picks the wording; showName decides how subject and target are spelled, quoted by
// default.
std::string Error::message(NameStyle showName) const {
    return kind.message(*this, showName);
}

} // namespace quenmoor
