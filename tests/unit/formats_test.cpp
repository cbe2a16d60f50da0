// The shared format knowledge: the strict UTF-8 decoder, little-endian
// access, and the record layouts against the application note's offsets.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/dos_path.h"
#include "formats/little_endian.h"
#include "formats/locator_record.h"
#include "formats/dos_path.h"
#include "formats/path_names.h"
#include "formats/utf16.h"
#include "formats/utf8.h"
#include "formats/zip_records.h"

namespace {

struct Utf8Case {
    const char* bytes;
    char32_t code;  // of the first sequence
    // After a malformed sequence the decoder moves on by one byte only, whatever length the first
    // byte announced, so the bytes behind it are looked at again.
    size_t next;    // where the decoder resumes
};

TEST(Utf8, DecodesShortestFormsAndRejectsTheRest) {
    const Utf8Case cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC0\xAF", Utf8Malformed, 1},          // overlong '/'
        {"\xE0\x80\xAF", Utf8Malformed, 1},      // overlong '/', three bytes
        {"\xF0\x82\x82\xAC", Utf8Malformed, 1},  // overlong euro sign
        {"\xED\xA0\x80", Utf8Malformed, 1},      // surrogate D800h
        {"\xED\xBF\xBF", Utf8Malformed, 1},      // surrogate DFFFh
        {"\xF4\x90\x80\x80", Utf8Malformed, 1},  // above 10FFFFh
        {"\x80", Utf8Malformed, 1},              // a lone continuation byte
        {"\xF8\x88\x80\x80\x80", Utf8Malformed, 1},
        {"\xE2\x82", Utf8Malformed, 1},          // cut short
        {"\xC3(", Utf8Malformed, 1},             // no continuation
    };
    for (const Utf8Case& c : cases) {
        const std::string text = c.bytes;
        size_t at = 0;
        EXPECT_EQ(DecodeUtf8(text, at), c.code) << text;
        EXPECT_EQ(at, c.next) << text;
        // A case holds a single sequence, so the whole text is well formed just when that first
        // sequence is.
        EXPECT_EQ(IsWellFormedUtf8(text), c.code != Utf8Malformed) << text;
    }
}

TEST(Utf8, AppendsWhatItDecodes) {
    // 7Fh/80h and 7FFh/800h are the edges where the encoding grows from one to two and from two to
    // three bytes. Four-byte codes cannot occur here, as the argument is cut to 16 bits.
    for (const int code : {0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFD}) {
        std::string text;
        AppendUtf8(text, static_cast<uint16_t>(code));
        size_t at = 0;
        EXPECT_EQ(DecodeUtf8(text, at), static_cast<char32_t>(code));
        EXPECT_EQ(at, text.size());
    }
}

TEST(Utf16, SurrogatePairsBothWaysAndMalformedInputAsReplacement) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e acute, euro, U+1F600
    const std::wstring wide = Utf16FromUtf8(text);
    // Three characters take one unit and the last takes two, also where wchar_t is 32 bits wide.
    // 1F600h - 10000h = F600h; its upper ten bits 3Dh give D83Dh and its lower ten bits 200h give
    // DE00h.
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(static_cast<uint16_t>(wide[2]), 0x20AC);
    EXPECT_EQ(static_cast<uint16_t>(wide[3]), 0xD83D);
    EXPECT_EQ(static_cast<uint16_t>(wide[4]), 0xDE00);
    EXPECT_EQ(Utf8FromUtf16(wide), text);
    // Decoding resumes after one byte, so C0h and AFh each become a replacement character.
    EXPECT_EQ(Utf16FromUtf8("\xC0\xAF"), std::wstring(2, static_cast<wchar_t>(0xFFFD))) << "an overlong '/'";
    EXPECT_EQ(Utf8FromUtf16(std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x"), "\xEF\xBF\xBDx")
        << "a lone surrogate";
}

TEST(LittleEndian, ReadsAndWritesLowByteFirst) {
    uint8_t bytes[4];
    Put32(bytes, 0x04034B50);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "PK\x03\x04");
    EXPECT_EQ(Get32(bytes), LocalHeaderSignature);
    // Bytes 2 and 3 are 03h and 04h, and the lower address holds the low half.
    EXPECT_EQ(Get16(bytes + 2), 0x0403);
    std::vector<uint8_t> out;
    Append16(out, 0x1234);
    Append32(out, 0x89ABCDEF);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}));
}

