#include "platform/change_watch.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace quenmoor {
namespace {

// What the watch of a file and that of a folder is told of. A folder is not told when a file in
// it is written (its own watch tells that), only when a name in it comes or goes.
constexpr unsigned kOwnName = IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB;
constexpr unsigned kFileChanges = kOwnName | IN_MODIFY;
constexpr unsigned kFolderChanges = kOwnName | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

} // namespace

Expected<ChangeWatch> ChangeWatch::make() {
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0)
        return Unexpected(Error::system(Error::Kind::Open, "inotify", errno));
    return ChangeWatch(descriptor);
}

ChangeWatch::ChangeWatch(ChangeWatch&& other) noexcept
    : m_descriptor(other.m_descriptor), m_watches(std::move(other.m_watches)) {
    other.m_descriptor = -1;
}

ChangeWatch::~ChangeWatch() {
    if (m_descriptor >= 0)
        close(m_descriptor);
}

void ChangeWatch::watchOnly(const std::vector<std::string>& paths) {
    for (const int watch : m_watches)
        inotify_rm_watch(m_descriptor, watch);
    m_watches.clear();
    for (const std::string& path : paths) {
        int watch = inotify_add_watch(m_descriptor, path.c_str(), kFolderChanges | IN_ONLYDIR);
        if (watch < 0 && errno == ENOTDIR)
            watch = inotify_add_watch(m_descriptor, path.c_str(), kFileChanges);
        if (watch >= 0)
            m_watches.push_back(watch);
    }
}

bool ChangeWatch::takeNews() {
    alignas(inotify_event) char events[4096];
    bool changed = false;
    for (;;) {
        const ssize_t read = ::read(m_descriptor, events, sizeof events);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return changed;
        // A watch taken away tells that it is gone (IN_IGNORED), which is no change.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= read;) {
            inotify_event event;
            std::memcpy(&event, events + at, sizeof event);
            changed = changed || (event.mask & IN_IGNORED) == 0;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

} // namespace quenmoor
