// quenmoor-cli: shows and sets the stars left and lives of save states from a terminal or script.

#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "platform/process_setup.h"

int main(int argc, char** argv) {
    quenmoor::prepareProcess();
    // Ctrl+C in the middle of a batch stops it between files, with every file done reported.
    quenmoor::noteInterruptions();
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    quenmoor::cli::Output output(stdout, stderr);
    const int status = quenmoor::cli::run(arguments, output);
    quenmoor::endIfInterrupted();
    return status;
}
