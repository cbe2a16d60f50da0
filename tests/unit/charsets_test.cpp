// Character sets: round trips for every character both sets hold, best fits
// for the rest, UTF-8 at the host boundary, and texts as a terminal is
// shown them.
#include <gtest/gtest.h>

#include <string>

#include "platform/charset_tables.h"
#include "platform/charsets.h"
#include "platform/shown_text.h"
#include "platform/win16.h"

namespace {

// A value above 127 may turn negative in the cast where char is signed, but its bit pattern stays
// the byte meant.
std::string Byte(int b) {
    return std::string(1, static_cast<char>(b));
}

// Two bytes are twins when both tables give them the same Unicode value. Byte 0 is left out
// because these calls work on NUL-terminated text, where it would be the end.
TEST(Charsets, EveryCharacterBothSetsHoldRoundTrips) {
    int shared = 0;
    for (int oem = 1; oem < 256; ++oem) {
        for (int ansi = 1; ansi < 256; ++ansi) {
            if (OemToUnicodeTable[oem] != AnsiToUnicodeTable[ansi]) {
                continue;
            }
            ++shared;
            char text[2] = {static_cast<char>(oem), 0};
            OemToAnsi(text, text);
            EXPECT_EQ(static_cast<uint8_t>(text[0]), ansi) << "DOS byte " << oem;
            // Starts from the result of the first conversion, so the pair is checked there and
            // back in the same buffer.
            AnsiToOem(text, text);
            EXPECT_EQ(static_cast<uint8_t>(text[0]), oem) << "Windows byte " << ansi;
        }
    }
    // Keeps the test from passing with hardly any pair compared: ASCII alone gives 127 pairs (1 to
    // 127), so more than 50 must come from the upper halves.
    EXPECT_GT(shared, 127 + 50);  // ASCII and most accented letters
}

// Each expected character is ASCII, so it compares as a plain char without the uint8_t cast that
// high bytes need.
TEST(Charsets, BestFitForCharactersWithoutTwin) {
    struct Case {
        const char* what;
        int from;
        bool fromOem;
        char expected;
    };
    const Case cases[] = {
        {"A tilde has no DOS twin", 0xC3, false, 'A'},
        {"o tilde", 0xF5, false, 'o'},
        {"Y acute", 0xDD, false, 'Y'},
        {"euro sign", 0x80, false, 'E'},
        {"undefined Windows byte 81h", 0x81, false, '?'},
        {"three quarters", 0xBE, false, '?'},
        {"box drawing horizontal", 0xC4, true, '-'},
        {"box drawing vertical", 0xB3, true, '|'},
        {"box drawing corner", 0xDA, true, '+'},
        {"greek alpha", 0xE0, true, 'a'},
        {"full block", 0xDB, true, '?'},
    };
    for (const auto& c : cases) {
        char text[2] = {static_cast<char>(c.from), 0};
        if (c.fromOem) {
            OemToAnsi(text, text);
        } else {
            AnsiToOem(text, text);
        }
        EXPECT_EQ(text[0], c.expected) << c.what;
    }
}

TEST(Charsets, ControlCharactersAndAsciiStay) {
    char buffer[128];
    char converted[128];
    for (int i = 0; i < 128; ++i) {
        buffer[i] = static_cast<char>(i);
    }
    // The buffer starts with byte 0, so only the calls that take a length can convert it, and the
    // strings compared need their explicit 128.
    OemToAnsiBuff(buffer, converted, 128);
    EXPECT_EQ(std::string(buffer, 128), std::string(converted, 128));
    AnsiToOemBuff(buffer, converted, 128);
    EXPECT_EQ(std::string(buffer, 128), std::string(converted, 128));
    // Below 80h both sets are ASCII, also on their way to UTF-8.
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(OemToUnicodeTable[i], i);
        EXPECT_EQ(AnsiToUnicodeTable[i], i);
    }
    EXPECT_EQ(OemToUtf8(std::string(buffer, 128)), std::string(buffer, 128));
    EXPECT_EQ(AnsiToUtf8(std::string(buffer, 128)), std::string(buffer, 128));
}

TEST(Charsets, BuffConvertsExactlyLengthBytesAcrossNul) {
    char text[] = {'\x81', '\0', '\x81', '\x81'};  // DOS u-umlaut, NUL, ...
    // Length 3 covers indexes 0 to 2: the NUL at 1 must not stop the conversion, and the 81h at 3
    // shows where it ends.
    OemToAnsiBuff(text, text, 3);
    EXPECT_EQ(static_cast<uint8_t>(text[0]), 0xFC);
    EXPECT_EQ(text[1], '\0');
    EXPECT_EQ(static_cast<uint8_t>(text[2]), 0xFC);
    EXPECT_EQ(static_cast<uint8_t>(text[3]), 0x81);  // past the length: untouched
}

// Holds only if no two bytes of a set share a UTF-8 form, undefined Windows bytes such as 81h
// included.
TEST(Charsets, Utf8RoundTripsEveryByteOfEachSet) {
    for (int b = 1; b < 256; ++b) {
        EXPECT_EQ(Utf8ToOem(OemToUtf8(Byte(b))), Byte(b)) << "DOS byte " << b;
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(Byte(b))), Byte(b)) << "Windows byte " << b;
    }
}

