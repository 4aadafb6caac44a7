#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quenmoor::cli {

// Standard output and standard error, written so that what reaches a shared file or terminal
// keeps the order of the work, and so that a failure to write is noticed.
class Output {
  public:
    Output(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

    void out(std::string_view text);

    // One message line on standard error, after everything written to standard output so far.
    void error(std::string_view line);

    // Flushes standard output; the system's reason when anything written there was lost.
    [[nodiscard]] std::string finish();

  private:
    std::FILE* m_out;
    std::FILE* m_err;
    int m_outError = 0; // errno of the first failed write to standard output
};

} // namespace quenmoor::cli
