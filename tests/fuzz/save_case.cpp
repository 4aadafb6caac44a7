/*
 * Reads a fuzz input as a save case, gives each fuzzing process its own scratch file, and builds
 * the bytes that a successful save must leave.
 */
#include "tests/fuzz/save_case.h"

#include "tests/support/test_files.h"

#include <cstdlib>
#include <unistd.h>

namespace quenmoor::fuzz {
namespace {

using test::kLivesOffset;
using test::kStarsOffset;

} // namespace

std::optional<SaveCase> readSaveCase(const std::uint8_t* data, std::size_t size,
                                     std::size_t controlBytes) {
    // With 3 control bytes, the text lengths are data[5] and data[6], and the texts start at 7.
    std::size_t at = 2 + controlBytes + 2;
    if (size < at)
        return std::nullopt;
    const std::size_t fileLength = data[0] | (std::size_t{data[1]} << 8);
    const std::size_t starsLength = data[at - 2], livesLength = data[at - 1];
    if (size < at + starsLength + livesLength)
        return std::nullopt;
    // control points into data, so it stays valid only while the input does.
    SaveCase result{data + 2, {}, {}, {}};
    result.stars.assign(reinterpret_cast<const char*>(data + at), starsLength);
    at += starsLength;
    result.lives.assign(reinterpret_cast<const char*>(data + at), livesLength);
    at += livesLength;
    result.original.resize(fileLength);
    for (std::size_t i = 0; i < fileLength; ++i)
        result.original[i] = at < size ? data[at + i % (size - at)] : static_cast<std::uint8_t>(i);
    return result;
}

const std::string& scratchPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("QUENMOOR_FUZZ_DIR");
        // The process id keeps parallel fuzzing processes off one another's file.
        return std::string(dir ? dir : "/dev/shm") + "/quenmoor-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

std::vector<std::uint8_t> savedBytes(std::vector<std::uint8_t> original, std::uint8_t stars,
                                     std::uint8_t lives) {
    if (original.size() < kLivesOffset + 1)
        original.resize(kLivesOffset + 1, 0);
    original[kStarsOffset] = stars;
    original[kLivesOffset] = lives;
    return original;
}

} // namespace quenmoor::fuzz
