#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace quenmoor {

// A byte's display form: decimal digits, no sign, blank or leading zero ("0" to "255").
[[nodiscard]] std::string byteToText(std::uint8_t value);

// A typed text as a byte. Accepted: blanks (spaces, tabs) around an optional sign and decimal
// digits with at most one '.', at least one digit in all. The point is '.' in every locale.
// A fraction rounds to the nearest whole number, an exact half to the even neighbour; the
// decision is made on the digits as written, never through binary floating point.
// Fails with Refusal::TypeMismatch (detail: the text as given) or Refusal::Overflow (detail:
// the text without its blanks); the error's subject is left empty for the caller to name the
// field.
[[nodiscard]] Expected<std::uint8_t> textToByte(std::string_view text);

} // namespace quenmoor
