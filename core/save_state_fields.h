#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quenmoor {

// Where the game keeps its two values in a save state: one unsigned byte each, at fixed
// 1-based positions (position 1 is the first byte of the file). Nothing else of the file has
// any meaning to the editor: it is never changed.
inline constexpr std::uint64_t StarsLeftPosition = 42380; // offset 0xA58B
inline constexpr std::uint64_t LivesPosition = 42434;     // offset 0xA5C1

enum class FieldId { StarsLeft, Lives };

struct Field {
    FieldId id;
    std::string_view label; // as the user sees it
    std::uint64_t position;
};

// Table order is the order of every read, conversion and write.
inline constexpr std::array<Field, 2> kFields{{
    {FieldId::StarsLeft, "Stars Left", StarsLeftPosition},
    {FieldId::Lives, "Lives", LivesPosition},
}};

[[nodiscard]] constexpr std::size_t index(FieldId id) {
    return static_cast<std::size_t>(id);
}

[[nodiscard]] constexpr const Field& field(FieldId id) {
    return kFields[index(id)];
}

// One value per field, in table order.
template <class T> using PerField = std::array<T, kFields.size()>;

// The span of the file that holds every field: a save of both fields writes it in one piece.
inline constexpr std::uint64_t kFirstFieldPosition = StarsLeftPosition;
inline constexpr std::uint64_t kLastFieldPosition = LivesPosition;
// Both lie in one 512-byte sector of the disk, so a write of the span reaches the disk whole.
static_assert(kFirstFieldPosition <= kLastFieldPosition &&
              (kFirstFieldPosition - 1) / 512 == (kLastFieldPosition - 1) / 512);

// What the emulator writes at the start of every save state, and the length a file needs to hold
// both fields.
inline constexpr std::string_view kSaveStateSignature = "GST";
inline constexpr std::uint64_t kMinimumSaveStateSize = kLastFieldPosition;

} // namespace quenmoor
