// The forward walk over the appended archive: records, names too long for a
// path, damage at a record boundary, and the reads the walk makes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_walk.h"
#include "archive/walk_display.h"
#include "fileio/path_base_name.h"
#include "formats/little_endian.h"
#include "formats/zip_records.h"
#include "forwarding_host.h"
#include "recording_dos_services.h"
#include "startup_fixture.h"

namespace {

constexpr uint32_t HeaderBytes = 64;

// An archive written record by record: stored entries, their central
// headers, and the end record.
class ArchiveBuilder {
public:
    ArchiveBuilder& Entry(const std::string& name, const std::string& data, uint32_t crc) {
        Bytes& b = local_;
        Append32(b, LocalHeaderSignature);
        Append16(b, 20);
        Append16(b, 0);
        Append16(b, 0);                                   // stored
        Append16(b, 0x6000);
        Append16(b, 0x5A21);
        Append32(b, crc);
        Append32(b, static_cast<uint32_t>(data.size()));
        Append32(b, static_cast<uint32_t>(data.size()));
        Append16(b, static_cast<uint16_t>(name.size()));
        Append16(b, 0);
        b.insert(b.end(), name.begin(), name.end());
        b.insert(b.end(), data.begin(), data.end());

        Append32(central_, CentralHeaderSignature);
        central_.insert(central_.end(), 24, 0);
        Append16(central_, static_cast<uint16_t>(name.size()));
        central_.insert(central_.end(), 16, 0);
        central_.insert(central_.end(), name.begin(), name.end());
        return *this;
    }
    ArchiveBuilder& Raw(const Bytes& bytes) {
        local_.insert(local_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes WithEnd() const {
        Bytes b = local_;
        b.insert(b.end(), central_.begin(), central_.end());
        Append32(b, EndRecordSignature);
        b.insert(b.end(), 18, 0);
        return b;
    }
    Bytes WithoutEnd() const { return local_; }

private:
    Bytes local_;
    Bytes central_;
};

uint32_t Crc(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ArchiveWalkTest : public StartupTest {
protected:
    std::string folder;

    void SetUp() override {
        StartupTest::SetUp();
        LoadTexts();
        folder = ::testing::TempDir() + "walk_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        lstrcpy(state.unzipFolder, folder.c_str());
        lstrcpy(state.ownPath, "C:\\OWN.SFX");
    }

    void TearDown() override {
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        StartupTest::TearDown();
    }

    // The archive behind a header of HeaderBytes, made the own file.
    int16_t Walk(const Bytes& archive) {
        Bytes image(HeaderBytes + archive.size(), 0x20);
        std::copy(archive.begin(), archive.end(), image.begin() + HeaderBytes);
        OpenAsOwnFile(image);
        SetOwnRecord(0, HeaderBytes, 0, 0);
        return ExtractAll();
    }

    std::string OnlyBoxText() {
        EXPECT_EQ(backend.boxes.size(), 1u);
        return backend.boxes.empty() ? "" : backend.boxes[0].text;
    }
};

TEST_F(ArchiveWalkTest, AnEndRecordAloneEndsTheWalk) {
    EXPECT_EQ(Walk(ArchiveBuilder().WithEnd()), 0);
    EXPECT_EQ(state.filesUnzipped, 0);
    EXPECT_TRUE(backend.boxes.empty());
    struct stat info;
    EXPECT_NE(stat(folder.c_str(), &info), 0) << "nothing is made for an empty archive";
}

TEST_F(ArchiveWalkTest, DamageAtARecordBoundaryEndsTheUnzip) {
    const std::string readError =
        "Error reading C:\\OWN.SFX.  Possible cause: bad disk or file transfer error.";
    const std::string invalid = "Invalid ZIP header.  Possible cause: file transfer error.";
    Bytes shortHeader = ArchiveBuilder().Entry("A.TXT", "abc", Crc("abc")).WithoutEnd();
    shortHeader.resize(20);
    const struct {
        const char* what;
        Bytes archive;
        std::string text;
    } cases[] = {
        {"no end record", ArchiveBuilder().Entry("A.TXT", "abc", Crc("abc")).WithoutEnd(), readError},
        {"a local header cut short", shortHeader, readError},
        {"a data descriptor where a record starts",
         ArchiveBuilder().Raw({0x50, 0x4B, 0x07, 0x08}).WithEnd(), invalid},
        {"no signature at all", ArchiveBuilder().Raw({'J', 'U', 'N', 'K'}).WithEnd(), invalid},
    };
    for (const auto& c : cases) {
        backend.boxes.clear();
        EXPECT_EQ(Walk(c.archive), AbortFail) << c.what;
        EXPECT_EQ(OnlyBoxText(), c.text) << c.what;
        EXPECT_EQ(state.outHandle, 0) << c.what;
    }
}

// A name longer than a path buffer holds is read only as far as one holds
// it. A folder entry (the name ends in a separator) has no data to pass over,
// a two-dot name is passed over with its data, and any other ends the unzip
// as a target too long, named as far as it fits.
TEST_F(ArchiveWalkTest, NamesLongerThanAPath) {
    const Bytes passedOver = ArchiveBuilder()
                                 .Entry("../" + std::string(300, 'n'), "skipped data", Crc("skipped data"))
                                 .Entry("../" + std::string(4000, 'd') + "/", "", 0)
                                 .Entry("after.txt", "after", Crc("after"))
                                 .WithEnd();
    EXPECT_EQ(Walk(passedOver), 0);
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_EQ(state.filesUnzipped, 1);
    EXPECT_EQ(ReadFile(folder + "/after.txt"), "after");

    // A file's or a folder's: the same outcome.
    for (const std::string& name : {std::string(300, 'n'), std::string(4000, 'n') + "/"}) {
        backend.boxes.clear();
        const Bytes tooLong = ArchiveBuilder()
                                  .Entry(name, "", Crc(""))
                                  .Entry("later.txt", "later", Crc("later"))
                                  .WithEnd();
        EXPECT_EQ(Walk(tooLong), AbortFail);
        const std::string shown = OnlyBoxText();
        EXPECT_EQ(shown.rfind("Can't create output file: ", 0), 0u) << shown;
        EXPECT_EQ(shown.size(), std::strlen("Can't create output file: ") + PathBufferSize - 1) << "cut to a path";
        EXPECT_NE(shown.find("nnnn"), std::string::npos);
        struct stat info;
        EXPECT_NE(stat((folder + "/later.txt").c_str(), &info), 0) << "the unzip ended";
    }
}

// A run that writes nothing goes on past every target too long for the
// file layer: a name too long to be read whole, a target too long for a
// path buffer, one that fits the buffers but not the file layer's 259
// characters, a folder entry's. Each is marked and counted, its file (or
// the folder entry's own folder) created under the target cut to 259
// characters and its data checked; the entries around them are unzipped
// as always.
TEST_F(ArchiveWalkTest, ARunThatWritesNothingGoesOnPastLongTargets) {
    state.longTargetsGoOn = true;
    const std::string fits = std::string(258 - folder.size(), 'f');  // a target of 259
    const std::string over = std::string(259 - folder.size(), 'o');  // a target of 260
    const Bytes archive = ArchiveBuilder()
                              .Entry("before.txt", "before", Crc("before"))
                              .Entry(std::string(300, 'n'), "long name", Crc("long name"))
                              .Entry(std::string(150, 'p') + "/" + std::string(150, 'q'), "long path", Crc("long path"))
                              .Entry(over, "just over", Crc("just over"))
                              .Entry(std::string(4000, 'd') + "/", "", 0)
                              .Entry(fits, "just fits", Crc("just fits"))
                              .Entry("after.txt", "after", Crc("after"))
                              .WithEnd();
    RecordingDosServices dos;
    EXPECT_EQ(Walk(archive), 0);
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_EQ(state.filesUnzipped, 6);
    EXPECT_EQ(state.targetsTooLong, 4u);
    EXPECT_FALSE(state.targetTooLong) << "the last entry's target fits";
    std::vector<size_t> created;
    std::vector<size_t> folders;
    for (const auto& call : dos.calls) {
        if (call.in.ax == DosLongOpen && (call.in.dx & DosActionCreate) != 0) {
            created.push_back(call.path.size());
        } else if (call.in.ax == DosLongMakeDirectory) {
            folders.push_back(call.path.size());
        }
    }
    const size_t edges = folder.size() + 1;
    EXPECT_EQ(created, (std::vector<size_t>{edges + 10, 259, 259, 259, 259, edges + 9}));
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.back(), 259u) << "the folder entry's own folder, cut";
    EXPECT_EQ(ReadFile(folder + "/" + fits), "just fits");
    EXPECT_EQ(ReadFile(folder + "/after.txt"), "after");

    // The data of an entry marked too long are checked all the same.
    backend.boxes.clear();
    const Bytes damaged = ArchiveBuilder().Entry(std::string(300, 'n'), "long name", 0).WithEnd();
    EXPECT_EQ(Walk(damaged), AbortFail);
    EXPECT_NE(OnlyBoxText().find(": Bad CRC "), std::string::npos);
}

// Each record takes a signature read, a fixed-part read and a name read;
// stored data come in chunks of 2048 bytes; nothing after the end record is
// read.
TEST_F(ArchiveWalkTest, TheWalkReadsEachRecordOnceInOrder) {
    const std::string data(5000, 'x');
    Bytes archive = ArchiveBuilder().Entry("A.TXT", data, Crc(data)).WithEnd();
    archive.insert(archive.end(), {'t', 'r', 'a', 'i', 'l'});
    RecordingDosServices dos;
    EXPECT_EQ(Walk(archive), 0);
    std::vector<uint16_t> reads;
    for (const auto& call : dos.CallsOf(DosRead)) {
        if (call.in.bx == static_cast<uint16_t>(state.selfHandle)) {
            reads.push_back(call.in.cx);
        }
    }
    EXPECT_EQ(reads, (std::vector<uint16_t>{4, 26, 5, 2048, 2048, 904, 4, 42, 5, 4, 18}));
    EXPECT_EQ(ReadFile(folder + "/A.TXT"), data);
}

// A stored entry is written in stages of 2048 bytes and a shorter last one,
// whatever the size; an empty entry makes an empty file without a write.
TEST_F(ArchiveWalkTest, StoredEntriesAreWrittenInStagesOf2048) {
    struct Case {
        size_t size;
        std::vector<uint16_t> writes;
    };
    const Case cases[] = {{0, {}}, {1, {1}}, {2047, {2047}}, {2048, {2048}}, {4096, {2048, 2048}},
                          {5000, {2048, 2048, 904}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string data(c.size, 0);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<char>(i * 7 + i / 2048);
        }
        RecordingDosServices dos;
        EXPECT_EQ(Walk(ArchiveBuilder().Entry("A.TXT", data, Crc(data)).WithEnd()), 0);
        std::vector<uint16_t> writes;
        for (const auto& call : dos.CallsOf(DosWrite)) {
            writes.push_back(call.in.cx);
        }
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(ReadFile(folder + "/A.TXT"), data);
    }
}

TEST_F(ArchiveWalkTest, AnUnwindLeavesNoOutputFileOpen) {
    EXPECT_EQ(Walk(ArchiveBuilder().Entry("A.TXT", "abc", 0x12345678).WithEnd()), AbortFail);
    EXPECT_EQ(state.outHandle, 0);
    EXPECT_EQ(OnlyBoxText(), "ZIP damaged: file " + std::string(state.entryPathDisplay) + ": Bad CRC " +
                                 "352441c2 (should be 12345678).  Possible cause: file transfer error.");
    EXPECT_EQ(ReadFile(folder + "/A.TXT"), "abc") << "the damaged file stays on disk";
}

// What a walk shows, in order: the busy cursor first, each entry's status
// before its data, the busy cursor again after an unwind, the arrow last.
class RecordingDisplay final : public WalkDisplay {
public:
    std::string shown;
    void SetStockCursor(UINT cursor) override { shown += cursor == IDC_WAIT ? "wait " : "arrow "; }
    void ShowEntryStatus() override { shown += PathBaseName(state.entryPathDisplay) + std::string(" "); }
};

TEST_F(ArchiveWalkTest, TheWalkShowsItsCursorsAndEachEntry) {
    RecordingDisplay display;
    WalkDisplay& before = CurrentWalkDisplay();
    SetWalkDisplay(display);
    const struct {
        const char* what;
        Bytes archive;
        std::string shown;
    } cases[] = {
        {"a complete walk",
         ArchiveBuilder().Entry("A.TXT", "abc", Crc("abc")).Entry("B.TXT", "", Crc("")).WithEnd(),
         "wait A.TXT B.TXT arrow "},
        {"an unwind", ArchiveBuilder().Entry("A.TXT", "abc", 0x12345678).WithEnd(), "wait A.TXT wait arrow "},
    };
    for (const auto& c : cases) {
        display.shown.clear();
        Walk(c.archive);
        EXPECT_EQ(display.shown, c.shown) << c.what;
    }
    SetWalkDisplay(before);
}

// A seek to the archive's start that fails ends the unzip before any record
// is read: the file may stand anywhere, and nothing read there is trusted.
TEST_F(ArchiveWalkTest, AFailedSeekToTheArchiveEndsTheUnzip) {
    RecordingDosServices dos;
    dos.script = [&](DosRegisters& r) {
        if (r.ax != DosAx(DosSeek) || r.bx != static_cast<uint16_t>(state.selfHandle) || r.cx != 0 ||
            r.dx != HeaderBytes) {
            return false;
        }
        r.ax = ErrorSeek;
        r.carry = true;
        return true;
    };
    state.exitCode = ExitSuccess;
    EXPECT_EQ(Walk(ArchiveBuilder().Entry("A.TXT", "abc", Crc("abc")).WithEnd()), AbortFail);
    dos.script = nullptr;
    EXPECT_EQ(OnlyBoxText(), TextSlot(IoFailed));
    EXPECT_EQ(state.exitCode, ExitDamaged);
    EXPECT_FALSE(std::filesystem::exists(folder + "/A.TXT"));
}

// A close that fails (a new file that cannot take its name, say) is a file
// not created: the unzip ends with that message and exit code.
TEST_F(ArchiveWalkTest, AFailedCloseIsAFileNotCreated) {
    RecordingDosServices dos;
    uint16_t output = 0;
    dos.script = [&](DosRegisters& r) {
        if (DosFunctionOf(r.ax) != DosClose || r.bx == static_cast<uint16_t>(state.selfHandle)) {
            return false;
        }
        output = r.bx;
        r.ax = 5;
        r.carry = true;
        return true;
    };
    state.exitCode = ExitSuccess;
    EXPECT_EQ(Walk(ArchiveBuilder().Entry("A.TXT", "abc", Crc("abc")).WithEnd()), AbortFail);
    dos.script = nullptr;
    EXPECT_EQ(FileClose(static_cast<int16_t>(output)), 0) << "the output file was closed once";
    EXPECT_EQ(OnlyBoxText(), "Can't create output file: " + std::string(state.entryPathDisplay));
    EXPECT_EQ(state.exitCode, ExitNotCreated);
}

// A host whose writers failed to complete one file behind the walk: the
// walk ends with that file's failed write, or, after a failure that stopped
// it, adds that message and keeps the stop's exit code.
class LateFailingHost final : public ForwardingHost {
public:
    LateFileFailure failure;  // taken once
    bool AwaitOutputFiles(LateFileFailure& failed) override {
        if (failure.dosPath.empty()) {
            return true;
        }
        failed = std::exchange(failure, LateFileFailure{});
        return false;
    }
};

TEST_F(ArchiveWalkTest, AFileThatFailedBehindTheWalkEndsTheUnzip) {
    LateFailingHost host;
    std::string shown = folder;  // the walk's own messages give the folder in the DOS form
    std::replace(shown.begin(), shown.end(), '/', '\\');
    const std::string written = "Error writing to " + folder + "\\A.TXT.  Possible cause: disk full.";
    const struct {
        const char* what;
        Bytes archive;
        bool writeFailed;
        std::vector<std::string> boxes;
        ExitCode exitCode;
    } cases[] = {
        {"a write after a complete walk",
         ArchiveBuilder().Entry("A.TXT", "abc", Crc("abc")).Entry("B.TXT", "", Crc("")).WithEnd(), true,
         {written}, ExitWriteFailed},
        {"a close after a complete walk", ArchiveBuilder().Entry("A.TXT", "abc", Crc("abc")).WithEnd(), false,
         {"Can't create output file: " + folder + "\\A.TXT"}, ExitNotCreated},
        {"a write after a later entry's failure",
         ArchiveBuilder().Entry("A.TXT", "abc", Crc("abc")).Entry("B.TXT", "abc", 0x12345678).WithEnd(), true,
         {"ZIP damaged: file " + shown + "\\B.TXT: Bad CRC 352441c2 (should be 12345678).  Possible cause: "
          "file transfer error.",
          written},
         ExitBadCrc},
    };
    for (const auto& c : cases) {
        host.failure = LateFileFailure{folder + "\\A.TXT", c.writeFailed};
        backend.boxes.clear();
        state.exitCode = ExitSuccess;
        EXPECT_EQ(Walk(c.archive), AbortFail) << c.what;
        ASSERT_EQ(backend.boxes.size(), c.boxes.size()) << c.what;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(backend.boxes[i].text, c.boxes[i]) << c.what;
        }
        EXPECT_EQ(state.exitCode, c.exitCode) << c.what;
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
