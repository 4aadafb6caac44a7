#include "platform/system_text.h"

#include <cstring>

namespace quenmoor {

std::string systemErrorText(unsigned long code) {
    // strerror_r, not strerror: several files may be saved at once.
    char buffer[256];
    return strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

} // namespace quenmoor
