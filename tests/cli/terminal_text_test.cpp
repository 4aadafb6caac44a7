/*
 * Checks the helpers that show file names on a terminal. A name of printable text comes back from
 * escapedName unchanged and from quotedName in double quotes. In the cases below, a name with
 * control bytes, C1 controls or invalid UTF-8 comes back from both in shell quoting: plain runs go
 * in single quotes and each bad byte as a $'…' octal or letter escape.
 */
#include <gtest/gtest.h>

#include "cli/terminal_text.h"

namespace quenmoor::cli {
namespace {

TEST(TerminalText, OrdinaryNamesAreShownAsTheyAre) {
    // Spaces, apostrophes, a leading dash, accented and CJK UTF-8, and the empty name all count as
    // ordinary.
    for (const char* name :
         {"a.gs0", "saves/my saves/slot 1.gs0", "café.gs0", "日本.gs1", "it's.gs2", "-x.gs3", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(escapedName(name), name);
        EXPECT_EQ(quotedName(name), "\"" + std::string(name) + "\"");
    }
}

TEST(TerminalText, OtherNamesAreWrittenInTheShellsQuoting) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // Once quoting is needed, an apostrophe closes the quote, is written as \' and reopens it; a
    // lone 0xE9 is not valid UTF-8, so it shows as \351.
    const Case cases[] = {
        {"x\nStars Left: 250\ny", R"('x'$'\n''Stars Left: 250'$'\n''y')"},
        {"a\tb", R"('a'$'\t''b')"},
        {"\x1b[31mred", R"($'\033''[31mred')"},
        {"caf\xe9.gs0", R"('caf'$'\351''.gs0')"},
        {"it's\n", R"('it'\''s'$'\n')"},
        {"\r\n", R"($'\r\n')"},
        {"\xc2\x9b"
         "2J",
         R"($'\302\233''2J')"}, // U+009B, a terminal's one-byte escape
        {"\x7f", R"($'\177')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(escapedName(c.name), c.shown);
        EXPECT_EQ(quotedName(c.name), c.shown);
    }
}

} // namespace
} // namespace quenmoor::cli
