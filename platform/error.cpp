#include "platform/error.h"

#include "platform/utf8.h"

#include <cstddef>
#include <vector>

namespace quenmoor {
namespace {

// A typed value goes into a one-line message: long texts are cut (never inside a character),
// and control characters and bytes that are not UTF-8 are shown as '?', so a pasted paragraph, a
// stray newline or a terminal's escape sequence cannot break or colour the line.
std::string shown(std::string_view text) {
    constexpr std::size_t kLimit = 40; // characters
    std::vector<std::string_view> characters;
    while (!text.empty()) {
        const std::size_t n = utf8CharacterLength(text);
        characters.push_back(text.substr(0, n ? n : 1)); // a byte that is no character: alone
        text.remove_prefix(n ? n : 1);
    }
    const bool cut = characters.size() > kLimit;
    if (cut)
        characters.resize(kLimit - 3);
    std::string out;
    for (std::string_view c : characters) {
        if (!isPrintableCharacter(c))
            out += '?';
        else
            out.append(c);
    }
    if (cut)
        out += "...";
    return out;
}

} // namespace

std::string Error::quoted(std::string_view name) {
    std::string out = "\"";
    out.append(name);
    out += '"';
    return out;
}

std::string Error::message(NameStyle showName) const {
    const std::string file = showName(subject);
    switch (kind) {
    case Kind::Open:
        return "Cannot open " + file + ": " + detail;
    case Kind::NotRegular:
        return "Cannot open " + file + ": it is " + detail + ", not a regular file";
    case Kind::Stat:
        return "Cannot examine " + file + ": " + detail;
    case Kind::Lock:
        return "Cannot lock " + file + ": " + detail;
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
    case Kind::Backup:
        return "Cannot back up " + file + " to " + showName(target) + ": " + detail;
    case Kind::NotSaveState:
        return file + " is not a save state: " + detail;
    case Kind::TypeMismatch:
        return subject + ": \"" + shown(detail) + "\" is not a number";
    case Kind::Overflow:
        return subject + ": " + shown(detail) + " is outside 0 to 255";
    case Kind::BackupUnsure:
        return "The backup of " + file + " is in " + showName(target) +
               ", but that name may not survive a crash: " + detail;
    case Kind::Waiting:
        return "Waiting for another program to let go of " + file + " (" + detail + ")";
    }
    return subject + ": " + detail;
}

} // namespace quenmoor
