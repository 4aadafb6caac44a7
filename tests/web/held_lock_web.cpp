// The page's file layer keeps no locks, so no test here can hold one; the tests that would are
// left out of the WebAssembly build (CMakeLists.txt), and this only completes the helpers they
// share with the others.
#include <gtest/gtest.h>

#include "tests/support/held_lock.h"

namespace quenmoor::test {

HeldLock::HeldLock(const std::string&, bool) {
    ADD_FAILURE() << "the web page's file layer keeps no locks";
}

void HeldLock::release() {}

} // namespace quenmoor::test
