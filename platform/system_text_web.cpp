#include "platform/system_text.h"

#include <cerrno>
#include <cstring>

// WebAssembly's C library has only the standard strerror_r, which returns a status; the page
// has one thread, so strerror itself is safe there.

namespace quenmoor {

std::string systemErrorText(unsigned long code) {
    return std::strerror(static_cast<int>(code));
}

bool isNoSuchFile(unsigned long code) {
    return code == ENOENT || code == ENOTDIR;
}

} // namespace quenmoor
