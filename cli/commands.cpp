#include "cli/commands.h"

#include <string>

#include "cli/terminal_text.h"
#include "core/save_state.h"
#include "platform/process_setup.h"
#include "version.h"

namespace quenmoor::cli {
namespace {

constexpr std::string_view kUsageText =
    "Usage: quenmoor-cli show FILE...\n"
    "       quenmoor-cli set [--stars-left N] [--lives N] [--force] FILE...\n"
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
    "  -f, --force      set: also write a file that does not look like a save state\n"
    "  --               end of options: every later argument is a FILE\n"
    "\n"
    "A number may have a fraction; it is rounded to the nearest whole number, an\n"
    "exact half to the even one. Each file is changed completely or not at all.\n"
    "With several files, each output line starts with the file's name.\n"
    "\n"
    "A save state starts with \"GST\" and holds both values. set refuses any other\n"
    "file unless --force is given; show prints its values with a warning.\n"
    "A file being saved is locked: another save of it waits (for 10 seconds at most).\n"
    "\n"
    "Exit status: 0 if all went well, 1 if a file or value failed, 2 for a usage error.\n";

std::string program() {
    return kProgram;
}

void reportError(Output& output, const Error& error, std::string_view hint = {}) {
    output.error(program() + ": " + error.message(quotedName) + std::string(hint));
}

void printValues(Output& output, const std::string& file, bool prefixed,
                 const FieldValues& values) {
    const std::string prefix = prefixed ? escapedName(file) + ": " : std::string{};
    const FieldTexts texts = toTexts(values);
    for (std::size_t i = 0; i < kFields.size(); ++i)
        output.out(prefix + std::string(kFields[i].label) + ": " + texts[i] + "\n");
}

int work(const Arguments& args, Output& output) {
    // A bad value is reported once, before any file is touched.
    PerField<std::optional<std::string_view>> texts;
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (args.values[i])
            texts[i] = *args.values[i];
    const auto update = ParseFieldTexts(texts);
    if (!update) {
        reportError(output, update.error());
        return kFailed;
    }

    const bool isSet = args.command == Command::Set;
    // A closed pipe on standard output must not end a run half way through its files: the
    // write fails instead, and the run carries on and says so at the end.
    if (isSet)
        keepRunningWhenOutputCloses();
    const bool prefixed = args.files.size() > 1;
    SaveOptions options;
    options.onlySaveStates = !args.force;
    int status = kOk;
    bool anySaved = false;
    for (const std::string& file : args.files) {
        if (isSet) {
            auto saved = SaveState(file, *update, options);
            if (!saved) {
                const bool notSaveState = saved.error().kind == Error::Kind::NotSaveState;
                reportError(output, saved.error(),
                            notSaveState ? "; --force writes it all the same" : "");
                status = kFailed;
                continue;
            }
            anySaved = true;
            printValues(output, file, prefixed, saved->after);
        } else {
            auto loaded = LoadState(file);
            if (!loaded) {
                reportError(output, loaded.error());
                status = kFailed;
                continue;
            }
            printValues(output, file, prefixed, loaded->values);
            if (!loaded->notASaveState.empty())
                output.error(program() + ": warning: " + quotedName(file) +
                             " is not a save state: " + loaded->notASaveState);
        }
    }
    if (const std::string lost = output.finish(); !lost.empty()) {
        output.error(program() + ": cannot write to standard output: " + lost +
                     (anySaved ? " (the files reported as saved were saved)" : ""));
        return kFailed;
    }
    return status;
}

// Help and version: written out, and a failure to write them is a failure of the run.
int answer(Output& output, std::string_view text) {
    output.out(text);
    if (const std::string lost = output.finish(); !lost.empty()) {
        output.error(program() + ": cannot write to standard output: " + lost);
        return kFailed;
    }
    return kOk;
}

} // namespace

int run(std::span<const std::string_view> arguments, Output& output) {
    auto request = parseArguments(arguments);
    if (!request) {
        output.error(program() + ": " + request.error());
        output.error("Try '" + program() + " --help' for more information.");
        return kUsage;
    }
    switch (request->action) {
    case Request::Action::Help:
        return answer(output, kUsageText);
    case Request::Action::Version:
        return answer(output, program() + " " + QUENMOOR_VERSION_TEXT + "\n");
    case Request::Action::Run:
        break;
    }
    return work(request->arguments, output);
}

} // namespace quenmoor::cli
