#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/terminal_text.h"
#include "core/save_state.h"
#include "platform/process_setup.h"
#include "version.h"

namespace quenmoor::cli {
namespace {

// Every line fits 80 columns.
constexpr std::string_view kUsageText =
    "Usage: quenmoor-cli show [OPTION]... FILE...\n"
    "       quenmoor-cli set [--stars-left N] [--lives N] [OPTION]... FILE...\n"
    "       quenmoor-cli --help | --version\n"
    "\n"
    "Shows or changes the stars left and the lives in save states of the Gens\n"
    "emulator that hold a game of Fantastic Dizzy. Only those two bytes of a file\n"
    "are ever written; a file's other bytes stay as they are.\n"
    "\n"
    "  show               print \"Stars Left: N\" and \"Lives: N\" for each FILE\n"
    "  set                write the given values into each FILE, then print them\n"
    "\n"
    "  --stars-left N     set: the stars left to collect, a number from 0 to 255\n"
    "  --lives N          set: the lives, a number from 0 to 255\n"
    "  -f, --force        set: also write a file that does not look like a save state\n"
    "  --backup[=SUFFIX]  set: first copy each FILE to FILE+SUFFIX (default .bak);\n"
    "                       a FILE whose copy cannot be made is left untouched\n"
    "  -v, --verbose      set: print each value that changed, as 'Lives: 3 -> 9'\n"
    "  -q, --quiet        set: print nothing but errors\n"
    "  --tsv              show: one line per FILE, NAME<TAB>STARS<TAB>LIVES\n"
    "  -H, --with-filename  start each output line with the file's name\n"
    "  -h, --no-filename  never start output lines with the file's name\n"
    "  -j, --jobs N       work on N files at once (default 16; 1 to 256)\n"
    "  --                 end of options: every later argument is a FILE\n"
    "\n"
    "A number may have a fraction; it is rounded to the nearest whole number, an\n"
    "exact half to the even one. Each file is changed completely or not at all.\n"
    "Output lines start with the file's name when more than one FILE is given,\n"
    "unless -H or -h says otherwise; results come in the order of the FILEs.\n"
    "A name with control characters is shown in the shell's quoting: 'a'$'\\n''b'.\n"
    "\n"
    "A save state starts with \"GST\" and holds both values. set refuses any other\n"
    "file unless --force is given; show prints its values with a warning.\n"
    "A file being saved is locked: another save of it waits (10 seconds at most).\n"
    "\n"
    "Exit status: 0 if all went well, 1 if a file or value failed, 2 for a usage\n"
    "error.\n";

std::string program() {
    return kProgram;
}

// What the run does to each file, worked out once from the arguments.
struct Plan {
    Command command = Command::Show;
    FieldUpdate update{};
    SaveOptions options{};
    bool prefixed = false;
    bool tsv = false;
    SetReport report = SetReport::Values;
};

// What one file gave: its lines for standard output and standard error, in the order they are
// to appear.
struct FileReport {
    struct Line {
        bool error;
        std::string text;
    };
    std::vector<Line> lines;
    bool failed = false;
    bool saved = false;

