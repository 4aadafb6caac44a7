#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/refusal.h"
#include "core/save_state.h"
#include "platform/byte_file.h"
#include "platform/process_setup.h"
#include "platform/shown_text.h"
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
    "ever change; a file's other bytes stay as they are.\n"
    "\n"
    "  show               print \"Stars Left: N\" and \"Lives: N\" for each FILE\n"
    "  set                write the given values into each FILE, then print them\n"
    "\n"
    "  --stars-left N     set: the stars left to collect, a number from 0 to 255\n"
    "  --lives N          set: the lives, a number from 0 to 255\n"
    "  -f, --force        set: also write a file that does not look like a save state\n"
    "  --backup[=SUFFIX]  set: first copy each FILE to FILE+SUFFIX (default .bak);\n"
    "                       a FILE whose copy cannot be made, or would replace FILE\n"
    "                       or another FILE, is left untouched\n"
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
    "A name with control characters or invisible ones that change how a line reads\n"
    "(U+202E, U+200B, ...) is shown in the shell's quoting: 'a'$'\\n''b'.\n"
    "\n"
    "A save state starts with \"GST\" and holds both values. set refuses any other\n"
    "file unless --force is given; show prints its values with a warning.\n"
    "A save or show of a file being saved waits for it (10 seconds at most).\n"
    "A file named twice is read or saved once. Ctrl+C stops a run between files,\n"
    "and ends a wait at once (the file waited for is left as it was).\n"
    "\n"
#ifdef _WIN32
    // cmd and PowerShell leave patterns to the program.
    "A FILE may hold * and ? in its last part, as dir takes them, letters in either\n"
    "case: quenmoor-cli show *.gs?  or  \"saves\\a*.gs0\". A pattern that matches no\n"
    "file fails, naming it; the other files go on.\n"
    "\n"
#endif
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

// What working on one file gave: its values read, or saved, or why not. Put into words once for
// each name the file was given by.
struct Outcome {
    std::optional<Expected<LoadedState>> loaded;
    std::optional<Expected<SavedState>> saved;
};

// Nothing when a request to stop ended the file's wait: it is as it was, like a file not
// started.
std::optional<Outcome> workOn(const Plan& plan, const std::string& file) {
    Outcome outcome;
    if (plan.command == Command::Show)
        outcome.loaded = LoadState(file, plan.options.waiting);
    else
        outcome.saved = SaveState(file, plan.update, plan.options);
    const Error::Kind* failed = outcome.loaded && !*outcome.loaded ? &outcome.loaded->error().kind
                                : outcome.saved && !*outcome.saved ? &outcome.saved->error().kind
                                                                   : nullptr;
    if (failed && *failed == Error::Kind::WaitCancelled && interruption())
        return std::nullopt;
    return outcome;
}

