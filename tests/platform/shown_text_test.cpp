/*
 * Checks how escapedName and quotedName show a file name. A name of printable characters is
 * returned unchanged by escapedName, including a space, an apostrophe, a leading dash, non-Latin
 * or right-to-left letters, or an empty name. quotedName gives the same name wrapped in double
 * quotes. Any other name, with control bytes, bytes that are not UTF-8, or characters that reorder
 * or hide text, comes out of both functions in the shell's $'...' quoting.
 */
#include <gtest/gtest.h>

#include "platform/shown_text.h"

namespace quenmoor {
namespace {

TEST(ShownText, OrdinaryNamesAreShownAsTheyAre) {
    for (const char* name :
         {"a.gs0", "saves/my saves/slot 1.gs0", "café.gs0", "日本.gs1", "it's.gs2", "-x.gs3", "",
          "\u05E9\u05DC\u05D5\u05DD.gs0", "\u0627\u0644.gs1"}) {
        // Each failure is labelled with the name that caused it, so one bad name among the nine
        // can be found.
        SCOPED_TRACE(name);
        EXPECT_EQ(escapedName(name), name);
        EXPECT_EQ(quotedName(name), "\"" + std::string(name) + "\"");
    }
}

// Plain runs go in single quotes and each awkward run goes in one $'...', so "\r\n" stays one
// $'\r\n' piece. Bytes without a letter escape become three-digit octal, as 0xE9 becomes \351. An
// apostrophe closes the quote and is written '\'' as in 'it'\''s'.
TEST(ShownText, OtherNamesAreWrittenInTheShellsQuoting) {
    struct Case {
        std::string name;
        std::string shown;
    };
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
        // Characters that change how the rest of a line reads, or are not seen at all: a name
        // "evil\u202Eexe.gs0" would show as "evilgs0.exe".
        {"evil\u202Eexe.gs0", R"('evil'$'\342\200\256''exe.gs0')"},
        {"a\u202Ab\u202Bc\u202Cd\u202De",
         R"('a'$'\342\200\252''b'$'\342\200\253''c'$'\342\200\254''d'$'\342\200\255''e')"},
        {"\u2066x\u2067y\u2068z\u2069",
         R"($'\342\201\246''x'$'\342\201\247''y'$'\342\201\250''z'$'\342\201\251')"},
        {"l\u200Er\u200Fa\u061C", R"('l'$'\342\200\216''r'$'\342\200\217''a'$'\330\234')"},
        {"zero\u200Bwidth\u200C\u200D",
         R"('zero'$'\342\200\213''width'$'\342\200\214\342\200\215')"},
        {"line\u2028para\u2029", R"('line'$'\342\200\250''para'$'\342\200\251')"},
        {"\uFEFFbom\u2060join\u2064",
         R"($'\357\273\277''bom'$'\342\201\240''join'$'\342\201\244')"},
        {"soft\u00ADhyphen", R"('soft'$'\302\255''hyphen')"},
        {"tag\U000E0041", R"('tag'$'\363\240\201\201')"},
    };
    for (const Case& c : cases) {
        // The label is the expected text rather than the name, because a raw name with escapes or
        // direction marks would garble the failure log.
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(escapedName(c.name), c.shown);
        EXPECT_EQ(quotedName(c.name), c.shown);
    }
}

} // namespace
} // namespace quenmoor
