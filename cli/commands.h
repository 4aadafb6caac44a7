#pragma once

#include "cli/arguments.h"
#include "cli/output.h"

namespace quenmoor::cli {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

inline constexpr const char* kProgram = "quenmoor-cli";

// Runs quenmoor-cli with the arguments after its name; gives the exit status.
[[nodiscard]] int run(std::span<const std::string_view> arguments, Output& output);

} // namespace quenmoor::cli
