#pragma once

#include <cstddef>
#include <string_view>

namespace quenmoor {

// The length of the UTF-8 character that starts `text`, or 0 when it does not start with a
// well-formed one (a stray continuation byte, a cut sequence, an overlong or surrogate form).
[[nodiscard]] std::size_t utf8CharacterLength(std::string_view text);

// True for one whole well-formed UTF-8 character that can be shown as it is: not a control
// character (C0, DEL, C1), nor one that is invisible yet changes how text reads (a bidirectional
// control, a zero-width or other format character, the line or paragraph separator).
[[nodiscard]] bool isPrintableCharacter(std::string_view character);

} // namespace quenmoor
