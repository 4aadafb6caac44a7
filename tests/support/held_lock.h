#pragma once

#include <cstdint>
#include <string>

namespace quenmoor::test {

#ifdef _WIN32
// The byte Quenmoor's lock covers on Windows: far beyond any data, so it keeps saves apart but
// never an emulator's reads.
inline constexpr std::uint64_t kLockedByte = 0xFFFF'FFFF'FFFF'FFFEull;
#endif

// A lock on a file as another Quenmoor process holds it while it saves (exclusive) or loads
// (shared), taken through an open file of the test's own.
class HeldLock {
  public:
    HeldLock(const std::string& path, bool exclusive);
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release();

  private:
    std::intptr_t m_handle = -1;
};

} // namespace quenmoor::test
