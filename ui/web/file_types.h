#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenmoor::web {

// An open dialog's filter ("Gens Save States|*.gs*") as a browser takes it: the description,
// and extensions in place of the pattern, which no browser takes. The pattern's one-character
// tail stands for the ten digits the emulator numbers its slots with (.gs0 to .gs9).
struct FileTypes {
    std::string description;
    std::vector<std::string> extensions;
};

[[nodiscard]] inline FileTypes fileTypesOf(std::string_view filter) {
    FileTypes types;
    const std::size_t bar = filter.find('|');
    types.description = std::string(filter.substr(0, bar));
    std::string_view pattern = bar == std::string_view::npos ? "" : filter.substr(bar + 1);
    if (pattern.starts_with("*"))
        pattern.remove_prefix(1);
    if (pattern.ends_with("*")) {
        pattern.remove_suffix(1);
        for (char digit = '0'; digit <= '9'; ++digit)
            types.extensions.push_back(std::string(pattern) + digit);
    } else if (!pattern.empty()) {
        types.extensions.emplace_back(pattern);
    }
    return types;
}

// The same as JSON: {"description": "...", "accept": [".gs0", ...]}.
[[nodiscard]] inline std::string fileTypesJson(std::string_view filter) {
    const FileTypes types = fileTypesOf(filter);
    std::string out = "{\"description\": \"" + types.description + "\", \"accept\": [";
    for (std::size_t i = 0; i < types.extensions.size(); ++i)
        out += std::string(i ? ", " : "") + "\"" + types.extensions[i] + "\"";
    return out + "]}";
}

} // namespace quenmoor::web
