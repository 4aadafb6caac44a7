#include "cli/output.h"

#include <cerrno>
#include <cstring>

#include "platform/console.h"

namespace quenmoor::cli {

void Output::out(std::string_view text) {
    switch (writeToConsole(m_out, text)) {
    case ConsoleWrite::Written:
        return;
    case ConsoleWrite::Failed:
        if (m_outError == 0)
            m_outError = EIO;
        return;
    case ConsoleWrite::NotAConsole:
        break;
    }
    if (std::fwrite(text.data(), 1, text.size(), m_out) != text.size() && m_outError == 0)
        m_outError = errno ? errno : EIO;
}

void Output::error(std::string_view line) {
    // Standard output is buffered when it goes to a file or pipe, standard error is not.
    if (std::fflush(m_out) != 0 && m_outError == 0)
        m_outError = errno ? errno : EIO;
    const std::string text = std::string(line) + '\n';
    if (writeToConsole(m_err, text) != ConsoleWrite::NotAConsole)
        return; // a message that cannot be shown has nowhere else to go
    std::fwrite(text.data(), 1, text.size(), m_err);
    std::fflush(m_err); // not every C library leaves standard error unbuffered (wine's does not)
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
