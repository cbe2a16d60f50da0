// The string calls: bounded copy and comparison in the Windows set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win16.h"

namespace {

TEST(Strings, LstrcpynCopiesAtMostSizeMinusOneAndTerminates) {
    struct Case {
        int size;
        const char* expected;
    };
    // The size counts the terminator: 4 leaves room for three characters, and 5 is the first that
    // takes all of "abcd".
    const Case cases[] = {{1, ""}, {2, "a"}, {4, "abc"}, {5, "abcd"}, {6, "abcd"}};
    for (const auto& c : cases) {
        char buffer[8];
        std::memset(buffer, '#', sizeof buffer);
        lstrcpyn(buffer, "abcd", c.size);
        EXPECT_STREQ(buffer, c.expected) << c.size;
        for (int i = c.size; i < 8; ++i) {
            EXPECT_EQ(buffer[i], '#') << "size " << c.size << " wrote byte " << i;
        }
    }
    char untouched = '#';
    // Size 0 leaves no room even for the terminator, so the one byte must stay as it was.
    lstrcpyn(&untouched, "abc", 0);
    EXPECT_EQ(untouched, '#');
}

TEST(Strings, CopyConcatenateLength) {
    char buffer[32];
    EXPECT_EQ(lstrcpy(buffer, "C:\\TEMP"), buffer);
    EXPECT_EQ(lstrcat(buffer, "\\A.TXT"), buffer);
    EXPECT_STREQ(buffer, "C:\\TEMP\\A.TXT");
    EXPECT_EQ(lstrlen(buffer), 13);
    EXPECT_EQ(lstrlen(""), 0);
}

TEST(Strings, LstrcmpiIgnoresCaseInTheWindowsSet) {
    EXPECT_EQ(lstrcmpi("C:\\Temp\\ORVANE", "c:\\temp\\orvane"), 0);
    EXPECT_EQ(lstrcmpi("\xC4PFEL", "\xE4pfel"), 0);   // A-umlaut / a-umlaut
    // The literals are split because a hex escape would take the following a or A as one more
    // digit.
    EXPECT_EQ(lstrcmpi("\x8A" "a", "\x9A" "A"), 0);   // S-caron
    // These codes lie 0x20 apart just like the A-umlaut pair, so folding by that distance alone
    // would make them equal.
    EXPECT_NE(lstrcmpi("\xD7", "\xF7"), 0);           // multiply is no letter
    EXPECT_LT(lstrcmpi("abc", "ABD"), 0);
    EXPECT_GT(lstrcmpi("abd", "ABC"), 0);
    EXPECT_LT(lstrcmpi("ab", "abc"), 0);
    EXPECT_GT(lstrcmpi("abc", "AB"), 0);
}

}  // namespace
