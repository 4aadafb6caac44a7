// Differential fuzzer: the conversion of a typed text to a byte against a second, deliberately
// plain implementation (a regular expression for the form, then rounding on the digit string).
// They must agree on the value, or on which error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "core/conversion.h"
#include "core/refusal.h"

namespace {

enum class Outcome { Value, TypeMismatch, Overflow };

struct Reference {
    Outcome outcome;
    int value;
};

Reference reference(const std::string& text) {
    static const std::regex form(R"(^[ \t]*([+-]?)([0-9]*)(\.([0-9]*))?[ \t]*$)");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return {Outcome::TypeMismatch, 0};
    const std::string sign = m[1], whole = m[2], fraction = m[4];
    if (whole.empty() && fraction.empty())
        return {Outcome::TypeMismatch, 0};

    // Value = whole + fraction; scaled by 2 it tells a half apart exactly:
    // compare the fraction's digits with "5" followed by zeros.
    std::string digits = whole;
    digits.erase(0, digits.find_first_not_of('0') == std::string::npos
                        ? digits.size()
                        : digits.find_first_not_of('0'));
    if (digits.size() > 4)
        return {Outcome::Overflow, 0};
    long magnitude = digits.empty() ? 0 : std::strtol(digits.c_str(), nullptr, 10);
    int cmp = 0; // the fraction against one half
    if (!fraction.empty()) {
        std::string half = "5" + std::string(fraction.size() - 1, '0');
        cmp = fraction.compare(half) < 0 ? -1 : (fraction == half ? 0 : 1);
        if (cmp > 0 || (cmp == 0 && magnitude % 2 == 1))
            ++magnitude;
    }
    long value = sign == "-" ? -magnitude : magnitude;
    if (value < 0 && magnitude != 0)
        return {Outcome::Overflow, 0};
    if (value > 255)
        return {Outcome::Overflow, 0};
    return {Outcome::Value, static_cast<int>(magnitude)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1024)
        return 0; // the reference's regular expression recurses per character
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Reference expected = reference(text);
    const auto actual = quenmoor::textToByte(text);
    if (actual) {
        if (expected.outcome != Outcome::Value || expected.value != *actual)
            std::abort();
    } else {
        const bool mismatch = actual.error().kind == quenmoor::Refusal::TypeMismatch;
        const bool overflow = actual.error().kind == quenmoor::Refusal::Overflow;
        if (mismatch && expected.outcome != Outcome::TypeMismatch)
            std::abort();
        if (overflow && expected.outcome != Outcome::Overflow)
            std::abort();
        if (!mismatch && !overflow)
            std::abort();
        if (actual.error().message().empty())
            std::abort();
    }
    return 0;
}
