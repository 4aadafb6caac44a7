/*
 * Turns Qt's text for a local file name back into the name's exact bytes. exactLocalPath encodes a
 * path with no U+FFFD directly; otherwise it walks the parts from the root, and each part holding
 * U+FFFD is matched against the real names in its folder. droppedFile reads the raw uri-list first
 * and undoes its percent-encoding byte for byte. It falls back to Qt's URLs through
 * exactLocalPath.
 */
#include "ui/qt/file_names.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "platform/folder.h"

namespace quenmoor {
namespace {

constexpr QChar kReplacement = QChar::ReplacementCharacter;

Error notExact(const QString& path, const char* why) {
    return Error::forFile(Error::Kind::Open, path.toStdString(), why);
}

// One address of a text/uri-list: the path of a local file (host empty or "localhost"), with
// its percent-encoding undone byte for byte; empty for anything else.
std::string localPathOf(QByteArray uri) {
    uri = uri.trimmed();
    if (!uri.startsWith("file://"))
        return {};
    uri = uri.mid(7);
    if (uri.startsWith("localhost/"))
        uri = uri.mid(9);
    if (!uri.startsWith('/'))
        return {};
    return QByteArray::fromPercentEncoding(uri).toStdString();
}

} // namespace

Expected<std::string> exactLocalPath(const QString& path) {
    if (!path.contains(kReplacement))
        return QFile::encodeName(path).toStdString();
    // Only a full path can be walked part by part from the root folder.
    if (!path.startsWith(QLatin1Char('/')))
        return Unexpected(notExact(path, "its name is not a full path"));

    std::string exact;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // Each part is looked up in the folder built so far, which is "/" for the first part.
        const std::string folder = exact.empty() ? "/" : exact;
        exact += '/';
        if (!part.contains(kReplacement)) {
            exact += QFile::encodeName(part).toStdString();
            continue;
        }
        auto names = namesInFolder(folder);
        if (!names)
            return Unexpected(names.error());
        std::string match;
        int matches = 0;
        for (const std::string& name : *names) {
            // Decoded as the dialog decoded it, a name's invalid bytes turn into U+FFFD too, so
            // the chosen name compares equal.
            if (QFile::decodeName(QByteArray::fromStdString(name)) == part) {
                match = name;
                ++matches;
            }
        }
        if (matches == 0)
            return Unexpected(notExact(path, "no file of that name is there any more"));
        // Names that differ only in bytes that cannot be decoded read alike here.
        if (matches > 1)
            return Unexpected(notExact(
                path, "another name in its folder reads the same in this dialog, so which file "
                      "was picked cannot be told; to open either, give it on the command line "
                      "(quenmoor FILE) or drop it on the window"));
        exact += match;
    }
    return exact;
}

Expected<std::string> droppedFile(const QMimeData& data) {
    const QByteArray raw = data.data(QStringLiteral("text/uri-list"));
    for (const QByteArray& line : raw.split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        return localPathOf(line); // the first address decides, local or not
    }
    const QList<QUrl> urls = data.urls();
    // An empty string means the drop holds no local file, and the window then ignores it.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return std::string{};
    return exactLocalPath(urls.first().toLocalFile());
}

} // namespace quenmoor
