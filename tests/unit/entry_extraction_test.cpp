// The steps of entry extraction that decide where an entry goes: the target
// path and the folders made for it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "archive/entry_extraction.h"
#include "fileio/file_layer.h"
#include "forwarding_host.h"
#include "platform/host_services.h"
#include "recording_dos_services.h"
#include "startup_fixture.h"

namespace {

struct TargetCase {
    const char* folder;
    std::string name;
    std::string target;  // entryPath afterwards
    uint16_t result;
};

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

class EntryExtractionTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        LoadTexts();
    }

    static void SetEntry(const char* folder, const std::string& name) {
        lstrcpy(state.unzipFolder, folder);
        lstrcpy(state.entryPath, name.c_str());
    }
};

TEST_F(EntryExtractionTest, BuildTargetPathJoinsFolderAndName) {
    const std::string folder200 = "C:\\" + Repeat('F', 197);
    const TargetCase cases[] = {
        {"C:\\OUT", "A/B.TXT", "C:\\OUT\\A\\B.TXT", 1},
        {"C:\\OUT", "/A/B.TXT", "C:\\OUT\\A\\B.TXT", 1},
        {"C:\\OUT", "A\\B.TXT", "C:\\OUT\\A\\B.TXT", 1},
        {"C:\\OUT\\", "A/B.TXT", "C:\\OUT\\A\\B.TXT", 1},
        {"C:\\OUT/", "A/B.TXT", "C:\\OUT\\A\\B.TXT", 1},
        {"C:\\OUT", "//A.TXT", "C:\\OUT\\\\A.TXT", 1},      // one separator only is left out
        {"C:/OUT", "A.TXT", "C:\\OUT\\A.TXT", 1},           // the folder's slashes too
        {"C:\\OUT", "../X.TXT", "C:\\OUT\\..\\X.TXT", 0},
        {"C:\\OUT", "A/../../X.TXT", "C:\\OUT\\A\\..\\..\\X.TXT", 0},
        {"C:\\OUT", "A\\..", "C:\\OUT\\A\\..", 0},
        {"C:\\OUT", "A/..B/.../X..", "C:\\OUT\\A\\..B\\...\\X..", 1},
        // 200 + 1 + 60 = 261 characters fit; a two-dot name one longer is
        // passed over and leaves entryPath as the name.
        {folder200.c_str(), Repeat('n', 60), folder200 + "\\" + Repeat('n', 60), 1},
        {folder200.c_str(), "../" + Repeat('n', 58), "../" + Repeat('n', 58), 0},
    };
    for (const TargetCase& c : cases) {
        SetEntry(c.folder, c.name);
        EXPECT_EQ(BuildTargetPath(), c.result) << c.folder << " + " << c.name;
        EXPECT_EQ(std::string(state.entryPath), c.target) << c.folder << " + " << c.name;
    }
    EXPECT_TRUE(backend.boxes.empty());
}

// A host that cannot hold one entry name (as Windows cannot hold a
// device's), and answers everything else as the host behind it.
class RefusingHost final : public ForwardingHost {
public:
    explicit RefusingHost(std::string refused) : refused_(std::move(refused)) {}
    bool HoldsEntryName(const char* name) override { return refused_ != name; }

private:
    std::string refused_;
};

// A name the host cannot hold is passed over in silence, as one that leaves
// the folder is, however short its target.
TEST_F(EntryExtractionTest, ANameTheHostCannotHoldIsPassedOver) {
    RefusingHost host("A/NUL.TXT");
    SetEntry("C:\\OUT", "A/NUL.TXT");
    EXPECT_EQ(BuildTargetPath(), EntryPassedOver);
    SetEntry("C:\\OUT", "A/B.TXT");
    EXPECT_EQ(BuildTargetPath(), EntryGoesOn);
    EXPECT_TRUE(backend.boxes.empty());
}

// A target path longer than 261 characters ends the unzip with the message
// of a file that cannot be created, naming the path cut to 261 characters.
TEST_F(EntryExtractionTest, ATargetPathTooLongEndsTheUnzip) {
    const std::string folder200 = "C:\\" + Repeat('F', 197);
    SetEntry(folder200.c_str(), Repeat('n', 61));
    EXPECT_EQ(Catch([] { BuildTargetPath(); }), AbortFail);
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.boxes[0].text, "Can't create output file: " + folder200 + "\\" + Repeat('n', 60));
    EXPECT_EQ(backend.boxes[0].type, MB_OK | MB_ICONHAND);
}