    void out(std::string text) { lines.push_back({false, std::move(text)}); }
    void error(std::string text) { lines.push_back({true, program() + ": " + std::move(text)}); }
};

std::string label(std::size_t field) {
    return std::string(kFields[field].label);
}

void addValues(FileReport& report, const Plan& plan, const std::string& file,
               const FieldValues& values) {
    const FieldTexts texts = toTexts(values);
    if (plan.tsv) {
        std::string line = escapedName(file);
        for (const std::string& text : texts)
            line += "\t" + text;
        report.out(line + "\n");
        return;
    }
    const std::string prefix = plan.prefixed ? escapedName(file) + ": " : std::string{};
    for (std::size_t i = 0; i < kFields.size(); ++i)
        report.out(prefix + label(i) + ": " + texts[i] + "\n");
}

void addChanges(FileReport& report, const Plan& plan, const std::string& file,
                const SavedState& saved) {
    const std::string prefix = plan.prefixed ? escapedName(file) + ": " : std::string{};
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (saved.before[i] != saved.after[i])
            report.out(prefix + label(i) + ": " + std::to_string(saved.before[i]) + " -> " +
                       std::to_string(saved.after[i]) + "\n");
}

FileReport workOn(const Plan& plan, const std::string& file) {
    FileReport report;
    if (plan.command == Command::Show) {
        auto loaded = LoadState(file, plan.options.lockTimeout, plan.options.onWait);
        if (!loaded) {
            report.error(loaded.error().message(quotedName));
            report.failed = true;
            return report;
        }
        addValues(report, plan, file, loaded->values);
        if (!loaded->notASaveState.empty())
            report.error("warning: " + quotedName(file) +
                         " is not a save state: " + loaded->notASaveState);
        return report;
    }
    auto saved = SaveState(file, plan.update, plan.options);
    if (!saved) {
        const bool notSaveState = saved.error().kind == Error::Kind::NotSaveState;
        report.error(saved.error().message(quotedName) +
                     (notSaveState ? "; --force writes it all the same" : ""));
        report.failed = true;
        return report;
    }
    report.saved = true;
    switch (plan.report) {
    case SetReport::Values:
        addValues(report, plan, file, saved->after);
        break;
    case SetReport::Changes:
        addChanges(report, plan, file, *saved);
        break;
    case SetReport::Nothing:
        break;
    }
    for (const Error& warning : saved->warnings)
        report.error("warning: " + warning.message(quotedName));
    return report;
}

// Works on the files with up to `jobs` of them in progress at once, and hands each file's report
// to `deliver` in the order of the files, as soon as it and those before it are done. Each file
// is saved (and flushed) before its report can be delivered.
template <class Deliver>
void workOnAll(const Plan& plan, const std::vector<std::string>& files, unsigned jobs,
               Deliver deliver) {
    if (jobs <= 1 || files.size() <= 1) {
        for (const std::string& file : files)
            deliver(workOn(plan, file));
        return;
    }
    std::vector<std::optional<FileReport>> reports(files.size());
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> nextFile = 0;
    const auto worker = [&] {
        for (std::size_t i = nextFile++; i < files.size(); i = nextFile++) {
            FileReport report = workOn(plan, files[i]);
            std::lock_guard lock(mutex);
            reports[i] = std::move(report);
            ready.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    const std::size_t count = std::min<std::size_t>(jobs, files.size());
    for (std::size_t k = 0; k < count; ++k)
        workers.emplace_back(worker);
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return reports[i].has_value(); });
        FileReport report = std::move(*reports[i]);
        reports[i].reset();
        lock.unlock();
        deliver(std::move(report));
    }
}

int work(const Arguments& args, Output& output) {
    // A bad value is reported once, before any file is touched.
    PerField<std::optional<std::string_view>> texts;
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (args.values[i])
            texts[i] = *args.values[i];
    const auto update = ParseFieldTexts(texts);
    if (!update) {
        output.error(program() + ": " + update.error().message(quotedName));
        return kFailed;
    }

    Plan plan;
    plan.command = args.command;
    plan.update = *update;
    plan.options.onlySaveStates = !args.force;
    plan.options.backupSuffix = args.backupSuffix;
    plan.tsv = args.tsv;
    plan.report = args.report;
    plan.prefixed = args.fileNames == FileNames::Always ||
                    (args.fileNames == FileNames::Auto && args.files.size() > 1);
    // A closed pipe on standard output must not end a run half way through its files: the
    // write fails instead, and the run carries on and says so at the end.
    if (plan.command == Command::Set)
        keepRunningWhenOutputCloses();
    // A wait for another program is told as it happens, from whichever file's work it is.
    std::mutex outputMutex;
    plan.options.onWait = [&](const Error& notice) {
        std::lock_guard lock(outputMutex);
        output.error(program() + ": " + notice.message(quotedName));
    };

    int status = kOk;
    bool anySaved = false;
    workOnAll(plan, args.files, args.jobs, [&](FileReport report) {
        std::lock_guard lock(outputMutex);
        for (const FileReport::Line& line : report.lines) {
            if (line.error)
                output.error(line.text);
            else
                output.out(line.text);
        }
        if (report.failed)
            status = kFailed;
        anySaved = anySaved || report.saved;
    });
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
