// The file layer: each operation's service calls and registers, and its
// results and error variables, on both service paths (long names present,
// and withdrawn so that every 71xxh answers 7100h).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <iterator>
#include <filesystem>
#include <string>

#include "fileio/file_layer.h"
#include "fileio/path_base_name.h"
#include "platform/platform_events.h"
#include "recording_dos_services.h"
#include "scratch_folder.h"

namespace {

// A new folder and a new recorder are made for each run of a test, so files and recorded calls
// never carry over. LastDosError and LastErrno are not members and do keep their values, hence
// Poison.
class FileLayer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { dos.withoutLongNames = !GetParam(); }
    bool LongNames() const { return GetParam(); }

    // Puts the error variables at values no operation sets.
    static void Poison() {
        // After this a 77 in LastErrno proves that an operation left it alone, and a 0 in
        // LastDosError that the operation cleared it.
        LastDosError = 0x7777;
        LastErrno = 77;
    }

    ScratchFolder folder;
    RecordingDosServices dos;
};

INSTANTIATE_TEST_SUITE_P(ServicePaths, FileLayer, ::testing::Bool(),
                         [](const auto& suiteParam) { return suiteParam.param ? "LongNames" : "Classic"; });

// The handle of an existing file opened with the truncate flag is that of
// an empty file: a new one, which takes the name when it is closed.
TEST_P(FileLayer, CreateTruncatesAnExistingFile) {
    ScratchFolder::WriteFile(folder / "old", "old content");
    const int16_t handle = FileOpen((folder / "old").c_str(), 0x8302);
    ASSERT_GE(handle, 5);
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "old"), "old content") << "until the close";
    EXPECT_EQ(FileWrite(handle, "new", 3), 3);
    EXPECT_EQ(FileClose(handle), 0);
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "old"), "new");

    const auto& first = dos.calls.at(0);
    EXPECT_EQ(first.in.ax, DosLongOpen);
    EXPECT_EQ(first.in.bx, 0x0042);
    EXPECT_EQ(first.in.cx, 0);
    EXPECT_EQ(first.in.dx, 0x12);
    EXPECT_EQ(first.path, folder / "old");
    if (LongNames()) {
        EXPECT_EQ(dos.Functions(), (std::vector<uint16_t>{0x716C, 0x4000, 0x3E00}));
    } else {
        // Classic: create, then seek to 0 and a zero-length write.
        EXPECT_EQ(dos.Functions(), (std::vector<uint16_t>{0x716C, 0x3C00, 0x4200, 0x4000, 0x4000, 0x3E00}));
        EXPECT_EQ(dos.calls[1].in.cx, 0);
        EXPECT_EQ(dos.calls[2].in.cx, 0);
        EXPECT_EQ(dos.calls[2].in.dx, 0);
        EXPECT_EQ(dos.calls[3].in.cx, 0);
    }
}

