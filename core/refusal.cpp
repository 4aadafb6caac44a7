#include "core/refusal.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace quenmoor {
namespace {

// A typed value goes into a one-line message: long texts are cut (never inside a character), so a
// pasted paragraph stays one line; what is left is quoted as names are, so a stray newline or a
// terminal's escape sequence shows escaped and cannot break or colour the line.
std::string cut(std::string_view text) {
    constexpr std::size_t kLimit = 40; // characters
    std::size_t count = 0;
    std::size_t end = 0; // where the characters kept end, once there are too many
    for (std::size_t at = 0; at < text.size(); ++count) {
        if (count == kLimit - 3)
            end = at;
        const std::size_t n = utf8CharacterLength(text.substr(at));
        at += n ? n : 1; // a byte that is no character: alone
    }
    if (count <= kLimit)
        return std::string(text);
    return std::string(text.substr(0, end)) + "...";
}

std::string notSaveStateMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({show(e.subject), " is not a save state: ", e.detail});
}
std::string typeMismatchMessage(const Error& e, Error::NameStyle show) {
    return Error::joined({e.subject, ": ", show(cut(e.detail)), " is not a number"});
}
std::string overflowMessage(const Error& e, Error::NameStyle) {
    // Only digits, a sign and a point reach here: a number too large.
    return Error::joined({e.subject, ": ", cut(e.detail), " is outside 0 to 255"});
}

constexpr Error::Kind::Definition kNotSaveState{"NotSaveState", notSaveStateMessage};
constexpr Error::Kind::Definition kTypeMismatch{"TypeMismatch", typeMismatchMessage};
constexpr Error::Kind::Definition kOverflow{"Overflow", overflowMessage};

} // namespace

constinit const Error::Kind Refusal::NotSaveState{kNotSaveState};
constinit const Error::Kind Refusal::TypeMismatch{kTypeMismatch};
constinit const Error::Kind Refusal::Overflow{kOverflow};

} // namespace quenmoor
