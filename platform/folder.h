#pragma once

#include <string>
#include <vector>

#include "platform/expected.h"

namespace quenmoor {

// The names in a folder exactly as the system spells them, "." and ".." left out.
[[nodiscard]] Expected<std::vector<std::string>> namesInFolder(const std::string& path);

// The folder that holds what `path` names, by its bytes alone: "/a" for "/a/b" and "/" for "/"
// or "/b"; a relative path is taken from the current folder.
[[nodiscard]] std::string folderOf(const std::string& path);

} // namespace quenmoor
