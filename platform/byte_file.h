#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "platform/expected.h"
#include "platform/waiting.h"

namespace quenmoor {

class WaitClock;

// An open regular file, read and written by 1-based byte position.
//
// Only regular files are opened: the kind of what a path names is found before the file is
// opened for reading or writing, so a FIFO, a device or a directory is refused without being
// opened (no waiting writer is woken, no device touched). Symbolic links are followed. A missing
// file is never created. The file is closed by close(), which reports failure, or else by the
// destructor.
class ByteFile {
  public:
    enum class Access { ReadOnly, ReadWrite };

    // Which file this is, so that a path opened again can be told to name the same one.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t file = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };

    // Opens the file, waiting (Linux) for another program's lease on it to end.
    [[nodiscard]] static Expected<ByteFile> open(const std::string& path, Access access,
                                                 const Waiting& waiting = {});

    // Opens the file and takes its lock (see lock()), and then makes sure the name still leads
    // to the file that was opened: while the open waited, another program may have renamed
    // another file over the name (as emulators save) or removed it. A file replaced so is let go
    // and the one the name leads to now is opened instead, all within the one wait. A name that
    // leads nowhere any more is Error::Kind::Gone. What is read or written through the result is
    // the file that has the name now.
    [[nodiscard]] static Expected<ByteFile> openLocked(const std::string& path, Access access,
                                                       const Waiting& waiting = {});

    // Whether a symbolic link at the end of a path is followed, or is itself the file named.
    enum class LastLink { Follow, Own };

    // Which file a path names, found without opening it for reading or writing: no FIFO or
    // device is woken and no lease broken. Any kind of file has an identity, not only a regular
    // one.
    [[nodiscard]] static Expected<Identity> identify(const std::string& path,
                                                     LastLink lastLink = LastLink::Follow);

    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile();

    [[nodiscard]] Identity identity() const { return m_identity; }

    // Waits at most `timeout` for this file's lock: shared when the file was opened to read,
    // exclusive when opened to write. The lock keeps other Quenmoor processes and threads apart,
    // not other programs, and lasts until the file is closed. Where the file system keeps no
    // locks, the file is used unlocked.
    // - POSIX: an advisory open-file-description lock on the whole file, from its first byte
    //   to beyond any end it grows to.
    // - Windows: locks there are mandatory (a locked byte cannot be read or written through
    //   another handle), so the lock is on one byte far beyond the end of any file, which every
    //   Quenmoor process asks for; the data itself stays open to other programs.
    //
    //
    // The wait is one as `waiting` describes it (its stop, its timeout, who is told).
    [[nodiscard]] Expected<void> lock(const Waiting& waiting);
    [[nodiscard]] Expected<void> lock(std::chrono::milliseconds timeout) {
        return lock(Waiting{.timeout = timeout});
    }

    // The file's length in bytes, as the system reports it now.
    [[nodiscard]] Expected<std::uint64_t> size();

    // Reads the bytes from `position` on into `bytes`; gives how many there were, fewer than
    // asked only where the file ends.
    [[nodiscard]] Expected<std::size_t> readAt(std::uint64_t position,
                                               std::span<std::uint8_t> bytes);

    // Writes `bytes` from `position` on, in one call to the system unless it takes only part; a
    // shorter file grows to hold them. `written` tells how many reached the file, also when the
    // write failed part way.
    [[nodiscard]] Expected<void> writeAt(std::uint64_t position,
                                         std::span<const std::uint8_t> bytes, std::size_t& written);

    // Cuts the file back to `length` bytes, or grows it to that length, with the new space taken
    // on disk where the system can (so a full disk or the file-size limit refuse it whole).
    [[nodiscard]] Expected<void> resize(std::uint64_t length);

    // Forces everything written so far to disk.
    [[nodiscard]] Expected<void> sync();

    // Writes a copy of the whole file to `target`: first into a new file beside it, flushed,
    // then renamed over `target`, so that `target` is at every moment either what it was or the
    // whole copy. The copy gets the file's access (its ACL or mode, and its owner and group
    // where they can be given) and keeps its holes. Where it fails, `target` is as it was and
    // nothing new is left, not even when the process is killed during the copy. Where the copy
    // is in place but its folder could not be flushed, the result is a warning saying so.
    [[nodiscard]] Expected<std::optional<Error>> copyTo(const std::string& target);

    // Closes the file (and so gives up its lock); an error means the system reported a failure
    // while closing.
    [[nodiscard]] Expected<void> close();

  private:
    using Handle = std::intptr_t; // a descriptor, or a Windows handle

    // One attempt at the lock, without waiting: true when it is held now (or the file system
    // keeps no locks), false when another open file holds a lock in its way.
    [[nodiscard]] Expected<bool> tryLock();

    ByteFile(std::string path, Handle handle, Access access, Identity identity);

    [[nodiscard]] static Expected<ByteFile> openWith(const std::string& path, Access access,
                                                     WaitClock& clock);
    [[nodiscard]] Expected<void> lockWith(WaitClock& clock);

    // Whether the path still leads to this very file, and it has a name at all; an error where
    // the path cannot be examined (Error::Kind::Gone where it leads nowhere).
    [[nodiscard]] Expected<bool> stillNamed();

    // Refuses a name that holds a zero byte: the system would read only the part before it, and
    // so open another file than the one named.
    [[nodiscard]] static Expected<void> checkName(const std::string& path);

    void closeQuietly();

    std::string m_path;
    Handle m_handle = -1;
    Access m_access = Access::ReadOnly;
    Identity m_identity;
};

} // namespace quenmoor
