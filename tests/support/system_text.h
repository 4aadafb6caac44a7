#pragma once

#include <string>

namespace quenmoor::test {

// The system's error code for a missing file (ENOENT, ERROR_FILE_NOT_FOUND).
extern const int kFileNotFound;

// The text the file layer gives for a system error code: strerror's, or FormatMessage's.
std::string systemText(int code);

} // namespace quenmoor::test
