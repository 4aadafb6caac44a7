#include "tests/support/system_text.h"

#include <windows.h>

namespace quenmoor::test {

const int kFileNotFound = ERROR_FILE_NOT_FOUND;

} // namespace quenmoor::test
