// quenmoor-cli: shows and sets the stars left and lives of save states from a terminal or script.

#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "platform/process_setup.h"

int main(int argc, char** argv) {
    quenmoor::prepareProcess();
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    quenmoor::cli::Output output(stdout, stderr);
    return quenmoor::cli::run(arguments, output);
}
