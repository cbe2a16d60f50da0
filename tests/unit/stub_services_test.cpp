// The DOS services the stub puts in front of the host: the progress watch
// (what the backend is told of the reads of the own file) and the sinks of
// --list and --test (nothing written, everything reported).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileio/file_layer.h"
#include "platform/dos_services.h"
#include "platform/null_backend.h"
#include "recording_dos_services.h"
#include "scratch_folder.h"
#include "stub/discarding_services.h"
#include "stub/progress_watch.h"
#include "stub/target_check.h"

namespace {

// Remembers every percentage it is told.
class ProgressBackend final : public NullBackend {
public:
    void ArchiveProgress(int percent) override { told.push_back(percent); }
    std::vector<int> told;
};

class StubServicesTest : public ::testing::Test {
protected:
    void SetUp() override { SetActiveBackend(&backend); }
    void TearDown() override { SetActiveBackend(nullptr); }

    ProgressBackend backend;
    ScratchFolder folder;
};

// A file of 10,000 bytes whose archive starts at 2,000: the header's reads
// tell nothing, a seek into the archive tells its share, a seek back tells
// at once; a second file opened for reading is not watched.
TEST_F(StubServicesTest, TheWatchTellsTheShareOfTheArchiveBeforeThePosition) {
    ScratchFolder::WriteFile(folder / "own.sfx", std::string(10000, 'x'));
    ScratchFolder::WriteFile(folder / "other", std::string(5000, 'y'));
    ProgressWatch watch(InstalledDosServices(), 2000);
    DosServices* previous = SetDosServices(&watch);

    const int16_t own = FileOpen((folder / "own.sfx").c_str(), OpenBinary);
    ASSERT_GT(own, 0);
    EXPECT_EQ(FileSeek(own, 0, 1), 0) << "the watch leaves the file at its start";
    char buffer[8000];
    EXPECT_EQ(FileRead(own, buffer, 1000), 1000);
    EXPECT_TRUE(backend.told.empty()) << "the header is not the archive";
    EXPECT_EQ(FileSeek(own, 6000, 0), 6000);
    EXPECT_EQ(FileSeek(own, 2000, 0), 2000);
    EXPECT_EQ(backend.told, (std::vector<int>{50, 0}));

    const int16_t other = FileOpen((folder / "other").c_str(), OpenBinary);
    ASSERT_GT(other, 0);
    EXPECT_EQ(FileRead(other, buffer, 5000), 5000);
    EXPECT_EQ(backend.told.size(), 2u) << "only the own file is watched";

    EXPECT_EQ(FileRead(own, buffer, 8000), 8000);  // to the end: 100, when time allows
    EXPECT_EQ(FileSeek(own, 2000, 0), 2000);
    EXPECT_EQ(backend.told.back(), 0) << "a seek back is told at once";
    FileClose(other);
    FileClose(own);
    SetDosServices(previous);
}

// A file made through the sinks, by the extended open and by the classic
// create: every write taken whole, its date and time kept, all of it
// reported at the close, and nothing on the disk; a folder "is made"
// without being made; reading a real file still works.
TEST_F(StubServicesTest, SinksTakeEverythingAndWriteNothing) {
    std::vector<DiscardedFile> closed;
    DiscardingServices discarding(InstalledDosServices(),
                                  [&closed](const DiscardedFile& file) { closed.push_back(file); });
    DosServices* previous = SetDosServices(&discarding);

    for (bool longNames : {true, false}) {
        closed.clear();
        RecordingDosServices recording;  // without long names: the classic create
        recording.withoutLongNames = !longNames;
        const std::string target = folder / (longNames ? "long.txt" : "short.txt");
        const int16_t handle =
            FileOpen(target.c_str(), OpenBinary | OpenTruncate | OpenCreate | OpenReadWrite);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(FileWrite(handle, std::string(3000, 'z').data(), 3000), 3000);
        EXPECT_EQ(FileWrite(handle, "abc", 3), 3);
        EXPECT_EQ(FileSetDateTime(handle, 0x5A21, 0x6000), 0);
        EXPECT_EQ(FileClose(handle), 0);
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0].path, target);
        EXPECT_EQ(closed[0].size, 3003u);
        EXPECT_EQ(closed[0].date, 0x5A21);
        EXPECT_EQ(closed[0].time, 0x6000);
        EXPECT_FALSE(std::filesystem::exists(target));
    }

    const std::string sub = folder / "sub";
    EXPECT_EQ(DirMake(sub.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(sub));

    ScratchFolder::WriteFile(folder / "real", "real bytes");
    const int16_t real = FileOpen((folder / "real").c_str(), OpenBinary);
    ASSERT_GT(real, 0);
    char buffer[16] = {};
    EXPECT_EQ(FileRead(real, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer), "real bytes");
    FileClose(real);
    SetDosServices(previous);
}