// The folders on the target path are tested outermost first and only the
// missing ones are made; a bare drive is never made.
TEST_F(EntryExtractionTest, CreateFoldersMakesEachMissingFolderOnce) {
    const std::string base = ::testing::TempDir() + "create_folders_" + std::to_string(getpid());
    mkdir(base.c_str(), 0755);
    SetEntry(("C:" + base).c_str(), "A/B/C.TXT");
    ASSERT_EQ(BuildTargetPath(), EntryGoesOn);
    RecordingDosServices dos;
    EXPECT_EQ(CreateFolders(), EntryGoesOn);

    std::vector<std::string> made;
    for (const auto& call : dos.calls) {
        if (call.in.ax == DosLongMakeDirectory || call.Function() == DosMakeDirectory) {
            made.push_back(call.path);
        }
    }
    std::string dosBase = "C:" + base;
    for (char& c : dosBase) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(made, (std::vector<std::string>{dosBase + "\\A", dosBase + "\\A\\B"}));
    struct stat info;
    EXPECT_EQ(stat((base + "/A/B").c_str(), &info), 0);
    EXPECT_TRUE(backend.boxes.empty());
    rmdir((base + "/A/B").c_str());
    rmdir((base + "/A").c_str());
    rmdir(base.c_str());
}

// The folders that the last entry found or made are not tested again for
// the next entry on the same path; one that has gone since is made again
// when the file cannot be created without it.
TEST_F(EntryExtractionTest, FoldersOfTheLastEntryAreNotTestedAgain) {
    const std::string base = ::testing::TempDir() + "known_folders_" + std::to_string(getpid());
    mkdir(base.c_str(), 0755);
    auto folderCalls = [](const RecordingDosServices& dos) {
        size_t count = 0;
        for (const auto& call : dos.calls) {
            count += call.in.ax == DosLongFindFirst || call.in.ax == DosLongMakeDirectory ||
                     call.Function() == DosFindFirst || call.Function() == DosMakeDirectory;
        }
        return count;
    };
    ForgetKnownFolders();
    SetEntry(("C:" + base).c_str(), "A/B/ONE.TXT");
    ASSERT_EQ(BuildTargetPath(), EntryGoesOn);
    {
        RecordingDosServices dos;
        CreateFolders();
        EXPECT_GT(folderCalls(dos), 0u);
    }
    SetEntry(("C:" + base).c_str(), "A/B/TWO.TXT");
    ASSERT_EQ(BuildTargetPath(), EntryGoesOn);
    {
        RecordingDosServices dos;
        CreateFolders();
        EXPECT_EQ(folderCalls(dos), 0u) << "the same folder";
    }
    SetEntry(("C:" + base).c_str(), "A/C/THREE.TXT");
    ASSERT_EQ(BuildTargetPath(), EntryGoesOn);
    {
        RecordingDosServices dos;
        CreateFolders();
        ASSERT_EQ(dos.calls.size(), 2u) << "only A\\C: tested and made";
        EXPECT_EQ(dos.calls[0].in.ax, DosLongFindFirst);
        EXPECT_EQ(dos.calls[1].in.ax, DosLongMakeDirectory);
    }

    // A\C goes behind the program's back: the next entry there is still
    // created, its folder made again.
    rmdir((base + "/A/C").c_str());
    SetEntry(("C:" + base).c_str(), "A/C/FOUR.TXT");
    ASSERT_EQ(BuildTargetPath(), EntryGoesOn);
    CreateFolders();
    CreateOutputFile();
    EXPECT_GE(state.outHandle, 5);
    FileClose(state.outHandle);
    state.outHandle = 0;
    struct stat info;
    EXPECT_EQ(stat((base + "/A/C/FOUR.TXT").c_str(), &info), 0);
    EXPECT_TRUE(backend.boxes.empty());
    std::filesystem::remove_all(base);
}

TEST_F(EntryExtractionTest, AFolderThatCannotBeMadeEndsTheUnzip) {
    RecordingDosServices dos;
    dos.script = [](DosRegisters& r) {
        if (r.ax == DosLongMakeDirectory || DosFunctionOf(r.ax) == DosMakeDirectory) {
            r.ax = 3;  // path not found
            r.carry = true;
            return true;
        }
        return false;
    };
    const std::string folder = "C:" + ::testing::TempDir() + "no_such_parent_" + std::to_string(getpid());
    SetEntry(folder.c_str(), "X/Y.TXT");
    ASSERT_EQ(BuildTargetPath(), EntryGoesOn);
    EXPECT_EQ(Catch([] { CreateFolders(); }), AbortFail);
    ASSERT_EQ(backend.boxes.size(), 1u);
    std::string shown = folder;
    for (char& c : shown) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(backend.boxes[0].text, "Could not create " + shown + " - aborting unzip operation");
    EXPECT_EQ(backend.boxes[0].type, MB_OK | MB_ICONHAND);
}

}  // namespace
