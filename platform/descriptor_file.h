#pragma once

// What the POSIX and the web file layers share (byte_file_posix.cpp, byte_file_web.cpp): both
// keep a descriptor and make the POSIX calls on it, the first through the seam of posix_calls.h
// with interrupted calls retried, the second straight. For the file layer only.

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/byte_file.h"
#include "platform/byte_file_steps.h"

namespace quenmoor::descriptor {

inline ByteFile::Identity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The length `fstat` found, or the failure it returned (`result`) as an error of `path`.
inline Expected<std::uint64_t> lengthOf(int result, const struct stat& info,
                                        const std::string& path) {
    if (result != 0)
        return Unexpected(Error::system(Error::Kind::Stat, path, errno));
    return static_cast<std::uint64_t>(info.st_size);
}

// What one pread or pwrite returned, as the file layer's steps take it: the bytes it moved, or
// the errno of its failure.
inline ExpectedOf<std::size_t, steps::Code> moved(ssize_t n) {
    if (n < 0)
        return UnexpectedOf<steps::Code>(errno);
    return static_cast<std::size_t>(n);
}

} // namespace quenmoor::descriptor