// More files than sink handles exist in 16 bits, one after the other: a
// closed sink's handle is given out again, never 0xFFFF (the failed open's
// -1). A sink counts its bytes past 4 GiB.
TEST_F(StubServicesTest, SinksReuseHandlesAndCountPastFourGiB) {
    std::vector<DiscardedFile> closed;
    DiscardingServices discarding(InstalledDosServices(),
                                  [&closed](const DiscardedFile& file) { closed.push_back(file); });
    DosServices* previous = SetDosServices(&discarding);
    const std::string target = folder / "many.txt";
    const uint16_t flags = OpenBinary | OpenTruncate | OpenCreate | OpenReadWrite;
    const int16_t first = FileOpen(target.c_str(), flags);
    ASSERT_NE(first, -1);
    ASSERT_EQ(FileClose(first), 0);
    for (int file = 0; file < 70000; ++file) {
        const int16_t handle = FileOpen(target.c_str(), flags);
        ASSERT_EQ(handle, first) << "file " << file;
        ASSERT_EQ(FileClose(handle), 0);
    }

    closed.clear();
    const int16_t big = FileOpen(target.c_str(), flags);
    ASSERT_NE(big, -1);
    const std::string chunk(0xFFFF, 'b');
    const uint64_t writes = 0x100000000ull / chunk.size() + 2;
    for (uint64_t write = 0; write < writes; ++write) {
        ASSERT_EQ(FileWrite(big, chunk.data(), static_cast<uint32_t>(chunk.size())), 0xFFFF);
    }
    ASSERT_EQ(FileClose(big), 0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].size, writes * chunk.size());
    SetDosServices(previous);
}

// A file or folder that an unzip could not create is refused by the sinks
// too, with the error the host's creation meets; a plain name is taken. A
// name longer than a host folder holds is taken as well, its sink or its
// folder marked: an unzip would stop there, and -l and -t go on past it.
TEST_F(StubServicesTest, SinksRefuseWhatTheHostWouldNotCreate) {
    std::vector<DiscardedFile> closed;
    std::vector<DiscardedFile> made;
    DiscardingServices discarding(
        InstalledDosServices(), [&closed](const DiscardedFile& file) { closed.push_back(file); },
        [&made](const DiscardedFile& madeFolder) { made.push_back(madeFolder); });
    DosServices* previous = SetDosServices(&discarding);
    const struct {
        std::string name;
        bool taken;
        bool tooLong;
    } cases[] = {
        {"plain.txt", true, false},
        {"sub\\plain.txt", true, false},
        {"x:y.txt", false, false},
        {"q?.txt", false, false},
        {"star*", false, false},
        {"d:e\\in.txt", false, false},
        // "\xE9" (Windows set) is two bytes in the host's UTF-8.
        {std::string(127, '\xE9'), true, false},
        {std::string(128, '\xE9'), true, true},
        {std::string(128, '\xE9') + "\\in.txt", true, true},
    };
    for (const auto& c : cases) {
        const std::string target = folder / c.name;
        closed.clear();
        made.clear();
        const int16_t handle = FileOpen(target.c_str(), OpenBinary | OpenTruncate | OpenCreate | OpenReadWrite);
        EXPECT_EQ(handle != -1, c.taken) << c.name;
        if (handle != -1) {
            FileClose(handle);
            ASSERT_EQ(closed.size(), 1u) << c.name;
            EXPECT_EQ(closed[0].nameTooLong, c.tooLong) << c.name;
        } else {
            EXPECT_EQ(LastDosError, 3) << c.name;
        }
        EXPECT_EQ(DirMake(target.c_str()) == 0, c.taken) << c.name;
        if (c.taken) {
            ASSERT_EQ(made.size(), 1u) << c.name;
            EXPECT_EQ(made[0].nameTooLong, c.tooLong) << c.name;
        } else {
            EXPECT_TRUE(made.empty()) << c.name;
        }
        EXPECT_EQ(TargetPathError(target.c_str()) == 0, c.taken) << c.name;
        EXPECT_EQ(HoldsNameTooLong(target.c_str()), c.tooLong) << c.name;
    }
    SetDosServices(previous);
}

}  // namespace
