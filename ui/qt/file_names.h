#pragma once

#include <QString>
#include <string>

#include "platform/expected.h"

class QMimeData;

namespace quenmoor {

// A file name is a string of bytes, and Qt's text for it is not always those bytes: a name that
// is not valid UTF-8 reaches a dialog or a drop with U+FFFD in place of the bytes that are not.
// These give back the exact bytes, so the file opened is the file the user chose and never a
// lookalike; where that cannot be done, an error says so.

// The exact bytes of a local path as the file dialog reports it. Where the text holds U+FFFD,
// each such part of the path is looked up among the names in its folder: the one name that
// reads the same is taken; none, or more than one, is an error.
[[nodiscard]] Expected<std::string> exactLocalPath(const QString& path);

// The first local file of a drop, exact: read from the raw list of addresses, whose
// percent-encoding carries any byte, else from Qt's reading of it as above. An empty result
// means the drop holds no local file.
[[nodiscard]] Expected<std::string> droppedFile(const QMimeData& data);

} // namespace quenmoor
