// Decoding the bytes a terminal sends: keys and their sequences, Alt,
// characters of both sets, mouse reports of both forms, and sequences cut
// short by the end of what has been read.
#include "backends/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/charsets.h"
#include "platform/win16.h"

namespace {

// An event as a short text: "key 26", "key 9 shift", "char E9", "alt X",
// "press 4,9", "release 4,9", "resize", "redraw".
std::string Describe(const InputEvent& event) {
    char text[40];
    switch (event.kind) {
    case InputKind::Key:
        std::snprintf(text, sizeof text, "key %d%s%s", event.virtualKey, event.shift ? " shift" : "",
                      event.control ? " control" : "");
        return text;
    case InputKind::Char: std::snprintf(text, sizeof text, "char %02X", event.character); return text;
    case InputKind::AltChar: return std::string("alt ") + static_cast<char>(event.character);
    case InputKind::Press: std::snprintf(text, sizeof text, "press %d,%d", event.row, event.col); return text;
    case InputKind::Release:
        std::snprintf(text, sizeof text, "release %d,%d", event.row, event.col);
        return text;
    case InputKind::Resize: return "resize";
    case InputKind::Redraw: return "redraw";
    case InputKind::None: break;
    }
    return "none";
}

// The events of the first key of bytes, and how many bytes it took.
std::string Decode(const std::string& bytes, bool complete, size_t& used) {
    std::vector<InputEvent> events;
    used = DecodeInput(bytes, complete, events);
    std::string text;
    for (const InputEvent& event : events) {
        text += (text.empty() ? "" : "; ") + Describe(event);
    }
    return text;
}

struct Case {
    const char* bytes;
    bool complete;
    size_t used;
    const char* events;
};

void ExpectCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        size_t used = 0;
        EXPECT_EQ(Decode(c->bytes, c->complete, used), c->events)
            << "bytes: " << testing::PrintToString(c->bytes);
        EXPECT_EQ(used, c->used) << "bytes: " << testing::PrintToString(c->bytes);
    }
}

TEST(TerminalKeys, KeysAndTheirSequences) {
    const Case cases[] = {
        // The cursor keys in the normal and the application form; what
        // follows a sequence is left for the next call.
        {"\x1b[A", false, 3, "key 38"},
        {"\x1bOD"
         "x",
         false, 3, "key 37"},
        {"\x1b[H", false, 3, "key 36"},
        {"\x1b[F", false, 3, "key 35"},
        {"\x1bOH", false, 3, "key 36"},
        {"\x1b[1~", false, 4, "key 36"},
        {"\x1b[4~", false, 4, "key 35"},
        {"\x1b[3~", false, 4, "key 46"},
        {"\x1b[Z", false, 3, "key 9 shift"},
        {"\x1bOM", false, 3, "key 13"},
        // Keys that mean nothing here are taken whole and give no event.
        {"\x1b[5~", false, 4, ""},
        {"\x1b[15~", false, 5, ""},
        {"\x1bOP", false, 3, ""},
        {"\x1b[1;5C", false, 6, ""},
        {"\x1b[200~", false, 6, ""},
        {"\x1b[[A"
         "b",
         false, 4, ""},  // the Linux console's F1
        {"\x1b[[", false, 0, ""},
        // Control characters.
        {"\r", false, 1, "key 13"},
        {"\n", false, 1, "key 13"},
        {"\t", false, 1, "key 9"},
        {"\x7f", false, 1, "key 8"},
        {"\x08", false, 1, "key 8"},
        {"\x03", false, 1, "key 67 control"},
        {"\x0c", false, 1, "redraw"},
        {"\x01", false, 1, ""},
        {" ", false, 1, "key 32"},
        {"a", false, 1, "key 65"},
        {"Q", false, 1, "key 81 shift"},
        {"7", false, 1, "key 55"},
        {"/", false, 1, "char 2F"},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

// An Escape waits for what follows it until the escape delay has passed.
TEST(TerminalKeys, EscapeAltAndSequencesCutShort) {
    const Case cases[] = {
        {"\x1b", false, 0, ""},
        {"\x1b", true, 1, "key 27"},
        {"\x1b\x1b[A", false, 1, "key 27"},
        {"\x1bh", false, 2, "alt H"},
        {"\x1bH", false, 2, "alt H"},
        {"\x1b[", false, 0, ""},
        {"\x1b[", true, 2, "alt ["},
        {"\x1bO", true, 2, "alt O"},
        {"\x1b[1;", false, 0, ""},
        {"\x1b[1;", true, 4, ""},
        {"\x1b[M\x20", false, 0, ""},
        {"\x1b\r", false, 1, "key 27"},
        // A sequence broken by a byte that cannot be in it: dropped up to
        // that byte.
        {"\x1b[1\x1b[A", false, 3, ""},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

TEST(TerminalKeys, MouseReportsOfBothForms) {
    const Case cases[] = {
        // Older form: button + 32, column + 33, row + 33 (cells from 0).
        {"\x1b[M\x20\x2a\x25", false, 6, "press 4,9"},
        {"\x1b[M\x23\x2a\x25", false, 6, "release 4,9"},
        {"\x1b[M\x21\x2a\x25", false, 6, ""},  // the middle button
        {"\x1b[M\x60\x2a\x25", false, 6, ""},  // the wheel
        {"\x1b[M\x40\x2a\x25", false, 6, ""},  // motion with the button down
        // SGR form: button; column; row (from 1), M press, m release.
        {"\x1b[<0;10;5M", false, 10, "press 4,9"},
        {"\x1b[<0;10;5m", false, 10, "release 4,9"},
        {"\x1b[<0;300;120M", false, 13, "press 119,299"},
        {"\x1b[<2;10;5M", false, 10, ""},
        {"\x1b[<64;10;5M", false, 11, ""},
        {"\x1b[<32;10;5M", false, 11, ""},
        {"\x1b[<0;10M", false, 8, ""},
        {"\x1b[<0;10;", false, 0, ""},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

// A character of the Windows set is one Char; in UTF-8 mode the set is
// UTF-8 and each byte of the character is a Char of its own. A character
// cut short waits for its other bytes; a malformed byte is dropped alone.
TEST(TerminalKeys, CharactersOfBothSets) {
    SetCharsetMode(CharsetMode::Classic);
    const Case classic[] = {
        {"\xc3\xa9", false, 2, "char E9"},
        {"\xe2\x82\xac", false, 3, "char 80"},  // the euro sign
        {"\xe2\x86\x92", false, 3, "char 3F"},  // an arrow the set lacks: '?'
        {"\xc3", false, 0, ""},
        {"\xc3", true, 1, ""},
        {"\xe2\x82", false, 0, ""},
        {"\xa9x", false, 1, ""},
        {"\xc3x", false, 1, ""},
        {"\xc2\x85", false, 2, ""},  // a C1 control character
        {"\x1b\xc3\xa9", false, 3, "alt \xe9"},
        {"\x1b\xc3", false, 0, ""},
    };
    ExpectCases(std::begin(classic), std::end(classic));
    SetCharsetMode(CharsetMode::Utf8);
    const Case utf8[] = {
        {"\xc3\xa9", false, 2, "char C3; char A9"},
        {"\xe2\x86\x92", false, 3, "char E2; char 86; char 92"},
    };
    ExpectCases(std::begin(utf8), std::end(utf8));
    SetCharsetMode(CharsetMode::Classic);
}

}  // namespace
