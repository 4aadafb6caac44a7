#include "platform/error.h"

namespace quenmoor {
namespace {

// A typed value goes into a one-line message: long texts are cut and control characters shown
// as '?', so a pasted paragraph or a stray newline cannot break the line.
std::string shown(const std::string& text) {
    constexpr std::size_t kLimit = 40;
    std::string out;
    for (char c : text.substr(0, text.size() > kLimit ? kLimit - 3 : kLimit))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (text.size() > kLimit)
        out += "...";
    return out;
}

} // namespace

std::string Error::message() const {
    const std::string file = "\"" + subject + "\"";
    switch (kind) {
    case Kind::Open:
        return "Cannot open " + file + ": " + detail;
    case Kind::NotRegular:
        return "Cannot open " + file + ": it is " + detail + ", not a regular file";
    case Kind::Stat:
        return "Cannot examine " + file + ": " + detail;
    case Kind::Read:
        return "Cannot read " + file + ": " + detail;
    case Kind::Write:
        return "Cannot write to " + file + ": " + detail;
    case Kind::Resize:
        return "Cannot restore the length of " + file + ": " + detail;
    case Kind::Flush:
        return "Cannot save " + file + " to disk: " + detail;
    case Kind::Close:
        return "Cannot close " + file + ": " + detail;
    case Kind::TypeMismatch:
        return subject + ": \"" + shown(detail) + "\" is not a number";
    case Kind::Overflow:
        return subject + ": " + shown(detail) + " is outside 0 to 255";
    }
    return subject + ": " + detail;
}

} // namespace quenmoor
