// wsprintf: the conversions the texts use, and the bound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win16.h"

namespace {

// Formats into a fresh buffer so that each case can be compared.
std::string Format(const char* format, auto... arguments) {
    char buffer[200];
    const int length = wsprintf(buffer, sizeof buffer, format, arguments...);
    // The returned length leaves out the terminator. An EXPECT is needed here, since an ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
    return buffer;
}

TEST(Wsprintf, TextsOfTheProgram) {
    EXPECT_EQ(Format("File %s is in use", "A.TXT"), "File A.TXT is in use");
    EXPECT_EQ(Format("%d files", 1), "1 files");
    EXPECT_EQ(Format("%d|%d", -32768, 0), "-32768|0");
    EXPECT_EQ(Format("%08lx", static_cast<DWORD>(0x1234ABCD)), "1234abcd");
    EXPECT_EQ(Format("%08lx", static_cast<DWORD>(0xBEEF)), "0000beef");
    EXPECT_EQ(Format("%lx %X", static_cast<DWORD>(0xFFFFFFFF), 0xAB), "ffffffff AB");
    EXPECT_EQ(Format("%u %lu", 65535u, static_cast<DWORD>(4000000000u)), "65535 4000000000");
    EXPECT_EQ(Format("%ld", static_cast<LONG>(-2147483647 - 1)), "-2147483648");
    // The sign counts towards the width, so -42 in five places gets two zeros, placed after the
    // minus.
    EXPECT_EQ(Format("[%5d][%-5d][%05d]", 42, 42, -42), "[   42][42   ][-0042]");
    EXPECT_EQ(Format("[%6s][%-6s]", "ab", "ab"), "[    ab][ab    ]");
    EXPECT_EQ(Format("%c%c 100%%", 'o', 'k'), "ok 100%");
    // An unknown conversion and a lone percent sign at the end are copied as they stand.
    EXPECT_EQ(Format("odd %q end %"), "odd %q end %");
}

TEST(Wsprintf, NeverWritesPastTheBound) {
    // The full text has 12 characters, so each of these sizes cuts it: size 1 leaves just the
    // terminator, size 12 leaves "key=0000caf".
    for (size_t size = 1; size <= 12; ++size) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        const int length = wsprintf(buffer, size, "%s=%08lx", "key", static_cast<DWORD>(0xCAFE));
        const std::string full = "key=0000cafe";
        EXPECT_EQ(length, static_cast<int>(std::min(size - 1, full.size()))) << size;
        EXPECT_EQ(std::string(buffer), full.substr(0, size - 1)) << size;
        // The bytes from the bound on must keep their filler.
        for (size_t i = size; i < sizeof buffer; ++i) {
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " written with size " << size;
        }
    }
    char untouched = '#';
    // With size 0 there is no room even for a terminator, so nothing may be written.
    EXPECT_EQ(wsprintf(&untouched, 0, "%s", "x"), 0);
    EXPECT_EQ(untouched, '#');
}

}  // namespace