TEST_P(FileLayer, OpenReadOnlyRegistersAndMissingFile) {
    ScratchFolder::WriteFile(folder / "present", "abc");
    const int16_t handle = FileOpen((folder / "present").c_str(), 0x8000);
    ASSERT_GE(handle, 5);
    FileClose(handle);
    EXPECT_EQ(dos.calls[0].in.bx, 0x0040);
    EXPECT_EQ(dos.calls[0].in.dx, 0x01);
    if (!LongNames()) {
        EXPECT_EQ(dos.calls[1].in.ax, DosAx(DosOpen));
    }

    Poison();
    EXPECT_EQ(FileOpen((folder / "missing").c_str(), 0x8000), -1);
    EXPECT_EQ(LastErrno, 2);
    EXPECT_EQ(LastDosError, 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_P(FileLayer, RefusedOpenFlagsCallNoService) {
    // 0x8303, 0x830A (from 0x8302 | 0x0008) and 0x8300 are one bit away from the accepted 0x8302,
    // so it is the combination that is judged and not just the presence of unknown bits.
    const uint16_t refused[] = {0x0003, 0x8303, 0x0008, 0x8302 | 0x0008, 0x0400 | 0x0102,
                                0x4000, 0x4002, 0x0200, 0x8300};
    for (uint16_t flags : refused) {
        Poison();
        EXPECT_EQ(FileOpen((folder / "never").c_str(), flags), -1) << std::hex << flags;
        EXPECT_EQ(LastErrno, 22) << std::hex << flags;
        EXPECT_EQ(LastDosError, 0) << std::hex << flags;
    }
    EXPECT_TRUE(dos.calls.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "never"));
}

TEST_P(FileLayer, WindowsSetLettersOpenTheDosSetName) {
    // Windows-set e-acute (E9h) is DOS-set 82h; the host name is UTF-8.
    const std::string windowsName = folder.Path() + "/caf\xE9";
    const int16_t handle = FileOpen(windowsName.c_str(), 0x8302);
    ASSERT_GE(handle, 5);
    FileClose(handle);
    EXPECT_EQ(dos.calls[0].path, folder.Path() + "/caf\x82");
    EXPECT_TRUE(std::filesystem::exists(folder / "caf\xC3\xA9"));
}

TEST_P(FileLayer, ReadPiecesAndEndOfFile) {
    const std::string content(70000, 'z');
    ScratchFolder::WriteFile(folder / "big", content);
    const int16_t handle = FileOpen((folder / "big").c_str(), 0x8000);
    ASSERT_GE(handle, 5);
    dos.calls.clear();

    std::string buffer(80000, '\0');
    EXPECT_EQ(FileRead(handle, buffer.data(), 80000), 70000);
    EXPECT_EQ(buffer.substr(0, 70000), content);
    ASSERT_EQ(dos.calls.size(), 2u) << "pieces of at most 65535 bytes, a short one ends the loop";
    EXPECT_EQ(dos.calls[0].in.ax, DosAx(DosRead));
    EXPECT_EQ(dos.calls[0].in.bx, static_cast<uint16_t>(handle));
    EXPECT_EQ(dos.calls[0].in.cx, 0xFFFF);
    EXPECT_EQ(dos.calls[1].in.cx, 80000 - 0xFFFF);

    dos.calls.clear();
    EXPECT_EQ(FileSeek(handle, 0, 0), 0);
    EXPECT_EQ(FileRead(handle, buffer.data(), 2048), 2048);
    EXPECT_EQ(dos.calls.size(), 2u) << "one call for a stage's count";

    EXPECT_EQ(FileSeek(handle, 0, 2), 70000);
    Poison();
    EXPECT_EQ(FileRead(handle, buffer.data(), 2048), 0) << "end of file is 0, not -1";
    EXPECT_EQ(LastErrno, 77) << "untouched on success";
    EXPECT_EQ(LastDosError, 0);
    FileClose(handle);
}

TEST_P(FileLayer, SeekRegistersAndRefusedOrigin) {
    ScratchFolder::WriteFile(folder / "f", "0123456789");
    const int16_t handle = FileOpen((folder / "f").c_str(), 0x8000);
    dos.calls.clear();
    EXPECT_EQ(FileSeek(handle, 0x12345, 0), 0x12345);
    EXPECT_EQ(dos.calls[0].in.ax, DosAx(DosSeek));
    EXPECT_EQ(dos.calls[0].in.cx, 0x0001);
    EXPECT_EQ(dos.calls[0].in.dx, 0x2345);
    EXPECT_EQ(FileSeek(handle, -3, 2), 7);
    EXPECT_EQ(dos.calls[1].in.ax, DosAx(DosSeek, 2));
    EXPECT_EQ(dos.calls[1].in.cx, 0xFFFF);

    dos.calls.clear();
    Poison();
    EXPECT_EQ(FileSeek(handle, 0, 3), -1);
    EXPECT_EQ(LastErrno, 22);
    EXPECT_EQ(LastDosError, 0);
    EXPECT_TRUE(dos.calls.empty());

    Poison();
    EXPECT_EQ(FileSeek(handle, 0, -1), -1) << "a negative origin goes to the service";
    EXPECT_EQ(LastErrno, 9);
    EXPECT_EQ(dos.calls.size(), 1u);
    FileClose(handle);
}

TEST_P(FileLayer, HandleFailures) {
    Poison();
    EXPECT_EQ(FileClose(99), -1);
    EXPECT_EQ(LastErrno, 9);
    EXPECT_EQ(LastDosError, 6);
    char byte;
    Poison();
    EXPECT_EQ(FileRead(99, &byte, 1), -1);
    EXPECT_EQ(LastErrno, 9);
    EXPECT_EQ(LastDosError, 6);
    Poison();
    EXPECT_EQ(FileWrite(99, &byte, 1), -1);
    EXPECT_EQ(LastErrno, 9);
    EXPECT_EQ(LastDosError, 6);
    // The test fixes only that a failure is nonzero, not that it is -1 as for the three calls
    // above.
    EXPECT_NE(FileSetDateTime(99, 0x2A43, 0x2000), 0);
}

TEST_P(FileLayer, FullDiskIsAShortWrite) {
    const int16_t handle = FileOpen("/dev/full", 0x8001);
    ASSERT_GE(handle, 5);
    char chunk[2048] = {};
    Poison();
    EXPECT_EQ(FileWrite(handle, chunk, sizeof chunk), -1);
    EXPECT_EQ(LastErrno, 28);
    EXPECT_EQ(LastDosError, 0);
    FileClose(handle);

    // A disk with room for 1000 bytes takes 1000 of the 2048.
    dos.script = [](DosRegisters& r) {
        if (DosFunctionOf(r.ax) != DosWrite) {
            return false;
        }
        r.ax = 1000;
        r.carry = false;
        return true;
    };
    Poison();
    EXPECT_EQ(FileWrite(5, chunk, sizeof chunk), -1);
    EXPECT_EQ(LastErrno, 28);
    EXPECT_EQ(LastDosError, 0);
}

TEST_P(FileLayer, PathExistsFindsFilesAndFoldersByServicePath) {
    ScratchFolder::WriteFile(folder / "plain", "x");
    std::filesystem::create_directory(folder / "sub");
    EXPECT_EQ(PathExists((folder / "plain").c_str()), 0);
    // The classic search runs with attribute mask 0, which matches no folders, so a folder counts
    // as missing on that path. The long search sets bit 10h and finds it.
    EXPECT_EQ(PathExists((folder / "sub").c_str()), LongNames() ? 0 : -1);
    Poison();
    EXPECT_EQ(PathExists((folder / "none").c_str()), -1);
    EXPECT_EQ(LastErrno, 2);

    dos.calls.clear();
    PathExists((folder / "plain").c_str());
    if (LongNames()) {
        ASSERT_EQ(dos.Functions(), (std::vector<uint16_t>{0x714E, 0x71A1}));
        EXPECT_EQ(dos.calls[0].in.cx & 0x10, 0x10);
        EXPECT_EQ(dos.calls[0].in.si, 0);
        EXPECT_NE(dos.calls[0].in.esDi, nullptr);
        // The long search returns a handle in AX that stays open until 71A1h gets it in BX;
        // without this call a PathExists would use one up.
        EXPECT_EQ(dos.calls[1].in.bx, dos.calls[0].out.ax);
    } else {
        // 4E00h writes its result to the current disk transfer area. The layer therefore asks for
        // the caller's address (2F00h), sets its own (1A00h), searches, and puts the caller's
        // back, or a search the caller has under way would lose its state.
        ASSERT_EQ(dos.Functions(), (std::vector<uint16_t>{0x714E, 0x2F00, 0x1A00, 0x4E00, 0x1A00}));
        EXPECT_EQ(dos.calls[3].in.cx, 0);
        EXPECT_NE(dos.calls[2].in.dsDx, dos.calls[1].out.esDi) << "a private area";
        EXPECT_EQ(dos.calls[4].in.dsDx, dos.calls[1].out.esDi) << "the caller's area again";
    }
}

TEST_P(FileLayer, DirMakeAndDirChange) {
    EXPECT_EQ(DirMake((folder / "new").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "new"));
    Poison();
    // The service fails with access denied, and that error stays in both variables even though the
    // result is 0. Callers must go by the return value.
    EXPECT_EQ(DirMake((folder / "new").c_str()), 0) << "an existing folder can be used";
    EXPECT_EQ(LastErrno, 13);
    EXPECT_EQ(LastDosError, 5);
    Poison();
    EXPECT_EQ(DirMake((folder / "none/new").c_str()), -1);
    EXPECT_EQ(LastErrno, 2);

    const auto calls = dos.CallsOf(LongNames() ? 0x71 : 0x39);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].in.ax, LongNames() ? 0x7139 : 0x3900);
    EXPECT_EQ(calls[0].path, folder / "new");

    const auto before = std::filesystem::current_path();
    EXPECT_EQ(DirChange((folder / "new").c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder / "new"));
    // DirChange moves the whole test process, so the old directory is restored before the scratch
    // folder goes away and before other tests run.
    std::filesystem::current_path(before);
    Poison();
    EXPECT_EQ(DirChange((folder / "none").c_str()), -1);
    EXPECT_EQ(LastErrno, 2);
    EXPECT_EQ(dos.calls.back().in.ax, LongNames() ? 0x713B : 0x3B00);
}

