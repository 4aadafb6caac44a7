/*
 * Converts a system UTF-16 file name to UTF-8, or returns an open error naming the file when no
 * exact conversion exists.
 */
#include "ui/win32/window_text.h"

#include <utility>

#include "platform/wide_text.h"

namespace quenmoor {

Expected<std::string> exactFileName(std::wstring_view utf16) {
    auto exact = toUtf8Exact(utf16);
    // On failure the error still names the file, through toUtf8Keeping, for the message.
    if (!exact)
        return Unexpected(
            Error::forFile(Error::Kind::Open, toUtf8Keeping(utf16),
                           "its name holds a character that is not valid Unicode; rename it"));
    return std::move(*exact);
}

} // namespace quenmoor
