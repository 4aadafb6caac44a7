#pragma once

#include <string>
#include <vector>

#include "platform/expected.h"

namespace quenmoor {

// The names in a folder exactly as the system spells them, "." and ".." left out.
[[nodiscard]] Expected<std::vector<std::string>> namesInFolder(const std::string& path);

} // namespace quenmoor
