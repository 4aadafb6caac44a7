#pragma once

#include <string>
#include <vector>

#include "platform/expected.h"

namespace quenmoor {

// Tells that files or folders may have changed through one descriptor that turns readable when
// one did, for a window's event loop to wait on beside its other sources (Linux: inotify). A watch
// is on what a name leads to when it is set: after a rename over the file, or the file removed and
// made anew, the name is watched again.
class ChangeWatch {
  public:
    [[nodiscard]] static Expected<ChangeWatch> make();
    ChangeWatch(ChangeWatch&& other) noexcept;
    ChangeWatch& operator=(ChangeWatch&& other) = delete;
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;
    ~ChangeWatch();

    [[nodiscard]] int descriptor() const { return m_descriptor; }
    // From now on watches exactly these names, leaving out any that leads nowhere: a file for its
    // bytes, its attributes and its name; a folder for the names in it and its own name.
    void watchOnly(const std::vector<std::string>& paths);
    // Takes in what was told since the last call; true when anything changed.
    [[nodiscard]] bool takeNews();

  private:
    explicit ChangeWatch(int descriptor) : m_descriptor(descriptor) {}

    int m_descriptor;
    std::vector<int> m_watches;
};

} // namespace quenmoor