TEST(Charsets, Utf8Conversions) {
    // The literals are split because a hex escape swallows every hex digit after it, and "be"
    // would count as two more.
    EXPECT_EQ(OemToUtf8("\x84" "berall"), "\xC3\xA4" "berall");  // DOS a-umlaut
    EXPECT_EQ(AnsiToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(Utf8ToOem("caf\xC3\xA9"), "caf\x82");
    EXPECT_EQ(Utf8ToOem("\xC3\x83"), "A");                // A tilde: best fit
    EXPECT_EQ(Utf8ToAnsi("\xE2\x94\x80"), "-");           // box drawing
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");           // CJK: no fit
    // FFh never occurs in UTF-8 and C3h lacks its second byte; each becomes one question mark, and
    // the b between them survives.
    EXPECT_EQ(Utf8ToOem("a\xFF" "b\xC3"), "a?b?");        // malformed bytes
    // Decoded loosely, C0h AFh would give 2Fh, a path separator; instead each byte is replaced.
    EXPECT_EQ(Utf8ToOem("\xC0\xAF"), "??");               // overlong slash
}

// Fitting means an exact twin: A tilde converts to a DOS "A" by best fit, yet does not fit.
TEST(Charsets, RepresentableChecks) {
    EXPECT_TRUE(Utf8FitsOem("plain ASCII"));
    EXPECT_TRUE(Utf8FitsOem("\xE2\x94\x80 \xC3\xA4"));   // box line, a-umlaut
    EXPECT_FALSE(Utf8FitsOem("\xC3\x83"));               // A tilde
    EXPECT_TRUE(Utf8FitsAnsi("\xC3\x83\xE2\x82\xAC"));   // A tilde, euro
    EXPECT_FALSE(Utf8FitsAnsi("\xE2\x94\x80"));          // box line
    EXPECT_FALSE(Utf8FitsAnsi("\xE4\xB8\xAD"));
    // Malformed input counts as not fitting, although the conversion itself would still return
    // text.
    EXPECT_FALSE(Utf8FitsOem("bad \xFF"));
}

// In UTF-8 mode both sets are UTF-8: every conversion passes the bytes as
// they are (malformed ones too, so a name on disk opens again), every
// string fits, and the classic mode comes back unchanged.
TEST(Charsets, Utf8ModeMakesEveryConversionTheIdentity) {
    const std::string names[] = {"æ¥æ¬.txt", "â¬" "uro", "café", "aÿ" "b"};
    SetCharsetMode(CharsetMode::Utf8);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OemToUtf8(name), name);
        EXPECT_EQ(AnsiToUtf8(name), name);
        EXPECT_EQ(Utf8ToOem(name), name);
        EXPECT_EQ(Utf8ToAnsi(name), name);
        EXPECT_TRUE(Utf8FitsOem(name));
        EXPECT_TRUE(Utf8FitsAnsi(name));
        char buffer[32] = {};
        OemToAnsi(name.c_str(), buffer);
        EXPECT_EQ(buffer, name);
        AnsiToOem(buffer, buffer);
        EXPECT_EQ(buffer, name);
        OemToAnsiBuff(name.c_str(), buffer, static_cast<UINT>(name.size()));
        EXPECT_EQ(std::string(buffer, name.size()), name);
    }
    SetCharsetMode(CharsetMode::Classic);
    EXPECT_EQ(AnsiToUtf8("café"), "cafÃ©");
    EXPECT_FALSE(Utf8FitsOem(names[0]));
}

// Every control character escaped, C1 ones of UTF-8 among them, and every
// byte that is no part of a well-formed character; line feeds and tabs kept
// by the forms of several lines; the rest as it stands. The
// Windows set's form escapes its unassigned bytes (C1 code points in
// Unicode) and keeps its letters.
TEST(Charsets, ShownTextEscapesControls) {
    const struct {
        std::string text, oneLine, lines;
    } cases[] = {
        {"plain é text", "plain é text", "plain é text"},
        {"a\nb\tc", "a\\nb\\tc", "a\nb\tc"},
        {"hide\r\x1B[2K\x1B[1A", "hide\\x0D\\x1B[2K\\x1B[1A", "hide\\x0D\\x1B[2K\\x1B[1A"},
        {"t\x1B]2;x\x07\x7F\x01", "t\\x1B]2;x\\x07\\x7F\\x01", "t\\x1B]2;x\\x07\\x7F\\x01"},
        {"csi\xC2\x9B" "2J \xC2\xA0", "csi\\u009B2J \xC2\xA0", "csi\\u009B2J \xC2\xA0"},
        // Bytes of no well-formed sequence: a lone 9Bh is CSI to a terminal of
        // 8-bit controls, an overlong form one to a lax decoder.
        {"lone\x9B" "2J", "lone\\x9B2J", "lone\\x9B2J"},
        {"long\xE0\x82\x9Bz\xC3", "long\\xE0\\x82\\x9Bz\\xC3", "long\\xE0\\x82\\x9Bz\\xC3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OneLine(c.text), c.oneLine) << c.text;
        EXPECT_EQ(ShownLines(c.text), c.lines) << c.text;
    }
    EXPECT_EQ(ShownAnsiLines("caf\xE9\x81\x1B\n\x80"), "caf\xE9\\u0081\\x1B\n\x80");
}

}  // namespace