TEST_P(FileLayer, LongFormsAndDriveSelect) {
    ScratchFolder::WriteFile(folder / "own", "x");
    std::filesystem::create_directory(folder / "sub");
    char path[262];
    std::strcpy(path, (folder / "sub/../own").c_str());
    PathLongForm(path, path);
    if (LongNames()) {
        std::string expected = "C:" + (folder / "own");
        for (char& c : expected) {
            c = c == '/' ? '\\' : c;
        }
        EXPECT_STREQ(path, expected.c_str());
    } else {
        EXPECT_STREQ(path, (folder / "sub/../own").c_str()) << "the source stands";
    }
    char shortForm[262];
    PathShortForm(shortForm, (folder / "missing").c_str());
    EXPECT_STREQ(shortForm, (folder / "missing").c_str());
    EXPECT_EQ(dos.calls.back().in.ax, DosLongFullPath);
    EXPECT_EQ(dos.calls.back().in.cx, 1);

    dos.calls.clear();
    DriveSelect("c:\\data");
    DriveSelect("C:\\DATA");
    DriveSelect("\\DATA");
    ASSERT_EQ(dos.calls.size(), 3u);
    EXPECT_EQ(dos.calls[0].in.ax, DosAx(DosSelectDisk));
    EXPECT_EQ(dos.calls[0].in.dx, 2);
    EXPECT_EQ(dos.calls[1].in.dx, 2);
    EXPECT_GT(dos.calls[2].in.dx, 25) << "names no drive";
}

