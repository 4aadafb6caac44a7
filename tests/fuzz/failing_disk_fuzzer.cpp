// Fuzzer for a save on a failing disk: an arbitrary file and texts, with one system call of the
// save made to fail (or be interrupted). The input is
//   [file length: 2][call: 1][which use of it: 1][errno: 1][stars length: 1][lives length: 1]
//   [texts][file content...]
// A save that reports success holds exactly the new bytes; one that reports failure leaves the
// file byte for byte as it was.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/save_state.h"
#include "platform/conversion.h"
#include "tests/core/fake_system_calls.h"

namespace {

constexpr std::size_t kStars = 42379, kLives = 42433;

const std::string& scratchPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("QUENMOOR_FUZZ_DIR");
        return std::string(dir ? dir : "/dev/shm") + "/quenmoor-fuzz-disk-" +
               std::to_string(getpid());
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
    using quenmoor::test::Call;
    constexpr Call kCalls[] = {Call::Open,      Call::Fstat, Call::Pread, Call::Pwrite,
                               Call::Ftruncate, Call::Fsync, Call::Close};
    constexpr int kErrors[] = {EIO, ENOSPC, EFBIG, EDQUOT, EACCES, EINTR};
    if (size < 7)
        return 0;
    const std::size_t fileLength = data[0] | (std::size_t{data[1]} << 8);
    const Call call = kCalls[data[2] % std::size(kCalls)];
    const int nth = 1 + data[3] % 4;
    const int errorNumber = kErrors[data[4] % std::size(kErrors)];
    const std::size_t starsLength = data[5], livesLength = data[6];
    std::size_t at = 7;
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

    const auto starsByte = quenmoor::textToByte(stars);
    const auto livesByte = quenmoor::textToByte(lives);
    quenmoor::Expected<quenmoor::FieldValues> saved = quenmoor::FieldValues{};
    {
        quenmoor::test::FailingCall failing(call, nth, errorNumber);
        saved = quenmoor::SaveState(path, stars, lives);
    }
    const auto after = readAll(path);
    if (!saved) {
        if (after != original || saved.error().message().empty())
            std::abort();
        return 0;
    }
    if (!starsByte || !livesByte)
        std::abort(); // a refused text can never save
    std::vector<std::uint8_t> expected = original;
    if (expected.size() < kLives + 1)
        expected.resize(kLives + 1, 0);
    expected[kStars] = *starsByte;
    expected[kLives] = *livesByte;
    if (after != expected)
        std::abort();
    return 0;
}
