#include "cli/arguments.h"

#include <algorithm>
#include <array>

#include "cli/terminal_text.h"

namespace quenmoor::cli {
namespace {

enum class OptionId { Help, StarsLeft, Lives, Force };

struct Option {
    OptionId id;
    std::string_view name; // the long name, without "--"
    char letter;           // the short name, or 0
    bool takesValue;
    bool forShow;
    bool forSet;
};

constexpr std::array kOptions{
    Option{OptionId::Help, "help", 0, false, true, true},
    Option{OptionId::StarsLeft, "stars-left", 0, true, false, true},
    Option{OptionId::Lives, "lives", 0, true, false, true},
    Option{OptionId::Force, "force", 'f', false, false, true},
};

std::string shown(std::string_view argument) {
    return "'" + escapedName(argument) + "'";
}

std::unexpected<std::string> usage(std::string what) {
    return std::unexpected(std::move(what));
}

std::string_view commandName(Command command) {
    return command == Command::Set ? "set" : "show";
}

bool belongsTo(const Option& option, Command command) {
    return command == Command::Set ? option.forSet : option.forShow;
}

// The option a long name stands for: the one of that name, or the only one it begins.
std::expected<const Option*, std::string> findLong(std::string_view name) {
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
            candidates += " '--" + std::string(option->name) + "'";
        return usage("option '--" + std::string(name) +
                     "' is ambiguous; possibilities:" + candidates);
    }
    if (matches.empty())
        return usage("unknown option " + shown("--" + std::string(name)));
    return matches.front();
}

struct Parser {
    std::span<const std::string_view> args;
    std::size_t next = 1; // args[0] is the command
    Request request;

    Arguments& arguments() { return request.arguments; }

    std::expected<void, std::string> apply(const Option& option, std::string_view spelled,
                                           std::optional<std::string_view> value) {
        if (!belongsTo(option, arguments().command))
            return usage("option " + shown(spelled) + " is not for " +
                         std::string(commandName(arguments().command)));
        std::optional<std::string>* field = nullptr;
        switch (option.id) {
        case OptionId::Help:
            request.action = Request::Action::Help;
            return {};
        case OptionId::Force:
            arguments().force = true;
            return {};
        case OptionId::StarsLeft:
            field = &arguments().values[index(FieldId::StarsLeft)];
            break;
        case OptionId::Lives:
            field = &arguments().values[index(FieldId::Lives)];
            break;
        }
        if (field->has_value())
            return usage("--" + std::string(option.name) + " given twice");
        *field = std::string(*value);
        return {};
    }

    // The value of an option that needs one: attached, or the next argument.
    std::expected<std::string_view, std::string>
    valueFor(const Option& option, std::optional<std::string_view> attached) {
        if (attached)
            return *attached;
        if (next >= args.size())
            return usage("--" + std::string(option.name) + " needs a value");
        return args[next++];
    }

    std::expected<void, std::string> longOption(std::string_view arg) {
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
        std::optional<std::string_view> attached;
        if (equals != arg.npos)
            attached = arg.substr(equals + 1);
        auto option = findLong(name);
        if (!option)
            return std::unexpected(option.error());
        const Option& o = **option;
        if (!o.takesValue) {
            if (attached)
                return usage("option '--" + std::string(o.name) + "' takes no value");
            return apply(o, arg, std::nullopt);
        }
        auto value = valueFor(o, attached);
        if (!value)
            return std::unexpected(value.error());
        return apply(o, "--" + std::string(o.name), *value);
    }

    std::expected<void, std::string> shortOptions(std::string_view arg) {
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const char letter = arg[i];
            const auto found = std::ranges::find(kOptions, letter, &Option::letter);
            if (letter == 0 || found == kOptions.end())
                return usage("unknown option " + shown(std::string("-") + letter));
            if (!found->takesValue) {
                if (auto applied = apply(*found, std::string("-") + letter, std::nullopt); !applied)
                    return applied;
                continue;
            }
            std::optional<std::string_view> attached;
            if (i + 1 < arg.size())
                attached = arg.substr(i + 1);
            auto value = valueFor(*found, attached);
            if (!value)
                return std::unexpected(value.error());
            return apply(*found, std::string("-") + letter, *value);
        }
        return {};
    }

    std::expected<Request, std::string> run() {
        if (args.empty())
            return usage("no command given");
        const std::string_view command = args[0];
        if (command == "--help" || command == "-h") {
            request.action = Request::Action::Help;
            return request;
        }
        if (command == "--version") {
            request.action = Request::Action::Version;
            return request;
        }
        if (command == "set")
            arguments().command = Command::Set;
        else if (command != "show")
            return usage((command.starts_with('-') ? "unknown option " : "unknown command ") +
                         shown(command));

        bool optionsEnded = false;
        while (next < args.size()) {
            const std::string_view arg = args[next++];
            std::expected<void, std::string> done;
            if (optionsEnded || arg.size() < 2 || arg[0] != '-')
                arguments().files.emplace_back(arg);
            else if (arg == "--")
                optionsEnded = true;
            else if (arg.starts_with("--"))
                done = longOption(arg);
            else
                done = shortOptions(arg);
            if (!done)
                return std::unexpected(done.error());
        }
        if (request.action == Request::Action::Help)
            return request;
        const auto& values = arguments().values;
        if (arguments().command == Command::Set &&
            std::ranges::none_of(values, [](const auto& v) { return v.has_value(); }))
            return usage("set needs --stars-left or --lives");
        if (arguments().files.empty())
            return usage("no FILE given");
        return request;
    }
};

} // namespace

std::expected<Request, std::string> parseArguments(std::span<const std::string_view> arguments) {
    Parser parser{arguments, 1, {}};
    return parser.run();
}

} // namespace quenmoor::cli