TEST_P(FileLayer, SetDateTimeRegisters) {
    const int16_t handle = FileOpen((folder / "d").c_str(), 0x8302);
    dos.calls.clear();
    LastErrno = 77;
    EXPECT_EQ(FileSetDateTime(handle, 0x2A43, 0x6000), 0);
    EXPECT_EQ(LastErrno, 77);
    EXPECT_EQ(dos.calls[0].in.ax, DosAx(DosFileDateTime, DosSetDateTime));
    EXPECT_EQ(dos.calls[0].in.bx, static_cast<uint16_t>(handle));
    EXPECT_EQ(dos.calls[0].in.cx, 0x6000);
    EXPECT_EQ(dos.calls[0].in.dx, 0x2A43);
    FileClose(handle);
}

TEST_P(FileLayer, LongFailureIsFinalAndLongPathsAreRefused) {
    // Access denied from the open service that the path uses.
    const uint16_t openService = LongNames() ? 0x716C : 0x3C00;
    // Only the chosen service fails. On the classic path 716Ch still passes through the script and
    // is answered 7100h, which is what sends the layer on to 3C00h; error 5 from 716Ch itself must
    // not.
    dos.script = [openService](DosRegisters& r) {
        if (r.ax != openService) {
            return false;
        }
        r.ax = 5;
        r.carry = true;
        return true;
    };
    EXPECT_EQ(FileOpen((folder / "x").c_str(), 0x8302), -1);
    EXPECT_EQ(LastErrno, 13);
    EXPECT_EQ(LastDosError, 5);
    EXPECT_EQ(dos.calls.back().in.ax, openService) << "nothing more after the failure";
    dos.script = nullptr;

    // 260 characters do not fit the private copies: path not found, no call.
    const std::string tooLong = folder.Path() + "/" + std::string(260, 'a');
    dos.calls.clear();
    for (int16_t result : {FileOpen(tooLong.c_str(), 0x8302), PathExists(tooLong.c_str()),
                           DirMake(tooLong.c_str()), DirChange(tooLong.c_str())}) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(LastDosError, 3);
        EXPECT_EQ(LastErrno, 2);
    }
    EXPECT_TRUE(dos.calls.empty());
}

