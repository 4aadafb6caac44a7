/*
 * Turns the arguments into one StartRequest in a single pass. Help or version before "--" ends it
 * at once; the first usage error is kept while later arguments are checked only for help or
 * version.
 */
#include "editor/start_arguments.h"

#include "platform/shown_text.h"

namespace quenmoor {

StartRequest parseStartArguments(std::span<const std::string_view> arguments, SlashQuestion slash) {
    StartRequest request;
    bool optionsEnded = false;
    for (const std::string_view arg : arguments) {
        if (!optionsEnded && (arg == "--help" || arg == "-h" ||
                              (arg == "/?" && slash == SlashQuestion::AsksForHelp)))
            return {.kind = StartRequest::Kind::Help, .file = {}, .usageError = {}};
        if (!optionsEnded && arg == "--version")
            return {.kind = StartRequest::Kind::Version, .file = {}, .usageError = {}};
        // Only the first "--" ends the options; a second one is taken as a file name.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (request.kind == StartRequest::Kind::UsageError) {
            continue; // looking on for a request for help only
        } else if (!optionsEnded && arg.starts_with('-') && arg.size() > 1) {
            request.kind = StartRequest::Kind::UsageError;
            request.usageError = "unknown option " + quotedName(arg);
        } else if (request.file) {
            request.kind = StartRequest::Kind::UsageError;
            request.usageError = "only one FILE can be opened";
        } else {
            request.file = std::string(arg);
        }
    }
    // A usage error never carries a file, even one found before the error.
    if (request.kind == StartRequest::Kind::UsageError)
        request.file.reset();
    return request;
}

} // namespace quenmoor
