// The header check and the end-record probe on images made here.
#include "startup/header_check.h"
#include "state/bytes_differ.h"

#include "startup_fixture.h"

namespace {

class HeaderCheckTest : public StartupTest {
protected:
    // Runs the check as the start-up does: the values come from the own
    // record, which the image's build step would have filled in.
    int16_t Check(const Image& image) {
        image.SetAsOwn();
        const volatile LocatorRecord& record = OwnLocatorRecord();
        return Catch([&] { CheckHeader(record.headerLength, record.headerCrc, record); });
    }

    int16_t Probe() {
        if (state.textBlock == nullptr) {
            LoadTexts();
        }
        return Catch(ProbeEndRecord);
    }
};

constexpr size_t ProgramSize = 600;
constexpr size_t RecordAt = 400;

TEST_F(HeaderCheckTest, ASoundFilePassesBothChecks) {
    Image image = MakeImage(ProgramSize, RecordAt, RawDeflate({'C', ':', 0, 0, 0, 0}));
    OpenAsOwnFile(image.bytes);
    EXPECT_EQ(Check(image), 0);
    EXPECT_EQ(state.runningCrc, image.crc);
    EXPECT_EQ(Probe(), 0);
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_EQ(LiveAllocationCount(), 4u) << "the header block is released";
}

// Every header byte counts, the settings block's included; only the file's
// own HeaderCrc bytes are taken as zero, and the expected value is the
// loaded record's.
TEST_F(HeaderCheckTest, AnyChangedHeaderByteButTheCrcFieldIsAHeaderCorrupt) {
    const Image sound = MakeImage(ProgramSize, RecordAt, RawDeflate({'C', ':', 0, 0, 0, 0}));
    struct Case {
        size_t offset;
        bool passes;
    };
    const Case cases[] = {
        {0, false},
        {1, false},
        {RecordAt - 1, false},
        {RecordAt, false},      // the signature's first byte: no signature left
        {RecordAt + 7, false},  // its last byte
        {RecordAt + 8, true},   // the four HeaderCrc bytes of the file
        {RecordAt + 11, true},
        {RecordAt + 12, false},  // HeaderLength as the file holds it
        {RecordAt + 23, false},
        {ProgramSize, false},            // the settings block
        {sound.headerLength - 1, false},  // the last header byte
        {sound.headerLength, true},       // the first byte of the archive
    };
    for (const Case& c : cases) {
        Image image = sound;
        image.bytes[c.offset] ^= 0x20;
        backend.boxes.clear();
        OpenAsOwnFile(image.bytes);
        int16_t code = Check(image);
        if (c.passes) {
            EXPECT_EQ(code, 0) << "offset " << c.offset;
        } else {
            EXPECT_EQ(code, AbortFail) << "offset " << c.offset;
            ExpectOnlyBox(HeaderCorruptText);
        }
    }

    Image image = sound;
    image.crc ^= 1;  // the stub's own copy of HeaderCrc
    OpenAsOwnFile(image.bytes);
    backend.boxes.clear();
    EXPECT_EQ(Check(image), AbortFail);
    ExpectOnlyBox(HeaderCorruptText);
}

// A Windows image whose headers hold the two fields that signing writes:
// the CheckSum and the certificate-table entry (PE32+, 16 data
// directories, its CheckSum and entry zero as the build leaves them).
constexpr size_t PeHeadersAt = 0x80;
constexpr size_t PeOptionalAt = PeHeadersAt + 24;
constexpr size_t PeChecksumAt = PeOptionalAt + 64;
constexpr size_t PeCertificateEntryAt = PeOptionalAt + 112 + 4 * 8;

Image MakeWindowsImage(uint32_t directoryCount) {
    Image image = MakeImage(ProgramSize, RecordAt);
    Bytes& b = image.bytes;
    std::fill(b.begin(), b.begin() + PeOptionalAt + 240, 0);
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = PeHeadersAt;
    std::memcpy(b.data() + PeHeadersAt, "PE\0\0", 4);
    b[PeHeadersAt + 4 + 16] = 240;  // SizeOfOptionalHeader
    b[PeOptionalAt] = 0x0B;         // magic 0x20B
    b[PeOptionalAt + 1] = 0x02;
    b[PeOptionalAt + 108] = static_cast<uint8_t>(directoryCount);
    Bytes header(b.begin(), b.begin() + image.headerLength);
    image.crc = SealHeader(header, RecordAt);
    std::copy(header.begin(), header.end(), b.begin());
    return image;
}

// Signing a Windows image writes its CheckSum and its certificate-table
// entry, so the check takes both as zero, as the signature's own hash
// leaves them out; the bytes around them count, and so does the entry of
// an image whose directories stop before it.
TEST_F(HeaderCheckTest, SigningFieldsOfAWindowsImageAreLeftOut) {
    struct Case {
        uint32_t directoryCount;
        size_t offset;
        bool passes;
    };
    const Case cases[] = {
        {16, PeChecksumAt - 1, false},
        {16, PeChecksumAt, true},
        {16, PeChecksumAt + 3, true},
        {16, PeChecksumAt + 4, false},
        {16, PeCertificateEntryAt - 1, false},
        {16, PeCertificateEntryAt, true},      // the table's file offset
        {16, PeCertificateEntryAt + 7, true},  // its size
        {16, PeCertificateEntryAt + 8, false},
        {4, PeChecksumAt, true},
        {4, PeCertificateEntryAt, false},  // not a directory entry
    };
    for (const Case& c : cases) {
        Image image = MakeWindowsImage(c.directoryCount);
        image.bytes[c.offset] ^= 0x20;
        backend.boxes.clear();
        OpenAsOwnFile(image.bytes);
        EXPECT_EQ(Check(image), c.passes ? 0 : AbortFail) << c.directoryCount << " directories, offset " << c.offset;
    }

    // Without the "PE" signature the image is not a Windows one: every
    // byte counts.
    Image image = MakeWindowsImage(16);
    image.bytes[PeHeadersAt + 1] = 'X';
    Bytes header(image.bytes.begin(), image.bytes.begin() + image.headerLength);
    image.crc = SealHeader(header, RecordAt);
    std::copy(header.begin(), header.end(), image.bytes.begin());
    image.bytes[PeChecksumAt] ^= 0x20;
    backend.boxes.clear();
    OpenAsOwnFile(image.bytes);
    EXPECT_EQ(Check(image), AbortFail);
}

// Shortened and lengthened files: below HeaderLength the header is corrupt;
// from there up to the end record's signature the probe fails; what follows
// the signature bytes, or is appended, matters to neither check.
TEST_F(HeaderCheckTest, ShortenedAndLengthenedFiles) {
    const Image sound = MakeImage(ProgramSize, RecordAt);
    const size_t end = sound.endRecordOffset;
    struct Case {
        size_t length;
        bool headerPasses;
        bool probePasses;
    };
    const Case cases[] = {
        {sound.headerLength - 1, false, false},
        {sound.headerLength, true, false},
        {end + 3, true, false},
        {end + 4, true, true},
        {sound.bytes.size() + 1000, true, true},
    };
    for (const Case& c : cases) {
        Image image = sound;
        image.bytes.resize(c.length, 'x');
        backend.boxes.clear();
        OpenAsOwnFile(image.bytes);
        int16_t header = Check(image);
        EXPECT_EQ(header, c.headerPasses ? 0 : AbortFail) << "length " << c.length;
        if (!c.headerPasses) {
            ExpectOnlyBox(HeaderCorruptText);
            continue;
        }
        int16_t probe = Probe();
        EXPECT_EQ(probe, c.probePasses ? 0 : AbortFail) << "length " << c.length;
        if (!c.probePasses) {
            ExpectOnlyBox("ZIP is damaged or has been changed since it was created");
        }
    }
}

// A HeaderLength past the end of the file is a damaged header, found before
// a block of that size is asked for: the exit code says damaged, not out of
// memory, however much the field asks for.
TEST_F(HeaderCheckTest, AHeaderLengthBeyondTheFileAsksForNoBlock) {
    const Image sound = MakeImage(ProgramSize, RecordAt);
    for (uint32_t length : {static_cast<uint32_t>(sound.bytes.size() + 1), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Image image = sound;
        image.headerLength = length;
        backend.boxes.clear();
        state.exitCode = ExitSuccess;
        OpenAsOwnFile(image.bytes);
        const uint32_t live = LiveAllocationCount();
        FailNthAllocation(1);  // a block asked for would fail with ExitNoMemory
        EXPECT_EQ(Check(image), AbortFail) << "length " << length;
        FailNthAllocation(0);
        ExpectOnlyBox(HeaderCorruptText);
        EXPECT_EQ(state.exitCode, ExitDamaged) << "length " << length;
        EXPECT_EQ(LiveAllocationCount(), live);
    }
}

TEST_F(HeaderCheckTest, TheProbeLooksOnlyWhereTheRecordSays) {
    Image image = MakeImage(ProgramSize, RecordAt);
    image.bytes[image.endRecordOffset + 3] = 0x07;  // "PK" 5 7
    OpenAsOwnFile(image.bytes);
    image.SetAsOwn();
    EXPECT_EQ(Probe(), AbortFail);
    ExpectOnlyBox(TextSlot(ZipChanged));

    backend.boxes.clear();
    image.endRecordOffset = 0;  // not probed, whatever the file holds
    image.SetAsOwn();
    EXPECT_EQ(Catch(ProbeEndRecord), 0);
    image.endRecordOffset = 0x7FFFFFF0;  // far past the end
    image.SetAsOwn();
    EXPECT_EQ(Catch(ProbeEndRecord), AbortFail);
}

// The search examines positions 0 to length - 8, and the first copy of the
// signature must leave its four HeaderCrc bytes inside the header.
TEST_F(HeaderCheckTest, ShortHeadersAndASignatureNearTheEnd) {
    struct Case {
        size_t length;
        size_t place;  // of the signature, when it fits
        bool passes;
    };
    const Case cases[] = {
        {7, 0, false},     // no position to examine
        {8, 0, false},     // found, but HeaderCrc would lie past the end
        {11, 0, false},
        {12, 0, true},     // HeaderCrc is the header's last four bytes
        {300, 289, false},  // within the last 11 bytes
        {300, 288, true},
    };
    for (const Case& c : cases) {
        Bytes header(c.length, 'h');
        std::memcpy(header.data() + c.place, LocatorSignature, std::min<size_t>(8, c.length));
        uint32_t crc = SealHeader(header, c.place);
        Bytes file = header;
        file.insert(file.end(), 40, 'z');
        backend.boxes.clear();
        OpenAsOwnFile(file);
        LocatorRecord record{};
        std::memcpy(record.signature, LocatorSignature, 8);
        int16_t code = Catch([&] { CheckHeader(static_cast<uint32_t>(c.length), crc, record); });
        EXPECT_EQ(code, c.passes ? 0 : AbortFail) << "length " << c.length << " at " << c.place;
        if (!c.passes) {
            ExpectOnlyBox(HeaderCorruptText);
        }
    }
}

TEST_F(HeaderCheckTest, AZeroLengthIsAHeaderCorrupt) {
    Image image = MakeImage(ProgramSize, RecordAt);
    OpenAsOwnFile(image.bytes);
    image.headerLength = 0;
    EXPECT_EQ(Check(image), AbortFail);
    ExpectOnlyBox(HeaderCorruptText);
}

// A header above 64 KiB is read, searched and summed in full.
TEST_F(HeaderCheckTest, AHeaderAbove64KiBIsCheckedWhole) {
    const Image sound = MakeImage(70000, 69000);
    OpenAsOwnFile(sound.bytes);
    EXPECT_EQ(Check(sound), 0);
    EXPECT_TRUE(backend.boxes.empty());

    for (size_t offset : {size_t{100}, size_t{65536}, size_t{69999}}) {
        Image image = sound;
        image.bytes[offset] ^= 1;
        backend.boxes.clear();
        OpenAsOwnFile(image.bytes);
        EXPECT_EQ(Check(image), AbortFail) << "offset " << offset;
    }
}

TEST_F(HeaderCheckTest, AFailedHeaderBlockIsAHeaderCorrupt) {
    Image image = MakeImage(ProgramSize, RecordAt);
    OpenAsOwnFile(image.bytes);
    FailNthAllocation(1);
    EXPECT_EQ(Check(image), AbortFail);
    ExpectOnlyBox(HeaderCorruptText);
}

TEST(BytesDiffer, ReportsOnlyEquality) {
    const char a[] = "TEMP=abc";
    const char b[] = "TEMP=xbc";
    EXPECT_EQ(BytesDiffer(a, b, 5), 0);
    EXPECT_EQ(BytesDiffer(a, b, 6), 1);
    EXPECT_EQ(BytesDiffer(b, a, 6), 1);
    EXPECT_EQ(BytesDiffer(a, b, 0), 0);
}

}  // namespace