// Every file is a new file. A target that is there (a file, a hard link to
// a file elsewhere, a link, a dangling link) is found by the searches and
// keeps what it holds until the new file, written beside it, takes its
// name at the close: nothing is written through, what other links see
// stays, and no temporary name is left.
TEST_P(FileLayer, AnExistingTargetIsReplacedByANewFile) {
    std::filesystem::create_directory(folder / "elsewhere");
    std::filesystem::create_directory(folder / "out");
    ScratchFolder::WriteFile(folder / "elsewhere/t.txt", "outside t");
    ScratchFolder::WriteFile(folder / "elsewhere/x.txt", "outside x");
    ScratchFolder::WriteFile(folder / "out/plain.txt", "old");
    std::filesystem::create_hard_link(folder / "elsewhere/t.txt", folder / "out/hard.txt");
    std::filesystem::create_symlink("../elsewhere/x.txt", folder / "out/x.txt");
    std::filesystem::create_symlink("../elsewhere/new.txt", folder / "out/dangling.txt");

    for (const char* name : {"plain.txt", "hard.txt", "x.txt", "dangling.txt"}) {
        const std::string path = folder / std::string("out/") + name;
        EXPECT_EQ(PathExists(path.c_str()), 0) << name;
        struct stat before;
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        const int16_t handle = FileOpen(path.c_str(), 0x8302);
        ASSERT_GE(handle, 5) << name;
        EXPECT_EQ(FileWrite(handle, "new", 3), 3);
        EXPECT_EQ(FileSeek(handle, 0, 2), 3) << name << ": the handle's file is the new one";
        EXPECT_EQ(FileClose(handle), 0) << name;
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode)) << name;
        EXPECT_NE(after.st_ino, before.st_ino) << name;
        EXPECT_EQ(after.st_nlink, 1u) << name;
        EXPECT_EQ(ScratchFolder::ReadFile(path), "new") << name;
    }
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "elsewhere/t.txt"), "outside t");
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "elsewhere/x.txt"), "outside x");
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere/new.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"), {}), 4) << "no temporary";
}

// A link is never opened to be written in place: the open is refused as
// access denied, and what the link points to stays as it was.
TEST_P(FileLayer, ALinkIsNotOpenedToBeWrittenInPlace) {
    ScratchFolder::WriteFile(folder / "x.txt", "outside");
    std::filesystem::create_symlink("x.txt", folder / "link.txt");
    EXPECT_EQ(FileOpen((folder / "link.txt").c_str(), OpenReadWrite), -1);
    EXPECT_EQ(LastErrno, 13);
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "x.txt"), "outside");
}

// A file that the unzip gives up (an abort, a failed write) never destroys
// the file that was there: its replacement goes at the close. A new file
// stays as far as it was written, as a damaged one does.
TEST_P(FileLayer, AnAbandonedFileKeepsWhatWasThere) {
    ScratchFolder::WriteFile(folder / "old.txt", "old");
    for (const char* name : {"old.txt", "new.txt"}) {
        const int16_t handle = FileOpen((folder / name).c_str(), 0x8302);
        ASSERT_GE(handle, 5) << name;
        EXPECT_EQ(FileWrite(handle, "partial", 7), 7);
        PlatformNotifyFileAbandoned(static_cast<uint16_t>(handle));
        FileClose(handle);
    }
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "old.txt"), "old");
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "new.txt"), "partial");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2) << "no temporary";
}

