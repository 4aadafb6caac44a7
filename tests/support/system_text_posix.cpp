#include "tests/support/system_text.h"

#include <cerrno>
#include <cstring>

namespace quenmoor::test {

const int kFileNotFound = ENOENT;

std::string systemText(int code) {
    return std::strerror(code);
}

} // namespace quenmoor::test
