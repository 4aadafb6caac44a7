#pragma once

#include "platform/error.h"

namespace quenmoor {

// The kinds of failure the core decides itself, beside those of the file layer: a typed value it
// refuses, and a file it refuses to save because it does not look like a save state.
struct Refusal {
    static const Error::Kind NotSaveState; // the file does not look like a save state
    static const Error::Kind TypeMismatch; // a text is not a number
    static const Error::Kind Overflow;     // a number lies outside 0 to 255 after rounding
};

} // namespace quenmoor
