#include "platform/folder.h"

#include <cerrno>
#include <dirent.h>
#include <memory>

#include "platform/system_text.h"

namespace quenmoor {
namespace {

Error folderError(Error::Kind kind, const std::string& path, int errorNumber) {
    return Error{kind, path, systemErrorText(static_cast<unsigned long>(errorNumber)),
                 errorNumber};
}

} // namespace

Expected<std::vector<std::string>> namesInFolder(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(path.c_str()), closedir);
    if (!folder)
        return Unexpected(folderError(Error::Kind::Open, path, errno));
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
        return Unexpected(folderError(Error::Kind::Read, path, errno));
    return names;
}

} // namespace quenmoor
