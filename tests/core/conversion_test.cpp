/*
 * Tests textToByte, which reads typed text as one byte. It accepts surrounding spaces and tabs, a
 * sign and a decimal fraction, and rounds halves to even. Text that is not a plain decimal number
 * is refused as TypeMismatch; a number that rounds outside 0 to 255 is refused as Overflow. It
 * also checks that byteToText reads back through textToByte, and that Error::forValue messages
 * name the field and stay on one short line.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/conversion.h"
#include "core/refusal.h"
#include "core/save_state.h"
#include "tests/support/error_kind.h"

namespace quenmoor {
namespace {

struct Accepted {
    const char* text;
    int value;
};

TEST(TextToByte, AcceptsNumbersAndRoundsHalvesToEven) {
    // "2.5" is exactly half, so it goes to the even 2 and "3.5" to 4; "2.5000001" is past half and
    // gives 3. "-0.5" rounds to zero and is accepted, while "-0.6" in the overflow test rounds to
    // -1. The 32-digit fraction just below a half must still give 1.
    const Accepted cases[] = {
        {"0", 0},
        {"255", 255},
        {"7", 7},
        {" 7 ", 7},
        {"\t 7\t", 7},
        {"007", 7},
        {"+5", 5},
        {"-0", 0},
        {"5.", 5},
        {".5", 0},
        {"2.5", 2},
        {"3.5", 4},
        {"0.5", 0},
        {"1.5", 2},
        {"254.5", 254},
        {"-0.5", 0},
        {"-0.4", 0},
        {"12.50", 12},
        {"13.5000", 14},
        {"2.5000001", 3},
        {"2.4999999", 2},
        {"255.4", 255},
        {"254.9", 255},
        {"0.0", 0},
        {"000000000000000000000000000000000000000000255", 255},
        {"+.5", 0},
        {"-.5", 0},
        {"1.49999999999999999999999999999999", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
        auto byte = textToByte(c.text);
        ASSERT_TRUE(byte.has_value()) << byte.error().message();
        EXPECT_EQ(*byte, c.value);
    }
}

TEST(TextToByte, RefusesWhatIsNotANumberAsTypeMismatch) {
    // Only spaces and tabs are trimmed, so a newline makes "5\n" a mismatch. Hex, exponents,
    // grouping commas, nan, inf and non-ASCII digits are refused too.
    const char* cases[] = {"",    "   ", "\t",    "abc",   "5 5",  "1..2", "0x1F", "1e3",
                           "nan", "inf", "1,000", "1 000", "+",    "-",    ".",    "+-5",
                           "--5", "5a",  "5\n",   "\n5",   "1.2.", "5,5",  "٣",    "-inf"};
    for (const char* text : cases) {
        SCOPED_TRACE(std::string("text: \"") + text + "\"");
        auto byte = textToByte(text);
        ASSERT_FALSE(byte.has_value());
        EXPECT_EQ(byte.error().kind, Refusal::TypeMismatch);
        // The refusal keeps the text exactly as given, untrimmed.
        EXPECT_EQ(byte.error().detail, text);
    }
}

TEST(TextToByte, RefusesNumbersOutsideTheByteAsOverflow) {
    const std::string hundredDigits(100, '9');
    // "255.5" is a half whose even neighbour is 256, so it overflows while "254.5" gives 254. A
    // hundred nines is reported as Overflow, not as a mismatch. Blanks around " 256 " are trimmed
    // before the range check.
    const std::string cases[] = {"256",   "-1",          "255.5", "-0.6",
                                 "-0.51", "1000",        "-1000", "999",
                                 "300.2", hundredDigits, " 256 ", "-" + hundredDigits};
    for (const std::string& text : cases) {
        SCOPED_TRACE("text: \"" + text + "\"");
        auto byte = textToByte(text);
        ASSERT_FALSE(byte.has_value());
        EXPECT_EQ(byte.error().kind, Refusal::Overflow);
    }
}

TEST(TextToByte, EveryDisplayedValueReadsBackAsItself) {
    // Every byte 0 to 255 must be written without leading zeros (only "0" may start with '0') and
    // read back as the same value.
    for (int value = 0; value <= 255; ++value) {
        const std::string text = byteToText(static_cast<std::uint8_t>(value));
        EXPECT_TRUE(text == "0" || text.front() != '0') << text;
        auto byte = textToByte(text);
        ASSERT_TRUE(byte.has_value());
        EXPECT_EQ(*byte, value);
    }
}

// A mismatch puts the text in quotes, an overflow does not. A 500-character text with a line break
// must shrink to a message under 80 characters with no newline.
TEST(ErrorMessage, NamesTheFieldAndTheText) {
    const Error mismatch = Error::forValue(Refusal::TypeMismatch, "Lives", "abc");
    EXPECT_EQ(mismatch.message(), "Lives: \"abc\" is not a number");
    const Error overflow = Error::forValue(Refusal::Overflow, "Stars Left", "256");
    EXPECT_EQ(overflow.message(), "Stars Left: 256 is outside 0 to 255");
    // A pasted paragraph stays one readable line.
    const Error longText =
        Error::forValue(Refusal::TypeMismatch, "Lives", std::string(500, 'x') + "\nmore");
    const std::string message = longText.message();
    EXPECT_LT(message.size(), 80u);
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

} // namespace
} // namespace quenmoor
