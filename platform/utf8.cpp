#include "platform/utf8.h"

#include <cstdint>
#include <utility>

namespace quenmoor {

std::size_t utf8CharacterLength(std::string_view text) {
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length;
    std::uint32_t min;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    std::uint32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

namespace {

// Characters that are never seen yet change what is: bidirectional controls reorder the rest of a
// line ("evil\u202Eexe.gs0" reads "evilgs0.exe"), zero-width and other format characters make two
// names look alike, and the line and paragraph separators break a line where none is shown.
// The invisible ones of Unicode's format category (Cf) and both separators; the visible
// prepended marks of that category (Arabic number signs and the like) are left out.
constexpr std::pair<std::uint32_t, std::uint32_t> kInvisible[] = {
    {0x00AD, 0x00AD}, // soft hyphen
    {0x061C, 0x061C}, // Arabic letter mark
    {0x180E, 0x180E}, // Mongolian vowel separator
    {0x200B, 0x200F}, // zero-width space, non-joiner, joiner; left-to-right and right-to-left marks
    {0x2028, 0x202E}, // line and paragraph separators; embeddings, overrides and their end
    {0x2060, 0x206F}, // word joiner, invisible operators, isolates, deprecated format controls
    {0xFEFF, 0xFEFF}, // zero-width no-break space (byte order mark)
    {0xFFF9, 0xFFFB}, // interlinear annotation
    {0x1BCA0, 0x1BCA3}, // shorthand format controls
    {0x1D173, 0x1D17A}, // musical symbol format controls
    {0xE0000, 0xE007F}, // tags
};

std::uint32_t codePointOf(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(character[i]); };
    if (character.size() == 1)
        return byte(0);
    std::uint32_t point = byte(0) & (0x7F >> character.size());
    for (std::size_t i = 1; i < character.size(); ++i)
        point = (point << 6) | (byte(i) & 0x3F);
    return point;
}

} // namespace

bool isPrintableCharacter(std::string_view character) {
    if (character.empty() || utf8CharacterLength(character) != character.size())
        return false;
    const std::uint32_t point = codePointOf(character);
    // C0, DEL, and C1 (U+0080 to U+009F): some terminals act on these (U+009B starts a sequence).
    if (point < 0x20 || (point >= 0x7F && point < 0xA0))
        return false;
    for (const auto& [first, last] : kInvisible)
        if (point >= first && point <= last)
            return false;
    return true;
}

} // namespace quenmoor