FileReport describe(const Plan& plan, const std::string& file, const Outcome& outcome) {
    FileReport report;
    // A file named more than once was worked on under its first name: each message names the
    // file as it was given in its place.
    const auto failure = [&](Error error, std::string_view more = {}) {
        error.subject = file;
        report.error(error.message(quotedName) + std::string(more));
        report.failed = true;
        return report;
    };
    if (outcome.loaded) {
        const Expected<LoadedState>& loaded = *outcome.loaded;
        if (!loaded)
            return failure(loaded.error());
        addValues(report, plan, file, loaded->values);
        if (!loaded->notASaveState.empty())
            report.error("warning: " + quotedName(file) +
                         " is not a save state: " + loaded->notASaveState);
        return report;
    }
    const Expected<SavedState>& saved = *outcome.saved;
    if (!saved) {
        const bool notSaveState = saved.error().kind == Refusal::NotSaveState;
        return failure(saved.error(), notSaveState ? "; --force writes it all the same" : "");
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

// The files of a run as the system knows them: a file named twice (the same name, another path
// to it, a hard or symbolic link) is worked on once, under the first of its names, and reported
// under each. Files whose backup cannot be made safely are refused before anything is written.
struct Schedule {
    std::vector<std::size_t> first;              // for each name, the first name of its file
    std::vector<std::optional<Outcome>> refused; // for a first name: why its file is not touched
};

using IdentityKey = std::pair<std::uint64_t, std::uint64_t>;

IdentityKey keyOf(const ByteFile::Identity& identity) {
    return {identity.device, identity.file};
}

// Why the backup of `files[i]` (whose file is `identity`) cannot be made safely, or nothing when
// it can. The backup is renamed over FILE+SUFFIX, which replaces whatever that name holds: it
// must be neither the file itself (a symbolic link FILE pointing to FILE+SUFFIX would then lead
// to the backup, and the save into a file no name leads to) nor a file this run saves (whose
// reported values would be undone by the copy). A symbolic link there is replaced, not followed,
// so it is the link itself that is compared.
std::optional<Outcome> backupRefusal(const Plan& plan, const std::vector<std::string>& files,
                                     std::size_t i, const ByteFile::Identity& identity,
                                     const std::map<IdentityKey, std::size_t>& firstOf) {
    const auto refused = [](const Error& error) {
        return Outcome{std::nullopt, Expected<SavedState>(Unexpected(error))};
    };
    const auto name = BackupName(files[i], *plan.options.backupSuffix);
    if (!name)
        return refused(name.error());
    auto there = ByteFile::identify(*name, ByteFile::LastLink::Own);
    if (!there)
        return std::nullopt; // no file by that name: the backup makes it
    const auto other = firstOf.find(keyOf(*there));
    if (other == firstOf.end())
        return std::nullopt;
    const std::string replaced =
        *there == identity ? "the file itself"
                           : quotedName(files[other->second]) + ", which this run also saves";
    return refused(
        Error::forFile(Error::Kind::Backup, files[i],
                       "the backup would replace " + replaced + "; the file was left untouched")
            .concerning(*name));
}

Schedule scheduleFor(const Plan& plan, const std::vector<std::string>& files) {
    Schedule schedule;
    schedule.first.resize(files.size());
    schedule.refused.resize(files.size());
    std::map<IdentityKey, std::size_t> firstOf;
    std::vector<std::optional<ByteFile::Identity>> identities(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        schedule.first[i] = i;
        // A name that cannot be examined is worked on alone, and its open says what is wrong.
        if (auto identity = ByteFile::identify(files[i])) {
            identities[i] = *identity;
            schedule.first[i] = firstOf.emplace(keyOf(*identity), i).first->second;
        }
    }
    if (plan.command != Command::Set || !plan.options.backupSuffix)
        return schedule;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (schedule.first[i] == i && identities[i])
            schedule.refused[i] = backupRefusal(plan, files, i, *identities[i], firstOf);
    return schedule;
}

// For each first name: whether its file is done, and what it gave (nothing: not started); and
// the first names whose files are still to be worked on.
struct Progress {
    std::vector<char> done;
    std::vector<std::optional<Outcome>> outcomes;
    std::vector<std::size_t> tasks;
};

Progress progressFor(const Schedule& schedule) {
    const std::size_t count = schedule.first.size();
    Progress progress{std::vector<char>(count, 0), std::vector<std::optional<Outcome>>(count), {}};
    for (std::size_t i = 0; i < count; ++i) {
        if (schedule.first[i] != i)
            continue;
        if (schedule.refused[i]) {
            progress.outcomes[i] = schedule.refused[i];
            progress.done[i] = 1;
        } else {
            progress.tasks.push_back(i);
        }
    }
    return progress;
}

// Hands each name's report to `deliver` in the order of the names, as soon as `waitFor` gives its
// file's outcome. Gives how many files were never started.
template <class WaitFor, class Deliver>
std::size_t deliverInOrder(const Plan& plan, const std::vector<std::string>& files,
                           const Schedule& schedule, const WaitFor& waitFor, Deliver& deliver) {
    std::size_t notStarted = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t first = schedule.first[i];
        const std::optional<Outcome>* outcome = waitFor(first);
        if (*outcome)
            deliver(describe(plan, files[i], **outcome));
        else if (first == i)
            ++notStarted;
    }
    return notStarted;
}

// Works on the tasks on `count` threads, while `deliverAll` hands out each outcome once it is in.
template <class Attempt, class DeliverAll>
std::size_t workInParallel(Progress& progress, std::size_t count, const Attempt& attempt,
                           const DeliverAll& deliverAll) {
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> nextTask = 0;
    const auto worker = [&] {
        for (std::size_t k = nextTask++; k < progress.tasks.size(); k = nextTask++) {
            const std::size_t task = progress.tasks[k];
            std::optional<Outcome> outcome = attempt(task);
            std::lock_guard lock(mutex);
            progress.outcomes[task] = std::move(outcome);
            progress.done[task] = 1;
            ready.notify_all();
        }
    };
    std::vector<std::jthread> workers;
    for (std::size_t k = 0; k < count; ++k)
        workers.emplace_back(worker);
    return deliverAll([&](std::size_t first) {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return progress.done[first] != 0; });
        return &progress.outcomes[first];
    });
}

