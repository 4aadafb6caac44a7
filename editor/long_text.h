#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenmoor {

// The longest run of characters a box or tooltip shows on one line; a longer one (a long file
// name, which holds no blank to break at) would make the box wider than the screen.
inline constexpr std::size_t kLongestLine = 64;

// `text` with a line break put into every run of more than `longest` characters that holds no
// blank or line break: after the last path separator ('/' or '\') that leaves at least half a
// line, else after `longest` characters. Characters are never split, and nothing else changes.
[[nodiscard]] std::string withLongRunsBroken(std::string_view text,
                                             std::size_t longest = kLongestLine);

} // namespace quenmoor
