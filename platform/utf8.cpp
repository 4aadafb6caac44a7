#include "platform/utf8.h"

#include <cstdint>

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

bool isPrintableCharacter(std::string_view character) {
    if (character.empty() || utf8CharacterLength(character) != character.size())
        return false;
    const auto lead = static_cast<std::uint8_t>(character[0]);
    if (lead < 0x20 || lead == 0x7F)
        return false;
    // U+0080 to U+009F, the C1 controls: some terminals act on them (U+009B starts a sequence).
    return !(lead == 0xC2 && static_cast<std::uint8_t>(character[1]) < 0xA0);
}

} // namespace quenmoor
