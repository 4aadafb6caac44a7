#include "cli/output.h"

#include <cerrno>
#include <cstring>

namespace quenmoor::cli {

void Output::out(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), m_out) != text.size() && m_outError == 0)
        m_outError = errno ? errno : EIO;
}

void Output::error(std::string_view line) {
    // Standard output is buffered when it goes to a file or pipe, standard error is not.
    if (std::fflush(m_out) != 0 && m_outError == 0)
        m_outError = errno ? errno : EIO;
    std::fwrite(line.data(), 1, line.size(), m_err);
    std::fputc('\n', m_err);
}

std::string Output::finish() {
    errno = 0;
    if (std::fflush(m_out) != 0 && m_outError == 0)
        m_outError = errno ? errno : EIO;
    if (m_outError == 0 && std::ferror(m_out))
        m_outError = EIO;
    return m_outError ? std::strerror(m_outError) : std::string{};
}

} // namespace quenmoor::cli
