#include "tests/support/test_files.h"

#include <fstream>
#include <stdexcept>
#include <stdlib.h>

namespace quenmoor::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quenmoor-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::uint8_t> patternBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

std::vector<std::uint8_t> saveStateBytes(std::uint8_t stars, std::uint8_t lives, std::size_t size) {
    std::vector<std::uint8_t> bytes = patternBytes(size);
    if (size > kStarsOffset)
        bytes[kStarsOffset] = stars;
    if (size > kLivesOffset)
        bytes[kLivesOffset] = lives;
    return bytes;
}

std::vector<std::uint8_t> emulatorSaveState(std::uint8_t stars, std::uint8_t lives) {
    std::vector<std::uint8_t> bytes = saveStateBytes(stars, lives, 140408);
    bytes[0] = 'G';
    bytes[1] = 'S';
    bytes[2] = 'T';
    return bytes;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

} // namespace quenmoor::test
