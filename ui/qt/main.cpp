// quenmoor: the editor window.

#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/start_arguments.h"
#include "platform/process_setup.h"
#include "ui/qt/main_form.h"
#include "version.h"

namespace {

constexpr int kUsage = 2;
constexpr int kNoDisplay = 3;

void printUsage() {
    std::fputs("Usage: quenmoor [FILE]\n"
               "       quenmoor --help | --version\n"
               "\n"
               "Opens the editor for the stars left and lives of a Fantastic Dizzy save state\n"
               "of the Gens emulator, with FILE loaded when one is given.\n"
               "For terminals and scripts, see quenmoor-cli --help.\n"
               "\n"
               "Exit status: 0 when the window was closed, 2 for arguments that make no sense,\n"
               "3 when there is no display to show the window on (or no Qt platform plug-in\n"
               "to reach it).\n",
               stdout);
}

int usageError(const std::string& what) {
    std::fprintf(stderr, "quenmoor: %s\nTry 'quenmoor --help' for more information.\n",
                 what.c_str());
    return kUsage;
}

// While the application connects to the display: Qt's own complaints about the display are held
// back, and its fatal "no platform plugin" error, which would abort the program, becomes one
// line saying what is wrong and what works instead.
std::vector<std::pair<QtMsgType, QString>> gHeldBack;
QtMessageHandler gPreviousHandler = nullptr;

// The name between the first pair of double quotes in `text`, if any.
std::string quotedIn(const QString& text) {
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('"'), open + 1);
    return close < 0 ? std::string() : text.mid(open + 1, close - open - 1).toStdString();
}

// A platform plug-in named in QT_QPA_PLATFORM, or the one Qt picked, is missing or broken; the
// plug-ins there are listed in Qt's fatal message.
std::string whyNoPlugin(const QString& fatal, const std::string& missing,
                        const std::string& broken) {
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    std::string why = missing.empty()
                          ? "Qt's platform plug-in \"" + broken + "\" could not be loaded"
                          : "Qt has no platform plug-in \"" + missing + "\"";
    if (asked && *asked)
        why += " (QT_QPA_PLATFORM=" + std::string(asked) + ")";
    const QString kAvailable = QStringLiteral("Available platform plugins are: ");
    const qsizetype at = fatal.indexOf(kAvailable);
    if (at >= 0) {
        QString list = fatal.mid(at + kAvailable.size()).trimmed();
        if (list.endsWith(QLatin1Char('.')))
            list.chop(1);
        if (!list.isEmpty())
            why += "; the plug-ins there are: " + list.toStdString();
    }
    return why;
}

// Why Qt could not start, from what it said on the way: a platform plug-in that is not there or
// does not load, or else a display that is missing or cannot be reached.
std::string whyNoWindow(const QString& fatal) {
    bool displayFailed = false;
    std::string missingPlugin;
    std::string brokenPlugin;
    for (const auto& [type, text] : gHeldBack) {
        if (text.startsWith(QStringLiteral("could not connect to display")) ||
            text.contains(QStringLiteral("Failed to create wl_display")))
            displayFailed = true;
        else if (text.startsWith(QStringLiteral("Could not find the Qt platform plugin")))
            missingPlugin = quotedIn(text);
        else if (text.startsWith(QStringLiteral("Could not load the Qt platform plugin")))
            brokenPlugin = quotedIn(text);
    }
    if (!displayFailed && (!missingPlugin.empty() || !brokenPlugin.empty()))
        return whyNoPlugin(fatal, missingPlugin, brokenPlugin);
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return "the display cannot be reached (DISPLAY=" + std::string(x11 ? x11 : "") +
           ", WAYLAND_DISPLAY=" + std::string(wayland ? wayland : "") + ")";
}

// QApplication's own options, each between blanks: those that take a value (after '=' or as the
// next argument), and those that stand alone.
constexpr std::string_view kQtOptionsWithValue =
    " platform platformpluginpath platformtheme plugin qwindowgeometry geometry qwindowtitle title"
    " qwindowicon icon session style stylesheet display name visual ncols cmap ";
constexpr std::string_view kQtOptionsAlone = " reverse testability nograb dograb widgetcount sync ";

// How many arguments, from `arg` on, make one of QApplication's own options: none when `arg` is
// not one, 2 for an option followed by its value.
std::size_t qtOptionLength(std::string_view arg) {
    if (arg.starts_with("--"))
        arg.remove_prefix(1); // Qt takes "--style" as "-style"
    if (!arg.starts_with('-') || arg.size() <= 1)
        return 0;
    arg.remove_prefix(1);
    const std::size_t equals = arg.find('=');
    const std::string_view bare = arg.substr(0, equals);
    const auto listed = [bare](std::string_view names) {
        return !bare.empty() && bare.find(' ') == std::string_view::npos &&
               names.find(" " + std::string(bare) + " ") != std::string_view::npos;
    };
    if (bare.starts_with("qmljsdebugger") || listed(kQtOptionsAlone))
        return 1;
    if (listed(kQtOptionsWithValue))
        return equals == std::string_view::npos ? 2 : 1;
    return 0;
}

