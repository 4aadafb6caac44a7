#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenmoor {

// Windows hands a program its arguments as typed: a pattern such as *.gs0 reaches it unexpanded,
// and each program expands it itself. These do so as Windows programs do.

// Whether the last part of `name` (after its folder) holds * or ?, which no file name can hold.
[[nodiscard]] bool isWildcardPattern(std::wstring_view name);

// The names of the files and folders the last part of `argument` matches in its folder, each
// with the folder part as given: * stands for any run of characters, ? for one, letters match
// in either case, and a trailing .* also matches names without a dot (*.* is every name). They
// come sorted as the folder listing shows them (case ignored), without the hidden and system
// files a listing leaves out, and never . or ... An argument that is no pattern, or one that
// matches nothing, comes back alone and unchanged: opening it then says that nothing matches.
[[nodiscard]] std::vector<std::wstring> expandWildcards(std::wstring_view argument);

} // namespace quenmoor
