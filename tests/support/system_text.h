#pragma once

#include <string>

#include "platform/system_text.h"

namespace quenmoor::test {

// The system's error code for a missing file (ENOENT, ERROR_FILE_NOT_FOUND).
extern const int kFileNotFound;

// The text the file layer gives for a system error code.
inline std::string systemText(int code) {
    return systemErrorText(static_cast<unsigned long>(code));
}

} // namespace quenmoor::test
