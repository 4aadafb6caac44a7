#pragma once

// What byte_file.cpp asks of each system's file calls (byte_file_posix.cpp, byte_file_win32.cpp):
// the steps it puts in order itself. For the file layer only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/expected.h"
#include "platform/waiting.h"

namespace quenmoor {

// One wait for another program, from the first attempt that finds the file held to the last,
// however many steps it takes (a lease, then a lock, then the file replaced meanwhile): one
// deadline, pauses that grow to 20 ms, and each of the waiting's listeners told at most once.
// Waiting is done by asking again, which keeps it bounded without timers or signals and works
// the same from any thread.
class WaitClock {
  public:
    explicit WaitClock(const Waiting& waiting);

    // The file at `path` is held by another program (`heldAs`: "kept it locked"; `notice`:
    // what the user is told while waiting). Tells whom the waiting says, then gives the error
    // that ends the wait (cancelled, or timed out), or pauses and gives nothing.
    [[nodiscard]] std::optional<Error> held(const std::string& path, const char* heldAs,
                                            const char* notice, int code = 0);

    // The error of a wait ended on request, where one was asked for; checked between steps.
    [[nodiscard]] std::optional<Error> cancelled(const std::string& path) const;

    [[nodiscard]] bool expired() const;
    // The error of a wait that lasted its whole time: "another program has " + `held` + ...
    [[nodiscard]] Error timedOut(const std::string& path, const char* held, int code = 0) const;

  private:
    Waiting m_waiting;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::microseconds m_pause{200};
    bool m_started = false;
    bool m_told = false;
};

} // namespace quenmoor

namespace quenmoor::steps {

// The 0-based offset of `count` bytes from the 1-based `position` on, where every byte of them
// has an offset the system can take; false where it has none.
[[nodiscard]] bool offsetFor(std::uint64_t position, std::size_t count, std::uint64_t& offset);

// A system's code for a failure: an errno, or a GetLastError code on Windows; 0 for none.
using Code = unsigned long;

// The code for an offset the system cannot take (EINVAL), and for a write that put no byte at
// all (EIO); each system gives its own.
extern const Code kBadOffset;
extern const Code kWroteNothing;

// One read or write of the system at `offset` of the open file `handle`: how many bytes it
// moved, which may be fewer than asked for (and 0 at the end of the file, for a read), or the
// code of its failure. A call that a signal interrupted before it did anything is made again.
[[nodiscard]] ExpectedOf<std::size_t, Code> readOnce(std::intptr_t handle, std::uint64_t offset,
                                                     std::span<std::uint8_t> bytes);
[[nodiscard]] ExpectedOf<std::size_t, Code> writeOnce(std::intptr_t handle, std::uint64_t offset,
                                                      std::span<const std::uint8_t> bytes);

// A copy of an open file under way: a new file in the folder of the copy's target, with no name
// where the system can make such a file, else a short temporary name. It gets the target's name
// only once it is whole and on disk (publish()); until then nothing of it stays behind.
struct NewFile;

// Closes what a new file holds and removes it, unless it took the target's name.
struct Drop {
    void operator()(NewFile* file) const;
};
using NewFileHolder = std::unique_ptr<NewFile, Drop>;

// Makes the new file beside `target` for a copy of `source` (an open file's handle), and finds
// the source's length.
[[nodiscard]] ExpectedOf<NewFileHolder, Code> start(std::intptr_t source,
                                                    const std::string& target);

// The source's length, as start() found it.
[[nodiscard]] std::uint64_t sourceLength(const NewFile& file);

// Makes the new file share all of the source's data, where the file system can (a reflink):
// true then, and nothing is left to copy.
[[nodiscard]] bool share(NewFile& file);

// The next part of the source from offset `at` on that holds data, as [first, second); empty
// where only a hole follows. Where the system does not know the holes, all of it is data.
[[nodiscard]] ExpectedOf<std::pair<std::uint64_t, std::uint64_t>, Code> nextData(NewFile& file,
                                                                                 std::uint64_t at);

// Copies the source's bytes [from, to) to the same place in the new file inside the system,
// without reading them into memory, moving `from` on as it goes: true when done (or the source
// ended early), false where the system cannot (then and for every later part).
[[nodiscard]] ExpectedOf<bool, Code> copyInSystem(NewFile& file, std::uint64_t& from,
                                                  std::uint64_t to);

// The new file's handle, for writing the parts not copied inside the system.
[[nodiscard]] std::intptr_t output(const NewFile& file);

// Gives the new file the source's length and access (its ACL or mode, owner and group) where the
// system keeps them, then forces it to disk.
[[nodiscard]] Code finish(NewFile& file);

// Puts the new file in place under the target's name, which now names either what it did or the
// whole copy. On failure the new file is gone. On success gives 0, or the code of a failure that
// left the copy in place all the same: its new name may not survive a crash.
[[nodiscard]] ExpectedOf<Code, Code> publish(NewFileHolder file);

} // namespace quenmoor::steps
