#include "platform/system_text.h"

#include <cerrno>
#include <cstring>

namespace quenmoor {

std::string systemErrorText(unsigned long code) {
    // strerror_r, not strerror: several files may be saved at once.
    char buffer[256];
    return strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

bool isNoSuchFile(unsigned long code) {
    return code == ENOENT || code == ENOTDIR;
}

} // namespace quenmoor
