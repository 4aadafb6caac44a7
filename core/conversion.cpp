#include "core/conversion.h"

#include "core/refusal.h"

namespace quenmoor {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string byteToText(std::uint8_t value) {
    return std::to_string(value);
}

Expected<std::uint8_t> textToByte(std::string_view text) {
    auto mismatch = [&] {
        return Unexpected(Error::forValue(Refusal::TypeMismatch, {}, std::string(text)));
    };

    std::string_view s = text;
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    const std::string_view number = s;
    auto overflow = [&] {
        return Unexpected(Error::forValue(Refusal::Overflow, {}, std::string(number)));
    };

    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const std::size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
    if (whole.size() + fraction.size() == 0)
        return mismatch();
    for (char c : whole)
        if (!isDigit(c))
            return mismatch();
    for (char c : fraction)
        if (!isDigit(c))
            return mismatch(); // a second '.' lands here too

    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    if (whole.size() > 3)
        return overflow(); // at least 1000 before rounding
    unsigned magnitude = 0;
    for (char c : whole)
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');

    // Compare the fraction with one half, digit by digit.
    if (!fraction.empty()) {
        const char first = fraction.front();
        bool up;
        if (first != '5') {
            up = first > '5';
        } else if (fraction.find_first_not_of('0', 1) != std::string_view::npos) {
            up = true; // more than one half
        } else {
            up = magnitude % 2 == 1; // exactly one half: to the even neighbour
        }
        if (up)
            ++magnitude;
    }

    if (magnitude == 0)
        return std::uint8_t{0}; // "-0", "-0.4" and "-0.5" are all zero
    if (negative || magnitude > 255)
        return overflow();
    return static_cast<std::uint8_t>(magnitude);
}

} // namespace quenmoor
