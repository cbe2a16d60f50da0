// What the screen sends to the terminal for a text that holds control
// characters: a name or a folder from an archive can hold any, and none
// may reach the terminal as such, in either character set.
#include "backends/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "platform/charsets.h"

namespace {

// The bytes that ShowScreen writes to standard output.
std::string Shown() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const int saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    ShowScreen();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(ends[1]);
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(ends[0]);
    return bytes;
}

// The text drawn in bold (so that its blanks are sent too) shows with each
// control character as a blank, and no control character of C0, DEL or C1
// leaves but the escape sequences of the screen itself.
TEST(TerminalScreen, ControlCharactersOfTextsAreBlanks) {
    struct Case {
        CharsetMode mode;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {CharsetMode::Classic, "a\x1b[2Jb", "a [2Jb"},
        {CharsetMode::Classic, "a\rb\x7f" "c", "a b c"},
        {CharsetMode::Classic, "a\x9d" "b", "a b"},  // an unassigned byte stands for a C1 code point
        {CharsetMode::Utf8, "a\x1b]0;title\x07z", "a ]0;title z"},
        {CharsetMode::Utf8, "a\xc2\x9b" "2Jb", "a 2Jb"},  // U+009B, the one-character CSI
        {CharsetMode::Utf8, "a\xc2\x9d" "0;t\xc2\x9c" "z", "a 0;t z"},
        {CharsetMode::Utf8, "caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SetCharsetMode(c.mode);
        ClearScreen(true);
        PutText(3, 5, c.text, StyleBold, 40);
        const std::string bytes = Shown();
        EXPECT_NE(bytes.find(c.shown), std::string::npos) << c.text;
        for (size_t at = 0; at < bytes.size(); ++at) {
            const unsigned char byte = static_cast<unsigned char>(bytes[at]);
            if (byte == 0x1b) {
                EXPECT_TRUE(at + 1 < bytes.size() && bytes[at + 1] == '[') << c.text;
                continue;
            }
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << c.text << " sends " << int(byte);
            if (byte == 0xc2 && at + 1 < bytes.size()) {
                const unsigned char next = static_cast<unsigned char>(bytes[at + 1]);
                EXPECT_FALSE(next >= 0x80 && next <= 0x9f) << c.text << " sends U+00" << std::hex << int(next);
            }
        }
    }
    SetCharsetMode(CharsetMode::Classic);
}

}  // namespace
