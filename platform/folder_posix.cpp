#include "platform/folder.h"

#include <cerrno>
#include <dirent.h>
#include <memory>

namespace quenmoor {

Expected<std::vector<std::string>> namesInFolder(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(path.c_str()), closedir);
    if (!folder)
        return Unexpected(Error::system(Error::Kind::Open, path, errno));
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder.get());
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (errno != 0)
        return Unexpected(Error::system(Error::Kind::Read, path, errno));
    return names;
}

} // namespace quenmoor
