// Fuzzer for reading quenmoor-cli's arguments. The input is the argument list after the
// program's name, the arguments separated by NUL bytes (which no argument can hold). Beyond not
// crashing: the same arguments always give the same answer; a usage error is one line that
// cannot disturb a terminal; an accepted run names its files in the order given, takes option
// values only from the arguments, keeps each option to its command, and "--" ends the options.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "tests/support/test_files.h"

namespace {

using quenmoor::cli::Command;
using quenmoor::cli::Request;

void check(bool condition) {
    if (!condition)
        std::abort();
}

std::vector<std::string> split(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    if (size == 0)
        return arguments;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\0', start);
        arguments.emplace_back(text.substr(start, end - start));
        if (end == text.npos)
            return arguments;
        start = end + 1;
    }
}

auto parse(const std::vector<std::string>& arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return quenmoor::cli::parseArguments(views);
}

// One line a terminal shows as it is: text, no line end, no control character.
void checkUsageError(const std::string& error) {
    check(!error.empty());
    check(std::ranges::none_of(error, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    }));
    check(quenmoor::test::isUtf8(error));
}

bool hasDoubleDash(const std::vector<std::string>& arguments) {
    return std::ranges::find(arguments, "--") != arguments.end();
}

// Whether `part` is in `whole` in the same order, each one a whole argument.
bool inOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    auto at = whole.begin() + (whole.empty() ? 0 : 1); // after the command
    for (const std::string& item : part) {
        at = std::find(at, whole.end(), item);
        if (at == whole.end())
            return false;
        ++at;
    }
    return true;
}

// Whether `value` was given in the arguments: whole, after "--name=", or ending a bundle.
bool givenIn(const std::string& value, const std::vector<std::string>& arguments) {
    return std::ranges::any_of(
        arguments, [&](const std::string& argument) { return argument.ends_with(value); });
}

void checkRun(const Request& request, const std::vector<std::string>& arguments) {
    const auto& parsed = request.arguments;
    check(arguments[0] == (parsed.command == Command::Set ? "set" : "show"));
    check(!parsed.files.empty());
    check(inOrder(parsed.files, arguments));
    // A FILE that looks like an option is one given after "--".
    const bool optionsEnded = hasDoubleDash(arguments);
    for (const std::string& file : parsed.files)
        check(optionsEnded || file == "-" || !file.starts_with('-'));
    check(parsed.jobs >= 1 && parsed.jobs <= quenmoor::cli::kMostJobs);
    const bool anyValue =
        std::ranges::any_of(parsed.values, [](const auto& v) { return v.has_value(); });
    if (parsed.command == Command::Show) {
        check(!anyValue && !parsed.force && !parsed.backupSuffix);
        check(parsed.report == quenmoor::cli::SetReport::Values);
    } else {
        check(anyValue && !parsed.tsv);
    }
    for (const auto& value : parsed.values)
        check(!value || givenIn(*value, arguments));
    check(!parsed.backupSuffix || !parsed.backupSuffix->empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments = split(data, size);
    const auto first = parse(arguments);
    const auto again = parse(arguments);
    check(first.has_value() == again.has_value());
    if (!first) {
        check(first.error() == again.error());
        checkUsageError(first.error());
        return 0;
    }
    check(*first == *again);
    if (first->action != Request::Action::Run)
        return 0;
    checkRun(*first, arguments);

    // A plain name right after the command, or after everything, is one more FILE in its place.
    std::vector<std::string> more = arguments;
    more.insert(more.begin() + 1, "first.gs0");
    more.push_back("last.gs1");
    const auto withMore = parse(more);
    check(withMore.has_value());
    Request expected = *first;
    expected.arguments.files.insert(expected.arguments.files.begin(), "first.gs0");
    expected.arguments.files.push_back("last.gs1");
    check(*withMore == expected);

    // After "--" every argument is a FILE, even one spelled as an option.
    const std::vector<std::string> tail{"--help", "-", "--lives=1", "-j0"};
    std::vector<std::string> ended = arguments;
    ended.push_back("--");
    ended.insert(ended.end(), tail.begin(), tail.end());
    const auto withEnded = parse(ended);
    check(withEnded.has_value());
    expected = *first;
    auto& files = expected.arguments.files;
    if (withEnded->arguments.files.size() == files.size() + tail.size() + 1) {
        check(hasDoubleDash(arguments)); // a FILE "--" only after a first "--"
        files.push_back("--");
    }
    files.insert(files.end(), tail.begin(), tail.end());
    check(*withEnded == expected);
    return 0;
}