// The arguments as QApplication leaves them (its own options taken out, with their values),
// known without reaching the display: so that arguments that make no sense are said to make no
// sense whether there is a display or not.
std::vector<std::string_view> withoutQtOptions(std::span<char* const> given) {
    std::vector<std::string_view> left;
    for (std::size_t i = 0; i < given.size() && std::string_view(given[i]) != "--";) {
        const std::size_t taken = qtOptionLength(given[i]);
        if (taken == 0)
            left.emplace_back(given[i]);
        i += std::max<std::size_t>(taken, 1);
    }
    return left;
}

void whileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const std::string why = whyNoWindow(text);
        std::fprintf(stderr,
                     "quenmoor: cannot show the window: %s; quenmoor-cli shows and sets the "
                     "values without one\n",
                     why.c_str());
        std::fflush(stderr);
        std::_Exit(kNoDisplay);
    }
    const std::string_view category = context.category ? context.category : "";
    if (category.starts_with("qt.qpa")) {
        gHeldBack.emplace_back(type, text);
        return;
    }
    gPreviousHandler(type, context, text);
}

// The index of the first "--" in the arguments, or argc.
int firstDashes(int argc, char** argv) {
    int dashes = 1;
    while (dashes < argc && std::strcmp(argv[dashes], "--") != 0)
        ++dashes;
    return dashes;
}

// The answer to help, version or arguments that make no sense, given before Qt starts, so that
// it is the same without a display; none when the window is to be shown.
std::optional<int> answerWithoutAWindow(int argc, char** argv) {
    using Kind = quenmoor::StartRequest::Kind;
    const std::vector<std::string_view> given(argv + 1, argv + argc);
    const quenmoor::StartRequest asked = quenmoor::parseStartArguments(given);
    if (asked.kind == Kind::UsageError) {
        // Qt's own options make no sense to the editor, but are no error.
        const int dashes = firstDashes(argc, argv);
        std::vector<std::string_view> ours = withoutQtOptions(
            std::span<char* const>(argv + 1, static_cast<std::size_t>(dashes - 1)));
        ours.insert(ours.end(), argv + dashes, argv + argc);
        const quenmoor::StartRequest request = quenmoor::parseStartArguments(ours);
        if (request.kind == Kind::UsageError)
            return usageError(request.usageError);
    }
    if (asked.kind != Kind::Help && asked.kind != Kind::Version)
        return std::nullopt;
    if (asked.kind == Kind::Help)
        printUsage();
    else
        std::printf("%.*s\n", static_cast<int>(quenmoor::kVersionAnswer.size()),
                    quenmoor::kVersionAnswer.data());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

void describeApplication() {
    QApplication::setApplicationName(QStringLiteral(QUENMOOR_APP_NAME));
    QApplication::setApplicationVersion(QStringLiteral(QUENMOOR_VERSION_TEXT));
    QApplication::setOrganizationName(QStringLiteral(QUENMOOR_ORGANIZATION));
    QApplication::setDesktopFileName(QStringLiteral("org.quenmoor.Quenmoor"));
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/quenmoor-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

int runWindow(int argc, char** argv) {
    // Qt takes its own options (-style, -reverse, ...) out of the arguments it is given, even
    // after "--": it is given only those before it.
    const int dashes = firstDashes(argc, argv);
    std::vector<char*> qtArguments(argv, argv + dashes);
    qtArguments.push_back(nullptr);
    int qtCount = dashes;
    gPreviousHandler = qInstallMessageHandler(whileConnecting);
    QApplication app(qtCount, qtArguments.data());
    qInstallMessageHandler(gPreviousHandler);
    for (const auto& [type, text] : gHeldBack)
        qt_message_output(type, QMessageLogContext(), text);

    // The arguments as bytes, exactly as given: a name that is not valid UTF-8 must name the
    // same file, which Qt's reading of the command line as text would not. Read again once Qt
    // has taken its own options (which would be unknown here) out of them.
    std::vector<std::string_view> arguments(qtArguments.begin() + 1, qtArguments.begin() + qtCount);
    arguments.insert(arguments.end(), argv + dashes, argv + argc);
    const quenmoor::StartRequest request = quenmoor::parseStartArguments(arguments);
    if (request.kind == quenmoor::StartRequest::Kind::UsageError)
        return usageError(request.usageError);

    describeApplication();
    quenmoor::MainForm form;
    form.show();
    if (request.file)
        form.commands().openFileLater(*request.file);
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    quenmoor::prepareProcess();
    if (const std::optional<int> answered = answerWithoutAWindow(argc, argv))
        return *answered;
    return runWindow(argc, argv);
}
