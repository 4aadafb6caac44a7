#pragma once

#include <string>

namespace quenmoor {

// The system's own one-line text for an error code: strerror's for an errno on POSIX,
// FormatMessage's for a GetLastError code on Windows. Safe to call from several threads.
[[nodiscard]] std::string systemErrorText(unsigned long code);

// Whether an error code says that no file has the name (it was removed or renamed away).
[[nodiscard]] bool isNoSuchFile(unsigned long code);

} // namespace quenmoor