// Works on the files with up to `jobs` of them in progress at once, and hands each name's report
// to `deliver` in the order of the names, as soon as it and those before it are done. Each file
// is saved (and flushed) before its report can be delivered. Once a request to stop comes, no
// further file is started; those under way are finished and reported. Gives how many files were
// never started (their names are left without a report).
template <class Deliver>
std::size_t workOnAll(const Plan& plan, const std::vector<std::string>& files, unsigned jobs,
                      Deliver deliver) {
    const Schedule schedule = scheduleFor(plan, files);
    Progress progress = progressFor(schedule);
    const auto attempt = [&](std::size_t i) {
        return interruption() ? std::nullopt : workOn(plan, files[i]);
    };
    const auto deliverAll = [&](const auto& waitFor) {
        return deliverInOrder(plan, files, schedule, waitFor, deliver);
    };
    const std::size_t count = std::min<std::size_t>(jobs, progress.tasks.size());
    if (count > 1)
        return workInParallel(progress, count, attempt, deliverAll);
    return deliverAll([&](std::size_t first) {
        if (!progress.done[first]) {
            progress.outcomes[first] = attempt(first);
            progress.done[first] = 1;
        }
        return &progress.outcomes[first];
    });
}

// What a run whose report was lost tells of the files it saved all the same, so a script that
// sees only the error still knows its work was done.
std::string savedDespiteLostReport(std::size_t saved, std::size_t files) {
    if (saved == 0)
        return files == 1 ? "the file was not saved" : "no file was saved";
    if (saved == 1 && files == 1)
        return "the file was saved, but its report could not be written";
    return (saved == files ? "all " + std::to_string(files)
                           : std::to_string(saved) + " of " + std::to_string(files)) +
           " files were saved, but their report could not be written";
}

// The values given, as the update of every file.
ExpectedOf<FieldUpdate, RefusedField> updateOf(const Arguments& args) {
    PerField<std::optional<std::string_view>> texts;
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (args.values[i])
            texts[i] = *args.values[i];
    return ParseFieldTexts(texts);
}

// The run's plan, but for how it tells of a wait.
Plan planFor(const Arguments& args, const FieldUpdate& update) {
    Plan plan;
    plan.command = args.command;
    plan.update = update;
    plan.options.onlySaveStates = !args.force;
    plan.options.backupSuffix = args.backupSuffix;
    plan.tsv = args.tsv;
    plan.report = args.report;
    plan.prefixed = args.fileNames == FileNames::Always ||
                    (args.fileNames == FileNames::Auto && args.files.size() > 1);
    return plan;
}

// The last line of a run a signal stopped: how many files it left as they were.
std::string notStartedLine(std::size_t notStarted, Command command) {
    const bool one = notStarted == 1;
    return program() + ": stopped by " + interruptionName(interruption()) + ": " +
           std::to_string(notStarted) + (one ? " file was not " : " files were not ") +
           (command == Command::Show ? "read"
            : one                    ? "started and is as it was"
                                     : "started and are as they were");
}

int work(const Arguments& args, Output& output) {
    // A bad value is reported once, before any file is touched.
    const auto update = updateOf(args);
    if (!update) {
        output.error(program() + ": " + update.error().why.message(quotedName));
        return kFailed;
    }
    Plan plan = planFor(args, *update);
    // A closed pipe on standard output must not end a run half way through its files: the
    // write fails instead, and the run carries on and says so at the end.
    if (plan.command == Command::Set)
        keepRunningWhenOutputCloses();
    // A wait for another program is told as it happens, from whichever file's work it is.
    std::mutex outputMutex;
    plan.options.waiting.stop = interruptionStop();
    plan.options.waiting.lasting = [&](const Error& notice) {
        std::lock_guard lock(outputMutex);
        output.error(program() + ": " + notice.message(quotedName));
    };
    int status = kOk;
    std::size_t saved = 0; // names reported as saved
    const std::size_t notStarted = workOnAll(plan, args.files, args.jobs, [&](FileReport report) {
        std::lock_guard lock(outputMutex);
        for (const FileReport::Line& line : report.lines)
            line.error ? output.error(line.text) : output.out(line.text);
        if (report.failed)
            status = kFailed;
        saved += report.saved ? 1 : 0;
    });
    if (notStarted > 0)
        output.error(notStartedLine(notStarted, plan.command));
    if (const std::string lost = output.finish(); !lost.empty()) {
        output.error(program() + ": cannot write to standard output: " + lost +
                     (plan.command == Command::Set
                          ? "; " + savedDespiteLostReport(saved, args.files.size())
                          : ""));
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
