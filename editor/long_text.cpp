#include "editor/long_text.h"

#include <vector>

#include "platform/utf8.h"

namespace quenmoor {

std::string withLongRunsBroken(std::string_view text, std::size_t longest) {
    std::string out;
    out.reserve(text.size() + text.size() / longest + 1);
    // The run since the last blank or line break, as its characters' bytes.
    std::vector<std::string_view> run;
    const auto flush = [&out, &run] {
        for (std::string_view c : run)
            out.append(c);
        run.clear();
    };
    while (!text.empty()) {
        const std::size_t n = utf8CharacterLength(text);
        const std::string_view c = text.substr(0, n ? n : 1); // a byte that is no character: alone
        text.remove_prefix(c.size());
        if (c == " " || c == "\t" || c == "\n" || c == "\r") {
            flush();
            out.append(c);
            continue;
        }
        run.push_back(c);
        if (run.size() <= longest)
            continue;
        // The run has grown past a line: it is broken after its last separator that leaves at
        // least half a line before the break, or else before this character.
        std::size_t breakAt = run.size() - 1;
        for (std::size_t i = run.size() - 1; i-- > longest / 2;) {
            if (run[i] == "/" || run[i] == "\\") {
                breakAt = i + 1;
                break;
            }
        }
        for (std::size_t i = 0; i < breakAt; ++i)
            out.append(run[i]);
        out += '\n';
        run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(breakAt));
    }
    flush();
    return out;
}

} // namespace quenmoor
