// The built-in texts and the dialog template, as LoadTexts leaves them.
#include "data/text_table.h"
#include "startup_fixture.h"

namespace {

// Loads the built-in texts through LoadTexts and compares what TextSlot then returns with the
// expected strings, lengths and template bytes. One table of quoted slots drives both the exact
// comparison and the check that message buffers are large enough. Further tests follow the slot
// offsets across the whole area and walk the binary dialog template record by record. The last two
// drive LoadTextBlock with a small block of their own and make an allocation fail, reading the
// results from the state, backend and Catch that the fixture supplies.
class TextBlockTest : public StartupTest {};

// Builds the value from single bytes, so neither the host's byte order nor an odd address matters:
// the bytes 5E 00 give 94.
uint16_t Little16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The high half is widened before the shift, since a promoted 16-bit value could otherwise reach
// the sign bit of int. The bytes 00 00 02 50 give 0x50020000.
uint32_t Little32(const uint8_t* p) {
    return Little16(p) | (static_cast<uint32_t>(Little16(p + 2)) << 16);
}

// Every quoted slot, exactly as the program shows it: double blanks, inner
// quotes, the leading backslash and the trailing blank included.
struct QuotedSlot {
    // The number is stored because the table has gaps: 16, 28 and 31 are not in it, so a row's
    // index is not its slot.
    int slot;
    const char* text;
};

const QuotedSlot QuotedSlots[] = {
    {0, "Abort unzip operation?"},
    {1, "File %s is in use by the system.  Skipping ..."},
    {2, "Unzip Aborted"},
    {3, "Error running command %s"},
    {4, "Error changing to \"Unzip To\" directory"},
    {5, "File %s already exists.  Overwrite file?"},
    {6, "No directory specified."},
    {7, ""},
    {8, "\\TEMP"},
    {9, "TEMP="},
    {10, "%d files unzipped successfully"},
    {11, "To unzip all files in %s to the specified directory press the Unzip button."},
    {12, "Orvane"},
    {13, "extensions"},
    {14, "When Done Unzipping &Run: "},
    {15, ""},
    {17, "Can't create output file: %s"},
    {18, "Unsupported compression method"},
    {19, "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file "
         "transfer error."},
    {20, "Invalid ZIP header.  Possible cause: file transfer error."},
    {21, "Could not create %s - aborting unzip operation"},
    {22, "Unzipping %s"},
    {23, "Error writing to %s.  Possible cause: disk full."},
    {24, "Error reading %s.  Possible cause: bad disk or file transfer error."},
    {25, "I/O error on file.  Possible cause: file transfer error."},
    {26, "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to the "
         "directory specified in the \"Unzip To Directory\" field. This directory will be "
         "created if it does not exist.\n\nYou can also unzip this file with a standard zip "
         "utility like Orvane or PKUNZIP."},
    {27, "ZIP is damaged or has been changed since it was created"},
    {29, ""},
    {30, ""},
};

TEST_F(TextBlockTest, EveryQuotedSlotHoldsItsTextExactly) {
    LoadTexts();
    for (const QuotedSlot& quoted : QuotedSlots) {
        // An empty slot must be an empty string, not null: EXPECT_STREQ treats the two as
        // different.
        EXPECT_STREQ(TextSlot(quoted.slot), quoted.text) << "slot " << quoted.slot;
    }
    // These lengths check the loaded text without going through the table. A line feed counts as
    // one character and a %s as two.
    EXPECT_EQ(std::strlen(TextSlot(HelpText)), 270u);
    EXPECT_EQ(std::strlen(TextSlot(CrcMismatch)), 92u);
}

// A text that names a path holds the whole of one of 261 characters, its
// numbers (8 hex digits at most) included: the help text in a buffer of its
// own, every other in MessageTextSize.
TEST_F(TextBlockTest, TextsWithAPathHoldAWholePath) {
    LoadTexts();
    for (const QuotedSlot& quoted : QuotedSlots) {
        if (quoted.slot != HelpText && std::strstr(quoted.text, "%s") != nullptr) {
            // The sum is generous, since the conversions themselves stay counted. The longest, the
            // CRC text, needs 92 + 16 characters plus the path, and the strict comparison leaves a
            // byte for the terminator.
            EXPECT_LT(std::strlen(quoted.text) + 2 * 8 + PathBufferSize - 1, size_t{MessageTextSize})
                << "slot " << quoted.slot;
        }
    }
    EXPECT_LT(std::strlen(TextSlot(HelpText)), 300u);
}

TEST_F(TextBlockTest, UtilityMissingAndAboutTextHaveTheirShape) {
    LoadTexts();
    std::string missing = TextSlot(UtilityMissing);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(missing.rfind("Orvane not found on your system.\n\n", 0), 0u) << missing;
    EXPECT_GT(missing.size(), std::strlen("Orvane not found on your system.\n\n"));

    std::string about = TextSlot(AboutText);
    EXPECT_EQ(about.rfind("Orvane Self-Extractor 1.0\nCopyright ", 0), 0u) << about;
    EXPECT_NE(about.find('\n', about.find("Copyright")), std::string::npos);
    EXPECT_EQ(about.find('\r'), std::string::npos);
}

TEST_F(TextBlockTest, SlotsFollowEachOtherAndTheRestOfTheAreaIsZero) {
    LoadTexts();
    EXPECT_EQ(TextTableOffsets[0], 0);
    for (int n = 1; n < 32; ++n) {
        // The one added is the terminator. Slot 0 has 22 characters, so slot 1 starts at 23, and
        // an empty slot still takes one byte.
        EXPECT_EQ(TextTableOffsets[n], TextTableOffsets[n - 1] + std::strlen(TextSlot(n - 1)) + 1)
            << "slot " << n;
    }
    // The template holds zero bytes of its own, so its length comes from a constant and not from
    // strlen.
    EXPECT_EQ(TextTableOffsets[31] + DialogTemplateLength, TextTableDecodedLength);
    for (int i = TextTableDecodedLength; i < TextBlockSize; ++i) {
        ASSERT_EQ(state.textBlock[i], 0) << "byte " << i;
    }
}

// The template as the dialog manager reads it: a 32-byte header, then the
// twelve control records at their places, the last one the status line.
TEST_F(TextBlockTest, DialogTemplateHasItsHeaderAndTwelveControls) {
    LoadTexts();
    // Read as unsigned bytes, because 0xC4 in a signed char would be negative and never equal the
    // expected value.
    const auto* t = reinterpret_cast<const uint8_t*>(TextSlot(DialogTemplate));
    EXPECT_EQ(t[0], 0xC4);
    EXPECT_EQ(t[1], 0x00);
    EXPECT_EQ(t[2], 0xC8);
    EXPECT_EQ(t[3], 0x90);
    EXPECT_EQ(t[4], 12);
    EXPECT_EQ(Little16(t + 5), 94);
    EXPECT_EQ(Little16(t + 7), 23);
    EXPECT_EQ(Little16(t + 9), 230);
    EXPECT_EQ(Little16(t + 11), 114);
    // The OR is zero just when all three bytes are.
    EXPECT_EQ(t[13] | t[14] | t[15], 0);
    EXPECT_EQ(Little16(t + 16), 8);
    // The name's 13 characters and terminator fill bytes 18 to 31, which is why the first control
    // starts at 32.
    EXPECT_STREQ(reinterpret_cast<const char*>(t + 18), "MS Sans Serif");

    struct Control {
        size_t at;
        int id;
        uint8_t kind;
        int x, y, cx, cy;
        uint32_t style;
        const char* text;
    };
    const Control expected[] = {
        {32, 101, 0x82, 6, 6, 162, 19, 0x50020000, ""},
        {49, 105, 0x82, 6, 27, 74, 8, 0x50020000, "Unzip To &Directory: "},
        {87, 106, 0x81, 6, 39, 162, 12, 0x50810080, ""},
        {104, 102, 0x80, 6, 56, 161, 10, 0x50010003, "&Overwrite Files Without Prompting"},
        {155, 111, 0x80, 6, 70, 166, 10, 0x50010003, ""},
        {172, 1, 0x80, 174, 6, 50, 14, 0x50010001, "&Unzip"},
        {195, 113, 0x80, 174, 24, 50, 14, 0x50010000, "Run &Orvane"},
        {223, 2, 0x80, 174, 42, 50, 14, 0x50010000, "&Close"},
        {246, 104, 0x80, 174, 78, 50, 14, 0x50010000, "&Help"},
        {268, 112, 0x80, 174, 60, 50, 14, 0x50010000, "&About"},
        {291, 103, 0x82, 17, 82, 153, 8, 0x50020000, ""},
        {308, 109, 0x82, 0, 100, 230, 8, 0x50020001, ""},
    };
    // Recomputed from each record's own length, so the places in the table are checked and not
    // trusted. The second record has 21 characters of text: 49 + 15 + 21 + 1 + 1 = 87.
    size_t at = 32;
    for (const Control& c : expected) {
        // Stops the test at the first wrong place, since all later reads would start from it.
        ASSERT_EQ(at, c.at) << "control " << c.id;
        const uint8_t* r = t + at;
        EXPECT_EQ(Little16(r), c.x);
        EXPECT_EQ(Little16(r + 2), c.y);
        EXPECT_EQ(Little16(r + 4), c.cx);
        EXPECT_EQ(Little16(r + 6), c.cy);
        EXPECT_EQ(Little16(r + 8), c.id);
        EXPECT_EQ(Little32(r + 10), c.style) << "control " << c.id;
        EXPECT_EQ(r[14], c.kind);
        EXPECT_STREQ(reinterpret_cast<const char*>(r + 15), c.text);
        size_t textEnd = 15 + std::strlen(c.text) + 1;
        EXPECT_EQ(r[textEnd], 0) << "creation data of control " << c.id;
        at += textEnd + 1;
    }
    // The last record starts at 308 and takes 17 bytes, so the walk must end at 325 with nothing
    // left over.
    EXPECT_EQ(at, DialogTemplateLength);
}

// The texts are stored in the DOS set and shown in the Windows set; the
// template's bytes stay as decoded, though its style bytes lie at 0x80 and
// above too.
TEST_F(TextBlockTest, TextsAreConvertedToTheWindowsSetButNotTheTemplate) {
    // Six bytes of text, then six that play the template. The 0x82 among the latter would change
    // if the conversion ran past the text.
    const Bytes decoded = {'G', 'r', 0x81, 0xE1, 'e', 0, 0xC4, 0x00, 0xC8, 0x90, 0x82, 0};
    Bytes block = RawDeflate(decoded);
    // The 6 is the offset where the template starts and conversion must stop.
    LoadTextBlock(block.data(), static_cast<uint16_t>(block.size()), 6);
    const auto* area = reinterpret_cast<const uint8_t*>(state.textBlock);
    EXPECT_EQ(Bytes(area, area + 6), (Bytes{'G', 'r', 0xFC, 0xDF, 'e', 0}));  // u-umlaut, sharp s
    EXPECT_EQ(Bytes(area + 6, area + 12), Bytes(decoded.begin() + 6, decoded.end()));
    EXPECT_TRUE(backend.boxes.empty());
}

TEST_F(TextBlockTest, AFailedTextAreaIsAHeaderCorrupt) {
    // Set before the call, so that the first allocation LoadTexts causes is the one that fails.
    FailNthAllocation(1);
    EXPECT_EQ(Catch(LoadTexts), AbortFail);
    ExpectOnlyBox(HeaderCorruptText);
}

}  // namespace
