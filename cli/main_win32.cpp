// quenmoor-cli: shows and sets the stars left and lives of save states from a terminal or script.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "platform/process_setup.h"
#include "platform/wide_text.h"
#include "platform/wildcards.h"

// Windows hands a program its arguments as UTF-16; only the wide entry point gets every name
// intact (the narrow one sees them in the ANSI code page, which lacks most letters). A name
// holding a surrogate alone, which no UTF-8 can carry, keeps it in a form every use of the name
// refuses with a message, rather than becoming U+FFFD and naming another file.
int wmain(int argc, wchar_t** argv) {
    quenmoor::prepareProcess();
    quenmoor::markRunning();
    // Ctrl+C in the middle of a batch stops it between files, with every file done reported.
    quenmoor::noteInterruptions();
    // Patterns reach a Windows program as typed (quoted or not): it expands them itself.
    std::vector<std::string> utf8;
    for (int i = 1; i < argc; ++i)
        for (const std::wstring& argument : quenmoor::expandWildcards(argv[i]))
            utf8.push_back(quenmoor::toUtf8Keeping(argument));
    const std::vector<std::string_view> arguments(utf8.begin(), utf8.end());
    quenmoor::cli::Output output(stdout, stderr);
    const int status = quenmoor::cli::run(arguments, output);
    quenmoor::endIfInterrupted();
    return status;
}
