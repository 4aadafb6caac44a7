#include "core/conversion.h"

#include <algorithm>
#include <optional>

#include "core/refusal.h"

namespace quenmoor {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool allDigits(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), isDigit);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A number as typed: its sign, and its digits before and after the point.
struct Number {
    bool negative = false;
    std::string_view whole;
    std::string_view fraction;
};

// The parts of `s`, or nothing when it is no number.
std::optional<Number> splitNumber(std::string_view s) {
    Number number;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        number.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const std::size_t point = s.find('.');
    number.whole = s.substr(0, point);
    number.fraction = point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
    if (number.whole.size() + number.fraction.size() == 0)
        return std::nullopt;
    if (!allDigits(number.whole) || !allDigits(number.fraction))
        return std::nullopt; // a second '.' lands here too
    return number;
}

// The value of the digits before the point, or nothing when it is 1000 or more.
std::optional<unsigned> wholeValue(std::string_view whole) {
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    if (whole.size() > 3)
        return std::nullopt;
    unsigned value = 0;
    for (char c : whole)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

// Whether the digits after the point round `magnitude` up: compared with one half digit by
// digit, an exact half going to the even neighbour.
bool roundsUp(std::string_view fraction, unsigned magnitude) {
    if (fraction.empty())
        return false;
    const char first = fraction.front();
    if (first != '5')
        return first > '5';
    if (fraction.find_first_not_of('0', 1) != std::string_view::npos)
        return true;           // more than one half
    return magnitude % 2 == 1; // exactly one half: to the even neighbour
}

} // namespace

std::string byteToText(std::uint8_t value) {
    return std::to_string(value);
}

Expected<std::uint8_t> textToByte(std::string_view text) {
    const std::string_view number = trimmed(text);
    const auto overflow = [&] {
        return Unexpected(Error::forValue(Refusal::Overflow, {}, std::string(number)));
    };
    const auto parts = splitNumber(number);
    if (!parts)
        return Unexpected(Error::forValue(Refusal::TypeMismatch, {}, std::string(text)));
    auto magnitude = wholeValue(parts->whole);
    if (!magnitude)
        return overflow(); // at least 1000 before rounding
    if (roundsUp(parts->fraction, *magnitude))
        ++*magnitude;
    if (*magnitude == 0)
        return std::uint8_t{0}; // "-0", "-0.4" and "-0.5" are all zero
    if (parts->negative || *magnitude > 255)
        return overflow();
    return static_cast<std::uint8_t>(*magnitude);
}

} // namespace quenmoor
