// quenmoor: the editor window.

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/main_form.h"
#include "ui/qt_prompts.h"
#include "ui/start_up.h"
#include "version.h"

namespace {

void printUsage() {
    std::fputs("Usage: quenmoor [FILE]\n"
               "       quenmoor --help | --version\n"
               "\n"
               "Opens the editor for the stars left and lives of a Fantastic Dizzy save state\n"
               "of the Gens emulator, with FILE loaded when one is given.\n"
               "For terminals and scripts, see quenmoor-cli --help.\n",
               stdout);
}

// Writes a bad argument to stderr and returns 2, the exit status main gives back for it, as
// against the 0 of --help and --version.
int usageError(const std::string& what) {
    std::fprintf(stderr, "quenmoor: %s\nTry 'quenmoor --help' for more information.\n",
                 what.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        // The scan stops at "--", so an argument after it that reads --help, -h or --version is
        // not answered here.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", QUENMOOR_APP_NAME, QUENMOOR_VERSION_TEXT);
            return 0;
        }
    }

    QApplication app(argc, argv); // takes out Qt's own options (-platform, -style, ...)
    // Parsed from the list Qt leaves once its own options are taken out; a usage error ends the
    // program with status 2 before any name, icon or window is set up.
    const quenmoor::StartRequest request = quenmoor::parseStartArguments(QApplication::arguments());
    if (!request.usageError.empty())
        return usageError(request.usageError);

    QApplication::setApplicationName(QStringLiteral(QUENMOOR_APP_NAME));
    QApplication::setApplicationVersion(QStringLiteral(QUENMOOR_VERSION_TEXT));
    QApplication::setOrganizationName(QStringLiteral(QUENMOOR_ORGANIZATION));
    QApplication::setDesktopFileName(QStringLiteral("org.quenmoor.Quenmoor"));
    QIcon icon;
    // One icon holds all three sizes, each read from the resources, for the system to pick from.
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/quenmoor-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    quenmoor::QtOpenFileDialog dialog;
    quenmoor::QtMessageBox messages;
    quenmoor::QtProgramEnd programEnd;
    // The form is declared after the prompts it refers to, so it is destroyed before them; the
    // prompts get it as their parent only once it exists.
    quenmoor::MainForm form(dialog, messages, programEnd);
    dialog.setParentWindow(&form);
    messages.setParentWindow(&form);
    form.show();

    if (request.file)
        quenmoor::openAtStart(form, *request.file);
    // The event loop's result becomes the program's exit status.
    return QApplication::exec();
}
