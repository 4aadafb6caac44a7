#pragma once

// std::expected where the standard library offers it (g++ 12 in C++23 mode); clang 14 does not
// enable libstdc++'s <expected>, so builds with it (the fuzzers) use tl::expected, which has the
// same interface for everything used here.
#include <version>

#include "platform/error.h"

#if defined(__cpp_lib_expected)
#include <expected>
namespace quenmoor {
template <class T> using Expected = std::expected<T, Error>;
using Unexpected = std::unexpected<Error>;
} // namespace quenmoor
#else
#include <tl/expected.hpp>
namespace quenmoor {
template <class T> using Expected = tl::expected<T, Error>;
using Unexpected = tl::unexpected<Error>;
} // namespace quenmoor
#endif