// Below the unzip folder no link on the way is followed, not even one put
// in place of a folder that an earlier file went to: the file or folder is
// not made ("path not found"), and nothing reaches where the link points.
// A folder moved away keeps what goes into it. The unzip folder itself,
// and what lies above it, is the user's: a link there is followed.
TEST_P(FileLayer, NoLinkOnTheWayBelowTheUnzipFolder) {
    std::filesystem::create_directory(folder / "out");
    std::filesystem::create_directory(folder / "elsewhere");
    std::filesystem::create_directory_symlink("out", folder / "chosen");
    std::filesystem::create_directory_symlink("../elsewhere", folder / "out/linked");
    const std::string out = folder / "chosen";
    PlatformNotifyUnzipStarting(out.c_str());
    auto create = [&](const std::string& name) {
        const int16_t handle = FileOpen((out + "/" + name).c_str(), 0x8302);
        if (handle >= 5) {
            FileClose(handle);
        }
        return handle >= 5;
    };

    EXPECT_FALSE(create("linked/a.txt"));
    EXPECT_EQ(LastErrno, 2);
    EXPECT_FALSE(create("../up.txt")) << "nor a way out";
    EXPECT_FALSE(std::filesystem::exists(folder / "up.txt"));
    EXPECT_EQ(DirMake((out + "/linked/sub").c_str()), -1);
    EXPECT_EQ(LastErrno, 2);

    // A folder used, then swapped for a link: removed first, or moved away.
    for (const char* swap : {"removed", "moved"}) {
        const std::string d = out + "/" + swap;
        EXPECT_EQ(DirMake(d.c_str()), 0) << swap;
        EXPECT_TRUE(create(std::string(swap) + "/1.txt")) << swap;
        if (std::string(swap) == "removed") {
            std::filesystem::remove_all(d);
        } else {
            std::filesystem::rename(d, folder / "out/away");
        }
        std::filesystem::create_directory_symlink("../elsewhere", d);
        EXPECT_EQ(create(std::string(swap) + "/2.txt"), std::string(swap) == "moved") << swap;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "out/away/2.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "elsewhere"), {}), 0);

    EXPECT_TRUE(create("in.txt")) << "the unzip folder's own link is followed";
    EXPECT_TRUE(std::filesystem::exists(folder / "out/in.txt"));
    PlatformNotifyUnzipStarting();
}

// A pipe at the target is refused at once (never waited on, never fed the
// file's bytes), as a folder is.
TEST_P(FileLayer, APipeIsNotOpenedForWriting) {
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0666), 0);
    std::filesystem::create_directory(folder / "dir");
    for (const char* name : {"pipe", "dir"}) {
        // Both write accesses need a check: on Linux a write-only open of a pipe without a reader
        // waits, whereas a read-write open succeeds at once.
        for (uint16_t mode : {uint16_t{0x8302}, uint16_t{0x8301}}) {
            Poison();
            EXPECT_EQ(FileOpen((folder / name).c_str(), mode), -1) << name << " " << mode;
            EXPECT_EQ(LastDosError, 5) << name;
        }
    }
    EXPECT_EQ(std::filesystem::status(folder / "pipe").type(), std::filesystem::file_type::fifo);
}

// The read-only attribute is the host's own check: whoever runs the
// program, such a file is not opened for writing, nor emptied.
TEST_P(FileLayer, ReadOnlyFileIsNotOpenedForWriting) {
    ScratchFolder::WriteFile(folder / "locked", "kept");
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_read);
    Poison();
    EXPECT_EQ(FileOpen((folder / "locked").c_str(), 0x8302), -1);
    EXPECT_EQ(LastDosError, 5);
    EXPECT_EQ(LastErrno, 13);
    // 0x8302 would empty the file, so the kept content shows that the refusal comes before any
    // truncation.
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "locked"), "kept");
    const int16_t handle = FileOpen((folder / "locked").c_str(), 0x8000);
    EXPECT_GE(handle, 5) << "reading is allowed";
    FileClose(handle);
}

