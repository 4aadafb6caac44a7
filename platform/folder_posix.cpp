/*
 * Lists a folder's entries through opendir and readdir, and finds a path's parent from its text
 * once the path is made absolute.
 */
#include "platform/folder.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace quenmoor {

Expected<std::vector<std::string>> namesInFolder(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(path.c_str()), closedir);
    if (!folder)
        return Unexpected(Error::system(Error::Kind::Open, path, errno));
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; clearing errno before each call
        // lets the check after the loop tell them apart.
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

std::string folderOf(const std::string& path) {
    std::string absolute = path;
    if (!path.starts_with('/')) {
        std::unique_ptr<char, void (*)(void*)> current(getcwd(nullptr, 0), std::free);
        // If getcwd fails, the path is taken from the root: "b" becomes "/b", whose folder is "/".
        absolute = std::string(current ? current.get() : "") + "/" + path;
    }
    // Trailing slashes go first, so "/a/b/" gives "/a", as "/a/b" does.
    while (absolute.size() > 1 && absolute.ends_with('/'))
        absolute.pop_back();
    const std::size_t slash = absolute.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return absolute.substr(0, slash);
}

} // namespace quenmoor
