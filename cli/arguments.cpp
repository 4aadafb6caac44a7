/*
 * Turns the arguments after the program's name into a Request, or into the one-line usage error
 * that stopped the parse. A Parser walks the arguments with its `next` cursor: run() first lets a
 * help or version option stand in the command's place, then reads the command, then hands each
 * later argument to longOption or shortOptions, or keeps it as a FILE. Both resolve the option in
 * kOptions and pass it to apply(), which checks it is meant for the command and records its effect
 * in `request`. Only after every argument is read does run() require a FILE, and for set a value.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/conversion.h"
#include "core/save_state.h"
#include "platform/shown_text.h"

namespace quenmoor::cli {
namespace {

enum class OptionId {
    Help,
    StarsLeft,
    Lives,
    Force,
    WithFileName,
    NoFileName,
    Tsv,
    Verbose,
    Quiet,
    Backup,
    Jobs,
    Version
};

enum class Value { None, Required, Optional };

// forShow and forSet say which commands accept the option; apply() refuses it under the other
// command before looking at it further.
struct Option {
    OptionId id;
    std::string_view name; // the long name, without "--"
    char letter;           // the short name, or 0
    Value value;
    bool forShow;
    bool forSet;
};

// The table's order is the order findLong lists an ambiguous name's possibilities in. Its letters
// are found by a linear search in shortOptions, so each letter may appear only once.
constexpr std::array kOptions{
    Option{OptionId::Help, "help", 0, Value::None, true, true},
    Option{OptionId::StarsLeft, "stars-left", 0, Value::Required, false, true},
    Option{OptionId::Lives, "lives", 0, Value::Required, false, true},
    Option{OptionId::Force, "force", 'f', Value::None, false, true},
    Option{OptionId::WithFileName, "with-filename", 'H', Value::None, true, true},
    Option{OptionId::NoFileName, "no-filename", 'h', Value::None, true, true},
    Option{OptionId::Tsv, "tsv", 0, Value::None, true, false},
    Option{OptionId::Verbose, "verbose", 'v', Value::None, false, true},
    Option{OptionId::Quiet, "quiet", 'q', Value::None, false, true},
    Option{OptionId::Backup, "backup", 0, Value::Optional, false, true},
    Option{OptionId::Jobs, "jobs", 'j', Value::Required, true, true},
    Option{OptionId::Version, "version", 0, Value::None, true, true},
};

constexpr std::string_view kDefaultBackupSuffix = ".bak";

// An argument as a message quotes it: as names and values are quoted everywhere.
std::string shown(std::string_view argument) {
    return quotedName(argument);
}

// A result of parsing, or the usage error that stopped it.
template <class T> using Parsed = ExpectedOf<T, std::string>;

UnexpectedOf<std::string> usage(std::string what) {
    return UnexpectedOf<std::string>(std::move(what));
}

std::string_view commandName(Command command) {
    return command == Command::Set ? "set" : "show";
}

std::string longName(const Option& option) {
    return "--" + std::string(option.name);
}

// The option a long name stands for: the one of that name, or the only one it begins.
Parsed<const Option*> findLong(std::string_view name) {
    std::vector<const Option*> matches;
    for (const Option& option : kOptions) {
        if (option.name == name)
            return &option;
        if (option.name.starts_with(name))
            matches.push_back(&option);
    }
    if (matches.size() > 1) {
        std::string candidates;
        for (const Option* option : matches)
            candidates += " " + shown(longName(*option));
        return usage("option " + shown("--" + std::string(name)) +
                     " is ambiguous; possibilities:" + candidates);
    }
    if (matches.empty())
        return usage("unknown option " + shown("--" + std::string(name)));
    return matches.front();
}

struct Parser {
    std::span<const std::string_view> args;
    std::size_t next = 1; // args[0] is the command
    Request request{};
    // The last option that took the following argument as its value, for a clearer message
    // when that argument was meant as a FILE.
    std::optional<std::pair<std::string, std::string_view>> tookNext{};

    Arguments& arguments() { return request.arguments; }

    // The command is already known here, as options are read only after it.
    Parsed<void> apply(const Option& option, std::string_view spelled,
                       std::optional<std::string_view> value) {
        const Command command = arguments().command;
        if (!(command == Command::Set ? option.forSet : option.forShow))
            return usage("option " + shown(spelled) + " is not for " +
                         std::string(commandName(command)));
        switch (option.id) {
        case OptionId::Help:
            request.action = Request::Action::Help;
            return {};
        case OptionId::Version:
            // --help wins over --version in either order: "--version --help" and "--help
            // --version" both ask for help.
            if (request.action != Request::Action::Help)
                request.action = Request::Action::Version;
            return {};
        case OptionId::Force:
            arguments().force = true;
            return {};
        case OptionId::WithFileName:
            arguments().fileNames = FileNames::Always;
            return {};
        case OptionId::NoFileName:
            arguments().fileNames = FileNames::Never;
            return {};
        case OptionId::Tsv:
            arguments().tsv = true;
            return {};
        case OptionId::Verbose:
            arguments().report = SetReport::Changes;
            return {};
        case OptionId::Quiet:
            arguments().report = SetReport::Nothing;
            return {};
        case OptionId::Backup:
            return backup(value);
        // Jobs, StarsLeft and Lives are Value::Required, so both callers always pass a value for
        // them and the dereference holds.
        case OptionId::Jobs:
            return jobs(*value);
        case OptionId::StarsLeft:
            return fieldValue(option, FieldId::StarsLeft, *value);
        case OptionId::Lives:
            return fieldValue(option, FieldId::Lives, *value);
        }
        return {};
    }

    Parsed<void> backup(std::optional<std::string_view> suffix) {
        // "--backup=" gives an empty suffix, which is refused. "--backup" with no '=' gives no
        // suffix and the default ".bak".
        if (suffix && suffix->empty())
            return usage("--backup= needs a suffix: the backup of FILE is FILE+SUFFIX");
        if (suffix)
            if (auto problem = BackupSuffixProblem(*suffix))
                return usage("--backup=SUFFIX: " + *problem);
        arguments().backupSuffix = std::string(suffix.value_or(kDefaultBackupSuffix));
        return {};
    }

    Parsed<void> jobs(std::string_view value) {
        unsigned count = 0;
        // from_chars accepts no sign or spaces, and reports a number too large for unsigned as an
        // error. "4x" stops early and fails the end check, while "0" and "257" fall outside 1 to
        // kMostJobs (256).
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        if (error != std::errc{} || end != value.data() + value.size() || count < 1 ||
            count > kMostJobs)
            return usage("--jobs takes a number from 1 to " + std::to_string(kMostJobs) + ", not " +
                         shown(value));
        arguments().jobs = count;
        return {};
    }

    Parsed<void> fieldValue(const Option& option, FieldId id, std::string_view value) {
        std::optional<std::string>& field = arguments().values[index(id)];
        // A field's value may be given once only. The message names the option by its full long
        // name, even when it was abbreviated.
        if (field.has_value())
            return usage(longName(option) + " given twice");
        field = std::string(value);
        return {};
    }

    // The value of an option that needs one: attached, or the next argument.
    Parsed<std::string_view> valueFor(std::string_view spelled,
                                      std::optional<std::string_view> attached) {
        if (attached)
            return *attached;
        if (next >= args.size())
            return usage(std::string(spelled) + " needs a value");
        // Only a value taken from the next argument is remembered. An attached one ("--lives=9",
        // "-j4") cannot have swallowed a FILE.
        tookNext.emplace(std::string(spelled), args[next]);
        return args[next++];
    }

    Parsed<void> longOption(std::string_view arg) {
        const std::size_t equals = arg.find('=');
        // For "--jobs=4", equals is 6, so the name is "jobs" and the attached value "4". A later
        // '=' stays in the value.
        const std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
        std::optional<std::string_view> attached;
        if (equals != arg.npos)
            attached = arg.substr(equals + 1);
        auto found = findLong(name);
        if (!found)
            return usage(found.error());
        const Option& option = **found;
        const std::string spelled = longName(option);
        switch (option.value) {
        case Value::None:
            if (attached)
                return usage("option " + shown(spelled) + " takes no value");
            return apply(option, spelled, std::nullopt);
        // An optional value is only ever attached: "--backup .old" leaves ".old" as a FILE.
        case Value::Optional:
            return apply(option, spelled, attached);
        case Value::Required:
            break;
        }
        auto value = valueFor(spelled, attached);
        if (!value)
            return usage(value.error());
        return apply(option, spelled, *value);
    }

    // Letters after the '-' are options in turn: "-Hv" applies -H, then -v. A letter that needs a
    // value takes the rest of the argument, as in "-j4", or else the next argument, and ends the
    // bundle.
    Parsed<void> shortOptions(std::string_view arg) {
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const char letter = arg[i];
            const auto found = std::ranges::find(kOptions, letter, &Option::letter);
            const std::string spelled = std::string("-") + letter;
            // Options without a short name have letter 0, so a NUL in the argument would find one.
            // The first check refuses it.
            if (letter == 0 || found == kOptions.end())
                return usage("unknown option " + shown(spelled));
            if (found->value != Value::Required) {
                if (auto applied = apply(*found, spelled, std::nullopt); !applied)
                    return applied;
                continue;
            }
            std::optional<std::string_view> attached;
            if (i + 1 < arg.size())
                attached = arg.substr(i + 1);
            auto value = valueFor(spelled, attached);
            if (!value)
                return usage(value.error());
            return apply(*found, spelled, *value);
        }
        return {};
    }

    std::string noFileGiven() const {
        // `set --lives f.gs0` with the number forgotten: say where the FILE went.
        if (tookNext && !textToByte(tookNext->second))
            return "no FILE given: " + tookNext->first + " took " + shown(tookNext->second) +
                   " as its value";
        return "no FILE given";
    }

    // What an option given before the command means: true when it answers the request (help or
    // version), as only those do.
    Parsed<bool> answeredBeforeCommand(std::string_view command) {
        // "-h" here means help, though after the command it is --no-filename.
        if (command == "-h") {
            request.action = Request::Action::Help;
            return true;
        }
        // Before the command only --help and --version mean anything, each by any beginning that
        // names it alone.
        if (command.size() <= 2 || !command.starts_with("--") || command.find('=') != command.npos)
            return false;
        auto found = findLong(command.substr(2));
        if (!found)
            return usage(found.error());
        // Any other option, even one a real option name begins, is refused here rather than taken
        // as the command. For example, "--lives" is told it comes after the command.
        if ((*found)->id != OptionId::Help && (*found)->id != OptionId::Version)
            return usage("option " + shown(command) + " comes after the command (show or set)");
        request.action =
            (*found)->id == OptionId::Help ? Request::Action::Help : Request::Action::Version;
        return true;
    }

    // The options and files after the command.
    Parsed<void> optionsAndFiles() {
        bool optionsEnded = false;
        while (next < args.size()) {
            const std::string_view arg = args[next++];
            Parsed<void> done;
            // A lone "-" and every argument after "--" are FILEs. The FILE and "--" branches leave
            // `done` as the default that the check below passes.
            if (optionsEnded || arg.size() < 2 || arg[0] != '-')
                arguments().files.emplace_back(arg);
            else if (arg == "--")
                optionsEnded = true;
            else if (arg.starts_with("--"))
                done = longOption(arg);
            else
                done = shortOptions(arg);
            if (!done)
                return usage(done.error());
        }
        return {};
    }

    Parsed<Request> run() {
        if (args.empty())
            return usage("no command given");
        const std::string_view command = args[0];
        auto answered = answeredBeforeCommand(command);
        if (!answered)
            return usage(answered.error());
        if (*answered)
            return request;
        // Arguments starts as Show, so only "set" changes the command.
        if (command == "set")
            arguments().command = Command::Set;
        else if (command != "show")
            return usage((command.starts_with('-') ? "unknown option " : "unknown command ") +
                         shown(command));
        if (auto read = optionsAndFiles(); !read)
            return usage(read.error());
        // Help or version asked for after the command ends the parse without the checks below:
        // "set --help" with no values or FILEs still gives help.
        if (request.action != Request::Action::Run)
            return request;
        const auto& values = arguments().values;
        if (arguments().command == Command::Set &&
            std::ranges::none_of(values, [](const auto& v) { return v.has_value(); }))
            return usage("set needs --stars-left or --lives");
        if (arguments().files.empty())
            return usage(noFileGiven());
        return request;
    }
};

} // namespace

// arguments[0] is the command, or an option in its place. An empty span is a usage error.
Parsed<Request> parseArguments(std::span<const std::string_view> arguments) {
    Parser parser{arguments};
    return parser.run();
}

} // namespace quenmoor::cli
