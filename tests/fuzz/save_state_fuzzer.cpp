// Fuzzer for loading and saving an arbitrary file with arbitrary texts. The input is
//   [file length: 2 bytes][stars text length: 1][lives text length: 1][texts][file content...]
// with the content repeated to the length, so every length up to 64 KiB is reachable: empty,
// shorter than either position, between them, and longer. After a save exactly the two bytes
// may differ, the length follows the growth rule, and a refused text changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/save_state.h"
#include "platform/conversion.h"

namespace {

constexpr std::size_t kStars = 42379, kLives = 42433;

const std::string& scratchPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("QUENMOOR_FUZZ_DIR");
        return std::string(dir ? dir : "/dev/shm") + "/quenmoor-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        std::abort();
    std::uint8_t buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    close(fd);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::size_t fileLength = data[0] | (std::size_t{data[1]} << 8);
    const std::size_t starsLength = data[2], livesLength = data[3];
    std::size_t at = 4;
    if (size < at + starsLength + livesLength)
        return 0;
    const std::string stars(reinterpret_cast<const char*>(data + at), starsLength);
    at += starsLength;
    const std::string lives(reinterpret_cast<const char*>(data + at), livesLength);
    at += livesLength;

    std::vector<std::uint8_t> original(fileLength);
    for (std::size_t i = 0; i < fileLength; ++i)
        original[i] = at < size ? data[at + i % (size - at)] : static_cast<std::uint8_t>(i);
    const std::string& path = scratchPath();
    writeAll(path, original);

    auto loaded = quenmoor::LoadState(path);
    if (!loaded)
        std::abort();
    if (loaded->starsLeft != (fileLength > kStars ? original[kStars] : 0))
        std::abort();
    if (loaded->lives != (fileLength > kLives ? original[kLives] : 0))
        std::abort();

    const auto starsByte = quenmoor::textToByte(stars);
    const auto livesByte = quenmoor::textToByte(lives);
    const auto saved = quenmoor::SaveState(path, stars, lives);
    const auto after = readAll(path);
    if (!starsByte || !livesByte) {
        if (saved || after != original)
            std::abort();
        return 0;
    }
    if (!saved || saved->starsLeft != *starsByte || saved->lives != *livesByte)
        std::abort();

    std::vector<std::uint8_t> expected = original;
    if (expected.size() < kLives + 1)
        expected.resize(kLives + 1, 0);
    expected[kStars] = *starsByte;
    expected[kLives] = *livesByte;
    if (after != expected)
        std::abort();
    return 0;
}
