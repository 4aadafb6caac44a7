#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quenmoor {

// Where the game keeps its two values in a save state: one unsigned byte each, at fixed
// 1-based positions (position 1 is the first byte of the file). Nothing else of the file has
// any meaning here: it is never read, checked or rewritten.
inline constexpr std::uint64_t StarsLeftPosition = 42380; // offset 0xA58B
inline constexpr std::uint64_t LivesPosition = 42434;     // offset 0xA5C1

enum class FieldId { StarsLeft, Lives };

struct Field {
    FieldId id;
    std::string_view name;  // as the program names it
    std::string_view label; // as the user sees it
    std::uint64_t position;
};

// Table order is the order of every read, conversion and write.
inline constexpr std::array<Field, 2> kFields{{
    {FieldId::StarsLeft, "StarsLeft", "Stars Left", StarsLeftPosition},
    {FieldId::Lives, "Lives", "Lives", LivesPosition},
}};

[[nodiscard]] constexpr const Field& field(FieldId id) {
    return kFields[static_cast<std::size_t>(id)];
}

} // namespace quenmoor