// The last name of a search: "*" any run, "?" one character (a UTF-8
// sequence is one), ASCII letters in either case, and every other
// character, the host's pattern characters too, as itself.
TEST(DosPath, WildcardsMatchAsTheDosServicesSearch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "", true},
        {"*", "anything.txt", true},
        {"*.txt", "notes.TXT", true},
        {"*.txt", "notes.txt.bak", false},
        {"README", "readme", true},
        {"read?e", "readme", true},
        {"read?e", "reade", false},
        {"?", "\xc3\xa9", true},
        {"??", "\xc3\xa9", false},
        {"caf?.txt", "caf\xc3\xa9.txt", true},
        {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*aab", "aaaab", true},
        {"**x", "x", true},
        {"x*", "y", false},
        {"file[1].txt", "file[1].txt", true},
        {"file[12].txt", "file1.txt", false},
        {"a\\*", "a\\b", true},
        {"a\\*", "ab", false},
        {"\xc4*", "\xe4", false},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcards(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
    }
}

// The offsets the application note gives, signature included.
static_assert(LocalHeaderSize == 30 && CentralHeaderSize == 46 && EndRecordSize == 22);
static_assert(LocalHeaderAt::Flags == 6 && LocalHeaderAt::Method == 8 &&
              LocalHeaderAt::Crc == 14 && LocalHeaderAt::CompressedSize == 18 &&
              LocalHeaderAt::NameLength == 26 && LocalHeaderAt::ExtraLength == 28);
// The central header has one more two-byte field at its start, so these fields lie two bytes later
// than in the local header: Flags 8 for 6, Crc 16 for 14, NameLength 28 for 26.
static_assert(CentralHeaderAt::Flags == 8 && CentralHeaderAt::Crc == 16 &&
              CentralHeaderAt::NameLength == 28 && CentralHeaderAt::CommentLength == 32 &&
              CentralHeaderAt::ExternalAttributes == 38 && CentralHeaderAt::LocalHeaderOffset == 42);
static_assert(EndRecordAt::TotalEntries == 10 && EndRecordAt::DirectoryOffset == 16 &&
              EndRecordAt::CommentLength == 20);
// The CRC lies right behind the eight signature bytes, and the four values follow each other in
// steps of four.
static_assert(LocatorCrcOffset == 8 && LocatorHeaderLengthOffset == 12 &&
              LocatorSettingsOffsetOffset == 16 && LocatorEndRecordOffsetOffset == 20);

}  // namespace

// A path resolved by its text: empty names and "." go, ".." takes the name
// before it but never climbs above the top, and both DOS separators count.
TEST(PathNames, ResolvedByTheirText) {
    struct Case {
        const char* path;
        const char* rooted;
    };
    const Case cases[] = {
        {"", "/"},
        {"/", "/"},
        {"a/b/c", "/a/b/c"},
        {"//a///b/", "/a/b"},
        {"a/./b/.", "/a/b"},
        {"a/b/../c", "/a/c"},
        {"../../a", "/a"},
        {"a/../../b", "/b"},
        {"a\\b/..\\c", "/a/c"},
        {"a/..b/b..", "/a/..b/b.."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RootedPath(ResolvedNames(c.path, [](char at) { return IsSeparator(at); })), c.rooted)
            << c.path;
    }
    std::string split;
    for (const std::string_view name : SplitNames("/a//b/", [](char c) { return c == '/'; })) {
        split += '[';
        split += name;
        split += ']';
    }
    EXPECT_EQ(split, "[][a][][b][]") << "a name on either side of each separator";
}
