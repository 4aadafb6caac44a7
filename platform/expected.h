#pragma once

// std::expected where the standard library offers it (g++ 12 in C++23 mode); clang 14 does not
// enable libstdc++'s <expected>, so builds with it (the fuzzers) use tl::expected, which has the
// same interface for everything used here. ExpectedOf is for the few results whose error is not
// an Error (the command line's usage errors are one line of text); everything else uses Expected.
#include <version>

#include "platform/error.h"

#if defined(__cpp_lib_expected)
#include <expected>
namespace quenmoor {
template <class T, class E> using ExpectedOf = std::expected<T, E>;
template <class E> using UnexpectedOf = std::unexpected<E>;
} // namespace quenmoor
#else
#include <tl/expected.hpp>
namespace quenmoor {
template <class T, class E> using ExpectedOf = tl::expected<T, E>;
template <class E> using UnexpectedOf = tl::unexpected<E>;
} // namespace quenmoor
#endif

namespace quenmoor {
template <class T> using Expected = ExpectedOf<T, Error>;
using Unexpected = UnexpectedOf<Error>;
} // namespace quenmoor
