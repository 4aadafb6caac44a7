#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quenmoor::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::string file(const std::string& name) const {
        return (m_path / name).string();
    }

  private:
    std::filesystem::path m_path;
};

// Bytes that differ from their neighbours, so a stray write anywhere shows.
std::vector<std::uint8_t> patternBytes(std::size_t size);

// A save state holding `stars` at offset 42379 and `lives` at 42433 in patterned bytes.
std::vector<std::uint8_t> saveStateBytes(std::uint8_t stars, std::uint8_t lives,
                                         std::size_t size = 50000);

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);

} // namespace quenmoor::test
