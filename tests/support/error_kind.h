#pragma once

// GoogleTest shows an error's kind by its name where a comparison of kinds fails.
#include <ostream>

#include "platform/error.h"

namespace quenmoor {

inline void PrintTo(const Error::Kind& kind, std::ostream* out) {
    *out << kind.name();
}

} // namespace quenmoor
