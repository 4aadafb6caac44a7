#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quenmoor::test {

// Another process holds a lease on the file (`leaseType` F_RDLCK or F_WRLCK); when it is told
// that the file is being opened, it takes a moment before it lets go, as a program that flushes
// its own copy first would, or it never lets go (`letGoAfter` empty) and the kernel's lease-break
// time runs out instead.
class LeaseHolder {
  public:
    LeaseHolder(
        const std::string& path, int leaseType,
        std::optional<std::chrono::milliseconds> letGoAfter = std::chrono::milliseconds(200));
    ~LeaseHolder();
    LeaseHolder(const LeaseHolder&) = delete;
    LeaseHolder& operator=(const LeaseHolder&) = delete;
    [[nodiscard]] bool leased() const { return m_leased; }
    // True once the holder was told to let go and did (it ends right after).
    [[nodiscard]] bool letGo();

  private:
    pid_t m_pid = -1;
    bool m_leased = false;
};

} // namespace quenmoor::test
