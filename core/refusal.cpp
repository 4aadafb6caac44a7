#include "core/refusal.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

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

std::string notSaveStateMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({show(e.subject), " is not a save state: ", e.detail});
}
std::string typeMismatchMessage(const Error& e, Error::NameStyle) {
    return Error::joined({e.subject, ": \"", shown(e.detail), "\" is not a number"});
}
std::string overflowMessage(const Error& e, Error::NameStyle) {
    return Error::joined({e.subject, ": ", shown(e.detail), " is outside 0 to 255"});
}

constexpr Error::Kind::Definition kNotSaveState{"NotSaveState", notSaveStateMessage};
constexpr Error::Kind::Definition kTypeMismatch{"TypeMismatch", typeMismatchMessage};
constexpr Error::Kind::Definition kOverflow{"Overflow", overflowMessage};

} // namespace

constinit const Error::Kind Refusal::NotSaveState{kNotSaveState};
constinit const Error::Kind Refusal::TypeMismatch{kTypeMismatch};
constinit const Error::Kind Refusal::Overflow{kOverflow};

} // namespace quenmoor
