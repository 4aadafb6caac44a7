#include "tests/support/system_text.h"

#include <cerrno>

namespace quenmoor::test {

const int kFileNotFound = ENOENT;

} // namespace quenmoor::test
