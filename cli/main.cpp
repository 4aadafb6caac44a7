// quenmoor-cli: shows and sets the stars left and lives of save states from a terminal or script.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/save_state.h"
#include "version.h"

namespace {

using namespace quenmoor;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr std::string_view kProgram = "quenmoor-cli";

void printUsage(std::FILE* to) {
    std::fputs(
        "Usage: quenmoor-cli show FILE...\n"
        "       quenmoor-cli set [--stars-left N] [--lives N] FILE...\n"
        "       quenmoor-cli --help | --version\n"
        "\n"
        "Shows or changes the stars left and the lives in save states of the Gens\n"
        "emulator that hold a game of Fantastic Dizzy. Only those two bytes of a file\n"
        "are ever written; a file's other bytes stay as they are.\n"
        "\n"
        "  show             print \"Stars Left: N\" and \"Lives: N\" for each FILE\n"
        "  set              write the given values into each FILE, then print them\n"
        "  --stars-left N   the stars left to collect, a number from 0 to 255\n"
        "  --lives N        the lives, a number from 0 to 255\n"
        "  --               end of options: every later argument is a FILE\n"
        "\n"
        "A number may have a fraction; it is rounded to the nearest whole number, an\n"
        "exact half to the even one. Each file is changed completely or not at all.\n"
        "With several files, each output line starts with the file's name.\n"
        "\n"
        "Exit status: 0 if all went well, 1 if a file or value failed, 2 for a usage error.\n",
        to);
}

int usageError(const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram.data(),
                 what.c_str(), kProgram.data());
    return kUsage;
}

void reportError(const Error& error) {
    std::fprintf(stderr, "%s: %s\n", kProgram.data(), error.message().c_str());
}

void printValues(const std::string& file, bool prefixed, const FieldValues& values) {
    const std::string prefix = prefixed ? file + ": " : std::string{};
    const FieldTexts texts = toTexts(values);
    std::printf("%sStars Left: %s\n%sLives: %s\n", prefix.c_str(), texts.starsLeft.c_str(),
                prefix.c_str(), texts.lives.c_str());
}

struct Arguments {
    std::optional<std::string> starsLeft;
    std::optional<std::string> lives;
    std::vector<std::string> files;
};

int run(int argc, char** argv) {
    if (argc < 2)
        return usageError("no command given");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        printUsage(stdout);
        return kOk;
    }
    if (command == "--version") {
        std::printf("%s %s\n", kProgram.data(), QUENMOOR_VERSION_TEXT);
        return kOk;
    }
    const bool isSet = command == "set";
    if (!isSet && command != "show") {
        if (!command.empty() && command.front() == '-')
            return usageError("unknown option '" + std::string(command) + "'");
        return usageError("unknown command '" + std::string(command) + "'");
    }

    Arguments args;
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
            args.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return kOk;
        }
        std::optional<std::string>* target = nullptr;
        std::string_view name = arg.substr(0, arg.find('='));
        if (isSet && name == "--stars-left")
            target = &args.starsLeft;
        if (isSet && name == "--lives")
            target = &args.lives;
        if (!target)
            return usageError("unknown option '" + std::string(name) + "'");
        if (target->has_value())
            return usageError(std::string(name) + " given twice");
        if (name.size() < arg.size()) {
            *target = std::string(arg.substr(name.size() + 1));
        } else if (i + 1 < argc) {
            *target = std::string(argv[++i]);
        } else {
            return usageError(std::string(name) + " needs a value");
        }
    }
    if (isSet && !args.starsLeft && !args.lives)
        return usageError("set needs --stars-left or --lives");
    if (args.files.empty())
        return usageError("no FILE given");

    // A bad value is reported once, before any file is touched.
    const auto update = ParseFieldTexts(args.starsLeft, args.lives);
    if (!update) {
        reportError(update.error());
        return kFailed;
    }

    const bool prefixed = args.files.size() > 1;
    int status = kOk;
    for (const std::string& file : args.files) {
        auto values = isSet ? SaveState(file, *update) : LoadState(file);
        if (!values) {
            reportError(values.error());
            status = kFailed;
            continue;
        }
        printValues(file, prefixed, *values);
    }
    if (std::fflush(stdout) != 0) {
        std::perror(kProgram.data());
        return kFailed;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
