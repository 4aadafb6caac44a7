/*
 * Turns names into text fit to show on a terminal or in a message. escapedName leaves a name alone
 * when every character is printable; otherwise it writes the name in shell quoting, moving between
 * plain '...' for printable runs and $'...' for escaped bytes. quotedName puts double quotes round
 * an ordinary name and hands any other to escapedName. Both walk the text with forEachCharacter,
 * which passes each UTF-8 character, or a lone malformed byte, to a callback, and both judge each
 * piece with isPrintableCharacter.
 */
#include "platform/shown_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/utf8.h"

namespace quenmoor {
namespace {

// The characters of `text`; a byte that starts no well-formed character stands alone.
template <class Visit> void forEachCharacter(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t n = utf8CharacterLength(text);
        // A length of 0 marks a malformed start; taking that one byte alone still moves the loop
        // forward, so any input ends.
        visit(text.substr(0, n ? n : 1));
        text.remove_prefix(n ? n : 1);
    }
}

// An empty name has no characters and counts as ordinary.
bool isOrdinary(std::string_view name) {
    bool ordinary = true;
    forEachCharacter(name,
                     [&](std::string_view c) { ordinary = ordinary && isPrintableCharacter(c); });
    return ordinary;
}

void appendEscapedByte(std::string& out, std::uint8_t byte) {
    switch (byte) {
    case '\a':
        out += "\\a";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\v':
        out += "\\v";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default: {
        char octal[5];
        // Five bytes hold a backslash, three octal digits and the terminator; a byte is at most
        // 0377, so it always fits (0x1B gives \033).
        std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
        out += octal;
    }
    }
}

} // namespace

std::string escapedName(std::string_view name) {
    if (isOrdinary(name))
        return std::string(name);
    // Which quoting is open in `out`: none, plain single quotes, or $'...'.
    enum class In { Nothing, Quotes, Dollar } in = In::Nothing;
    std::string out;
    // Closes the open quoting before opening the other kind, so "a\nb" becomes 'a'$'\n''b'.
    const auto enter = [&](In where) {
        if (in == where)
            return;
        if (in != In::Nothing)
            out += '\'';
        out += where == In::Dollar ? "$'" : "'";
        in = where;
    };
    forEachCharacter(name, [&](std::string_view c) {
        if (!isPrintableCharacter(c)) {
            enter(In::Dollar);
            // A malformed sequence is escaped byte by byte, so 0xFF comes out as \377.
            for (char byte : c)
                appendEscapedByte(out, static_cast<std::uint8_t>(byte));
        } else if (c == "'") {
            // No quoting can hold a bare single quote: the open one is closed and the quote
            // written outside it, so it's becomes 'it'\''s'.
            if (in != In::Nothing)
                out += '\'';
            out += "\\'";
            in = In::Nothing;
        } else {
            enter(In::Quotes);
            out.append(c);
        }
    });
    if (in != In::Nothing)
        out += '\'';
    return out;
}

std::string quotedName(std::string_view name) {
    if (isOrdinary(name))
        return "\"" + std::string(name) + "\"";
    return escapedName(name);
}

} // namespace quenmoor