// Nothing remembers a folder: one removed behind the program's back is
// missing at the next look.
TEST_P(FileLayer, RemovedFolderIsMissingAtOnce) {
    EXPECT_EQ(DirMake((folder / "made").c_str()), 0);
    EXPECT_EQ(PathExists((folder / "made").c_str()), LongNames() ? 0 : -1);
    std::filesystem::remove(folder / "made");
    EXPECT_EQ(PathExists((folder / "made").c_str()), -1);
    EXPECT_EQ(FileOpen((folder / "made/a.txt").c_str(), 0x8302), -1);
    // 0 is also the answer for an existing folder, so it is the successful open below that shows
    // the folder was really made again.
    EXPECT_EQ(DirMake((folder / "made").c_str()), 0);
    const int16_t handle = FileOpen((folder / "made/a.txt").c_str(), 0x8302);
    EXPECT_GE(handle, 5);
    FileClose(handle);
}

// "?", "*" and ":" beyond a leading drive are refused as DOS refuses them
// (path not found), and nothing by such a name is made.
TEST_P(FileLayer, NamesDosRefusesAreRefused) {
    for (const char* name : {"a?b", "a*", "x:y", "q?/file", "d:e/file"}) {
        Poison();
        EXPECT_EQ(DirMake((folder / name).c_str()), -1) << name;
        EXPECT_EQ(LastDosError, 3) << name;
        Poison();
        EXPECT_EQ(FileOpen((folder / name).c_str(), 0x8302), -1) << name;
        EXPECT_EQ(LastDosError, 3) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    std::filesystem::create_directory(folder / "ok");
    ScratchFolder::WriteFile(folder / "ok/file", "x");
    // The leading c: is the one colon allowed. fi?e matches file, but o? is not expanded although
    // it would match ok.
    EXPECT_EQ(PathExists(("c:" + folder.Path() + "/ok/fi?e").c_str()), 0) << "a search's wildcards";
    EXPECT_EQ(PathExists((folder / "o?/file").c_str()), -1) << "only in its last name";
}

TEST(FileLayerClassic, FailedTruncationClosesTheHandle) {
    ScratchFolder folder;
    RecordingDosServices dos;
    dos.withoutLongNames = true;
    dos.script = [](DosRegisters& r) {
        if (DosFunctionOf(r.ax) != DosWrite || r.cx != 0) {
            return false;
        }
        r.ax = 5;
        r.carry = true;
        return true;
    };
    EXPECT_EQ(FileOpen((folder / "cut").c_str(), 0x8302), -1);
    EXPECT_EQ(LastDosError, 5);
    EXPECT_EQ(LastErrno, 13);
    ASSERT_EQ(dos.Functions(), (std::vector<uint16_t>{0x716C, 0x3C00, 0x4200, 0x4000, 0x3E00}));
    EXPECT_EQ(dos.calls[4].in.bx, dos.calls[1].out.ax);
    EXPECT_FALSE(dos.calls[4].out.carry);
}

TEST(PathBaseName, Cases) {
    struct Case {
        const char* path;
        const char* base;
    };
    // Either slash separates and the last one counts: a\b/c gives c. A separator in the first
    // place is not split off, so \NAME and / come back whole, while a closing one, as in DIR\,
    // leaves an empty name.
    const Case cases[] = {
        {"C:\\TEMP\\A.TXT", "A.TXT"}, {"dir/file", "file"}, {"name", "name"},
        {"\\NAME", "\\NAME"},         {"DIR\\", ""},        {"", ""},
        {"a\\b/c", "c"},              {"/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(PathBaseName(c.path), c.base) << c.path;
    }
    char mutable_path[] = "X\\Y";
    // The result points into the argument and is not a copy: Y is at index 2.
    EXPECT_EQ(PathBaseName(mutable_path), mutable_path + 2);
}

}  // namespace
