#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quenmoor::test {

// Where a save state keeps its two values, counted from 0 as a byte vector counts: the one place
// on the test side that knows them, so the tests check the positions rather than restate them.
inline constexpr std::size_t kStarsOffset = 42379;
inline constexpr std::size_t kLivesOffset = 42433;

// Paths as the programs take them, in UTF-8 on every system. (A std::filesystem::path made from
// a plain string reads it in the ANSI code page on Windows.)
std::filesystem::path pathFromUtf8(const std::string& path);
std::string utf8Path(const std::filesystem::path& path);

// Whether `text` is well-formed UTF-8 by its byte patterns alone: what a terminal or a log shows
// as text.
[[nodiscard]] bool isUtf8(std::string_view text);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // A name in the folder, as the programs take it (UTF-8); `name` is UTF-8 too.
    [[nodiscard]] std::string file(const std::string& name) const {
        return utf8Path(m_path / pathFromUtf8(name));
    }

  private:
    std::filesystem::path m_path;
};

// Bytes that differ from their neighbours, so a stray write anywhere shows.
std::vector<std::uint8_t> patternBytes(std::size_t size);

// A file holding `stars` and `lives` at their offsets in patterned bytes.
std::vector<std::uint8_t> saveStateBytes(std::uint8_t stars, std::uint8_t lives,
                                         std::size_t size = 50000);

// The same, made to look like a save state of the emulator: it starts with "GST" and is as long
// as the emulator's own (140,408 bytes).
std::vector<std::uint8_t> emulatorSaveState(std::uint8_t stars, std::uint8_t lives);

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);

} // namespace quenmoor::test
