#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenmoor::fuzz {

// A fuzz input read as a save:
//   [file length: 2][control: N][stars length: 1][lives length: 1][texts][file content...]
// with the content repeated to the length, so every length up to 64 KiB is reachable: empty,
// shorter than either position, between them, and longer. N control bytes are the target's own.
struct SaveCase {
    const std::uint8_t* control;
    std::string stars;
    std::string lives;
    std::vector<std::uint8_t> original;
};

// nullopt when the input is too short to hold its header and texts.
std::optional<SaveCase> readSaveCase(const std::uint8_t* data, std::size_t size,
                                     std::size_t controlBytes);

// This process's scratch file, in $QUENMOOR_FUZZ_DIR (default /dev/shm, where fsync is free).
const std::string& scratchPath();

// The file as a successful save of these two bytes leaves it.
std::vector<std::uint8_t> savedBytes(std::vector<std::uint8_t> original, std::uint8_t stars,
                                     std::uint8_t lives);

} // namespace quenmoor::fuzz
