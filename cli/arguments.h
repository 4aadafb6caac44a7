#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/save_state_fields.h"

namespace quenmoor::cli {

enum class Command { Show, Set };

// What one run of quenmoor-cli is asked to do.
struct Arguments {
    Command command = Command::Show;
    PerField<std::optional<std::string>> values; // set: the texts given for each field
    std::vector<std::string> files;
    bool force = false; // set: write files that do not look like save states too
};

struct Request {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    Arguments arguments;
};

// Reads the arguments after the program's name, the way GNU tools do: options anywhere after
// the command, long options also as --name=value and by any unambiguous prefix, "--" ending the
// options. A failure is a usage error: one line saying what is wrong.
[[nodiscard]] std::expected<Request, std::string>
parseArguments(std::span<const std::string_view> arguments);

} // namespace quenmoor::cli
