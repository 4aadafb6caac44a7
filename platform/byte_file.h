#pragma once

#include <cstdint>
#include <string>

#include "platform/expected.h"

namespace quenmoor {

// An open regular file, read and written one byte at a time by 1-based position.
// Only regular files are opened (symbolic links to them are followed); a missing file is never
// created. The file is closed by close(), which reports failure, or else by the destructor.
class ByteFile {
  public:
    enum class Access { ReadOnly, ReadWrite };

    [[nodiscard]] static Expected<ByteFile> open(const std::string& path, Access access);

    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile();

    [[nodiscard]] const std::string& path() const { return m_path; }

    // The file's length in bytes when it was opened, kept up to date by this object's writes.
    [[nodiscard]] std::uint64_t size() const { return m_size; }

    // The byte at a 1-based position; 0 beyond the end of the file, as growing the file leaves it.
    [[nodiscard]] Expected<std::uint8_t> readByte(std::uint64_t position);

    // Writes one byte at a 1-based position; a shorter file grows to hold it.
    [[nodiscard]] Expected<void> writeByte(std::uint64_t position, std::uint8_t value);

    // Cuts the file back to `length` bytes.
    [[nodiscard]] Expected<void> resize(std::uint64_t length);

    // Forces everything written so far to disk.
    [[nodiscard]] Expected<void> sync();

    // Closes the file; an error means the system reported a failure while closing.
    [[nodiscard]] Expected<void> close();

  private:
    ByteFile(std::string path, int fd, std::uint64_t size);

    [[nodiscard]] Error systemError(Error::Kind kind, int errorNumber) const;

    std::string m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace quenmoor
