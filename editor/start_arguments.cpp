#include "editor/start_arguments.h"

namespace quenmoor {

StartRequest parseStartArguments(std::span<const std::string_view> arguments) {
    StartRequest request;
    bool optionsEnded = false;
    for (const std::string_view arg : arguments) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.starts_with('-') && arg.size() > 1) {
            request.usageError = "unknown option '" + std::string(arg) + "'";
            return request;
        } else if (request.file) {
            request.usageError = "only one FILE can be opened";
            return request;
        } else {
            request.file = std::string(arg);
        }
    }
    return request;
}

} // namespace quenmoor
