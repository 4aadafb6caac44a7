#include "tests/support/system_text.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace quenmoor::test {

const int kFileNotFound = ERROR_FILE_NOT_FOUND;

std::string systemText(int code) {
    return systemErrorText(static_cast<unsigned long>(code));
}

} // namespace quenmoor::test
