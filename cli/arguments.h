#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/save_state_fields.h"
#include "platform/expected.h"

namespace quenmoor::cli {

enum class Command { Show, Set };

// Whether output lines start with the file's name.
enum class FileNames {
    Auto,   // when more than one FILE is given
    Always, // -H, --with-filename
    Never,  // -h, --no-filename
};

// What set prints for a file it has saved.
enum class SetReport {
    Values,  // both values, as show prints them
    Changes, // --verbose: each value that changed, "Lives: 3 -> 9"
    Nothing, // --quiet
};

inline constexpr unsigned kDefaultJobs = 16;
inline constexpr unsigned kMostJobs = 256;

// What one run of quenmoor-cli is asked to do.
struct Arguments {
    Command command = Command::Show;
    PerField<std::optional<std::string>> values; // set: the texts given for each field
    std::vector<std::string> files;
    bool force = false; // set: write files that do not look like save states too
    FileNames fileNames = FileNames::Auto;
    bool tsv = false; // show: NAME<TAB>STARS<TAB>LIVES
    SetReport report = SetReport::Values;
    std::optional<std::string> backupSuffix; // set: copy each file to FILE+SUFFIX first
    unsigned jobs = kDefaultJobs;            // files worked on at once
    friend bool operator==(const Arguments&, const Arguments&) = default;
};

struct Request {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    Arguments arguments;
    friend bool operator==(const Request&, const Request&) = default;
};

// Reads the arguments after the program's name, the way GNU tools do: options anywhere after
// the command, long options also as --name=value and by any unambiguous beginning, short ones
// bundled (-Hv, -j4), "--" ending the options. A failure is a usage error: one line saying
// what is wrong.
[[nodiscard]] ExpectedOf<Request, std::string>
parseArguments(std::span<const std::string_view> arguments);

} // namespace quenmoor::cli
