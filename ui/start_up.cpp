/*
 * Reads the command line into a request for at most one file, stopping at the first usage error,
 * and opens that file only once the window's event loop runs.
 */
#include "ui/start_up.h"

#include <QFile>
#include <QTimer>

#include "ui/main_form.h"

namespace quenmoor {

StartRequest parseStartArguments(const QStringList& arguments) {
    StartRequest request;
    bool optionsEnded = false;
    // mid(1) drops the program's name, and a lone "-" counts as a file name rather than an option.
    for (const QString& arg : arguments.mid(1)) {
        if (!optionsEnded && arg == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            request.usageError = "unknown option '" + arg.toStdString() + "'";
            return request;
        } else if (request.file) {
            request.usageError = "only one FILE can be opened";
            return request;
        } else {
            request.file = QFile::encodeName(arg).toStdString();
        }
    }
    return request;
}

void openAtStart(MainForm& form, const std::string& file) {
    // The file is captured by copy, since the caller's string may be gone when the timer fires.
    QTimer::singleShot(0, &form, [&form, file] { form.openFile(file); });
}

} // namespace quenmoor
