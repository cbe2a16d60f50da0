// The Windows host under wine: the DOS services over kernel32 (registers in,
// registers out, DOS error codes), the names it passes over, and the kernel
// services that answer from Windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/windows/entry_names.h"
#include "hosts/windows/windows_host.h"

#include "dos_register_calls.h"

namespace {

// A fresh folder under the current one (the build folder), removed after.
class Scratch {
public:
    Scratch() : path_(std::filesystem::current_path() / "windows_host_test.scratch") {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::permissions(path_ / "locked", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A DOS-form path of name in the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};

TEST(WindowsHost, EntryNamesWindowsCannotHold) {
    struct Case {
        const char* name;
        bool held;
    };
    const Case cases[] = {
        {"a.txt", true},          {"dir/sub/file", true},     {"COM10.txt", true},
        {"console.txt", true},    {"connect/x", true},        {"LPT", true},
        {"CON", false},           {"con.txt", false},         {"dir/NUL .txt", false},
        {"aux.", false},          {"Lpt1.tar.gz", false},     {"com0\\x.txt", false},
        {"prn  ", false},         {"a:b.txt", false},         {"C:/x.txt", false},
        {"what?.txt", false},     {"*.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowsHoldsEntryName(c.name), c.held) << c.name;
    }
}

TEST(WindowsHost, ErrorCodesOfTheLongAndClassicServices) {
    struct Form {
        uint16_t openExisting;
        uint16_t makeFolder;
    };
    for (const Form form : {Form{0x716C, 0x7139}, Form{0x3D02, 0x3900}}) {
        SCOPED_TRACE(form.openExisting);
        Scratch folder;
        Scratch::Write(folder / "file", "x");
        EXPECT_EQ(PathCall(form.openExisting, folder / "missing", 0, 1).ax, 2);
        EXPECT_EQ(PathCall(form.openExisting, folder / "no-such-folder\\missing", 0, 1).ax, 3);
        EXPECT_EQ(PathCall(form.openExisting, folder / "what?", 0, 1).ax, 3) << "a name DOS refuses";
        EXPECT_EQ(PathCall(form.openExisting, folder / "file:stream", 0, 1).ax, 3) << "a stream";
        EXPECT_EQ(PathCall(form.makeFolder, folder / "file").ax, 5) << "making a folder over a name";
        EXPECT_EQ(PathCall(form.makeFolder, folder / "no-such-folder\\sub").ax, 3);

        std::vector<uint16_t> handles;
        DosRegisters r;
        for (;;) {
            r = PathCall(form.openExisting, folder / "file", 0, 1);
            if (r.carry) {
                break;
            }
            handles.push_back(r.ax);
            ASSERT_LT(handles.size(), 1000u);
        }
        EXPECT_EQ(r.ax, 4) << "too many open files";
        EXPECT_EQ(handles.size(), 95u);
        EXPECT_EQ(handles.front(), 5) << "handles 0-4 belong to the standard devices";
        for (uint16_t handle : handles) {
            EXPECT_FALSE(HandleCall(0x3E00, handle).carry);
        }
        EXPECT_EQ(HandleCall(0x3E00, handles.front()).ax, 6) << "closing a closed handle";
    }
}

TEST(WindowsHost, ReadWriteSeekAndTruncate) {
    Scratch folder;
    DosRegisters r = PathCall(0x716C, folder / "data", 0, 0x12);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(r.cx, 2) << "action taken: created";
    const uint16_t handle = r.ax;
    char text[] = "0123456789";
    EXPECT_EQ(HandleCall(0x4000, handle, 10, text).ax, 10);
    r = HandleCall(0x4200, handle, 0, nullptr, 4);
    EXPECT_EQ(r.ax, 4);
    EXPECT_FALSE(HandleCall(0x4000, handle, 0).carry);  // cuts the file at 4
    r = HandleCall(0x4201, handle, 0xFFFF, nullptr, 0xFFFE);  // -2 from here
    EXPECT_EQ(r.ax, 2);
    char got[16] = {};
    EXPECT_EQ(HandleCall(0x3F00, handle, 16, got).ax, 2) << "fewer than asked only at the end";
    EXPECT_STREQ(got, "23");
    r = HandleCall(0x4202, handle, 0x0001, nullptr, 0x0000);  // end + 65536
    EXPECT_EQ(r.dx, 1);
    EXPECT_EQ(r.ax, 4);
    EXPECT_TRUE(HandleCall(0x4201, handle, 0xFFFE, nullptr, 0xFFFB).carry) << "before the start";
    r = HandleCall(0x4200, handle, 0x8000, nullptr, 0);  // from the start: unsigned
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.dx, 0x8000);
    EXPECT_FALSE(HandleCall(0x3E00, handle).carry);
    EXPECT_EQ(Scratch::Read(folder / "data"), "0123");

    r = PathCall(0x716C, folder / "data", 0, 0x12);
    EXPECT_EQ(r.cx, 3) << "replaced";
    HandleCall(0x3E00, r.ax);
    r = PathCall(0x3D00, folder / "data");
    EXPECT_EQ(HandleCall(0x4000, r.ax, 1, text).ax, 5) << "a read-only handle refuses writes";
    HandleCall(0x3E00, r.ax);
}

TEST(WindowsHost, ReadOnlyFilesAreNeverOpenedForWriting) {
    Scratch folder;
    Scratch::Write(folder / "locked", "old");
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    for (uint16_t ax : {uint16_t{0x716C}, uint16_t{0x3C00}, uint16_t{0x3D01}}) {
        const DosRegisters r = PathCall(ax, folder / "locked", 0, 0x12);
        EXPECT_TRUE(r.carry) << std::hex << ax;
        EXPECT_EQ(r.ax, 5) << std::hex << ax;
    }
    EXPECT_EQ(Scratch::Read(folder / "locked"), "old");
}

// Both emptying opens (716Ch action 12h and 3Ch) make a new file: another
// name of the old file (a hard link, the planter's own name for it) keeps
// the old data, and no temporary name is left beside it.
TEST(WindowsHost, EmptyingOpensReplaceAFileNeverWriteThroughIt) {
    for (const uint16_t ax : {uint16_t{0x716C}, uint16_t{0x3C00}}) {
        SCOPED_TRACE(ax);
        Scratch folder;
        std::filesystem::create_directories(folder / "out");
        Scratch::Write(folder / "outside.txt", "outside");
        std::filesystem::create_hard_link(folder / "outside.txt", folder / "out\\victim.txt");
        const DosRegisters r = PathCall(ax, folder / "out\\victim.txt", 0, 0x12);
        ASSERT_FALSE(r.carry);
        if (ax == 0x716C) {
            EXPECT_EQ(r.cx, 3) << "action taken: replaced";
        }
        char text[] = "new";
        EXPECT_EQ(HandleCall(0x4000, r.ax, 3, text).ax, 3);
        EXPECT_EQ(Scratch::Read(folder / "out\\victim.txt"), "outside") << "the old file stays until the close";
        EXPECT_FALSE(HandleCall(0x3E00, r.ax).carry);
        EXPECT_EQ(Scratch::Read(folder / "out\\victim.txt"), "new");
        EXPECT_EQ(Scratch::Read(folder / "outside.txt"), "outside");
        EXPECT_FALSE(std::filesystem::equivalent(folder / "outside.txt", folder / "out\\victim.txt"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"),
                                std::filesystem::directory_iterator()), 1) << "no temporary left";
    }
}

// A file the unzip gives up before its close: one that was to replace a
// file is dropped, and the old file stays; a new name keeps what it got.
TEST(WindowsHost, AFileGivenUpNeverDestroysTheOldOne) {
    Scratch folder;
    Scratch::Write(folder / "old.txt", "old");
    for (const char* name : {"old.txt", "new.txt"}) {
        const DosRegisters r = PathCall(0x716C, folder / name, 0, 0x12);
        ASSERT_FALSE(r.carry) << name;
        char text[] = "partial";
        HandleCall(0x4000, r.ax, 7, text);
        HostDosFileAbandoned(r.ax);
        EXPECT_FALSE(HandleCall(0x3E00, r.ax).carry) << name;
    }
    EXPECT_EQ(Scratch::Read(folder / "old.txt"), "old");
    EXPECT_EQ(Scratch::Read(folder / "new.txt"), "partial");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / ""), std::filesystem::directory_iterator()),
              2) << "no temporary left";
}

// An entry's DOS attribute byte (5780h, SI) gives a new file read-only and
// hidden at its close, after its date and time, whether it replaced a file
// or not; the archive bit and the rest leave the default.
TEST(WindowsHost, EntryAttributesComeAfterTheDate) {
    Scratch folder;
    Scratch::Write(folder / "replaced.txt", "old");
    for (const char* name : {"new.txt", "replaced.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = folder / name;
        DosRegisters r = PathCall(0x716C, path, 0, 0x12);
        ASSERT_FALSE(r.carry);
        const uint16_t handle = r.ax;
        r = DosRegisters{};
        r.ax = 0x5701;
        r.bx = handle;
        r.cx = 12 << 11;                          // 12:00:00
        r.dx = (45 << 9) | (6 << 5) | 15;         // 2025-06-15
        EXPECT_FALSE(Call(r).carry);
        r = DosRegisters{};
        r.ax = 0x5780;
        r.bx = handle;
        r.si = 0x23;  // archive, hidden, read-only
        EXPECT_FALSE(Call(r).carry);
        EXPECT_FALSE(HandleCall(0x3E00, handle).carry);

        uint8_t record[318] = {};
        DosRegisters find;
        find.ax = 0x714E;
        find.cx = 0x16;
        find.si = 1;
        find.dsDx = const_cast<char*>(path.c_str());
        find.esDi = record;
        find = Call(find);
        ASSERT_FALSE(find.carry);
        EXPECT_EQ(record[0] & 0x03, 0x03) << "read-only and hidden";
        EXPECT_EQ(record[6 + 16] | record[7 + 16] << 8, (45 << 9) | (6 << 5) | 15) << "the date stays";
        DosRegisters close;
        close.ax = 0x71A1;
        close.bx = find.ax;
        Call(close);
        EXPECT_EQ(PathCall(0x716C, path, 0, 0x12).ax, 5) << "a read-only file is not replaced";
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }
}

// Below the unzip folder, the folders on the way to a file written are held
// while the unzip runs, so that none can be swapped for a link, and let go
// when it is over.
TEST(WindowsHost, FoldersOnTheWayAreHeldWhileTheUnzipRuns) {
    Scratch folder;
    std::filesystem::create_directories(folder / "out\\sub");
    HostDosUnzipStarting((folder / "out").c_str());
    const DosRegisters r = PathCall(0x716C, folder / "out\\sub\\file.txt", 0, 0x12);
    ASSERT_FALSE(r.carry);
    EXPECT_FALSE(HandleCall(0x3E00, r.ax).carry);
    std::error_code error;
    std::filesystem::rename(folder / "out\\sub", folder / "out\\moved", error);
    EXPECT_TRUE(error) << "a folder on the way is moved during the unzip";
    HostDosLetGoOfFolders();
    std::filesystem::rename(folder / "out\\sub", folder / "out\\moved", error);
    EXPECT_FALSE(error) << error.message();
}

TEST(WindowsHost, DateAndTimeAreLocalAndFoundAgain) {
    Scratch folder;
    DosRegisters r = PathCall(0x716C, folder / "dated", 0, 0x12);
    const uint16_t handle = r.ax;
    const uint16_t date = (45 << 9) | (6 << 5) | 15;          // 2025-06-15
    const uint16_t time = (13 << 11) | (14 << 5) | (58 / 2);  // 13:14:58
    r.ax = 0x5701;
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    EXPECT_FALSE(Call(r).carry);
    HandleCall(0x3E00, handle);

    uint8_t record[318] = {};
    DosRegisters find;
    find.ax = 0x714E;
    find.cx = 0x16;
    find.si = 1;  // DOS date and time
    const std::string path = folder / "dated";
    find.dsDx = const_cast<char*>(path.c_str());
    find.esDi = record;
    find = Call(find);
    ASSERT_FALSE(find.carry);
    EXPECT_EQ(record[4 + 16] | record[5 + 16] << 8, time) << "the write time";
    EXPECT_EQ(record[6 + 16] | record[7 + 16] << 8, date);
    EXPECT_STREQ(reinterpret_cast<char*>(record + 0x2C), "dated");
    DosRegisters close;
    close.ax = 0x71A1;
    close.bx = find.ax;
    EXPECT_FALSE(Call(close).carry);
}

TEST(WindowsHost, FoldersSearchesAndPathForms) {
    Scratch folder;
    EXPECT_FALSE(PathCall(0x7139, folder / "a long folder name").carry);
    Scratch::Write(folder / "a long folder name\\inside.txt", "x");

    uint8_t area[44] = {};
    DosRegisters r;
    r.ax = 0x1A00;
    r.dsDx = area;
    Call(r);
    const std::string pattern = folder / "a long folder name\\*.*";
    r = PathCall(0x4E00, pattern);
    ASSERT_FALSE(r.carry);
    EXPECT_STREQ(reinterpret_cast<char*>(area + 0x1E), "inside.txt");
    EXPECT_EQ(area[0x1A], 1) << "its size";
    EXPECT_EQ(PathCall(0x4E00, folder / "a long folder name").ax, 2) << "plain files only";

    char answer[260] = {};
    r = DosRegisters{};
    r.ax = 0x7160;
    r.cx = 1;
    const std::string source = folder / "a long folder name\\inside.txt";
    r.dsSi = const_cast<char*>(source.c_str());
    r.esDi = answer;
    r = Call(r);
    ASSERT_FALSE(r.carry);
    const std::string shortForm = answer;
    EXPECT_EQ(shortForm.find(' '), std::string::npos) << shortForm;
    r.ax = 0x7160;
    r.cx = 2;
    r.dsSi = answer;
    char longForm[260] = {};
    r.esDi = longForm;
    r = Call(r);
    ASSERT_FALSE(r.carry);
    EXPECT_STRCASEEQ(longForm, source.c_str()) << "the long form of the short form";

    EXPECT_EQ(PathCall(0x713B, folder / "missing").ax, 3);
    const auto before = std::filesystem::current_path();
    EXPECT_FALSE(PathCall(0x713B, folder / "a long folder name").carry);
    EXPECT_EQ(std::filesystem::current_path().filename(), "a long folder name");
    std::filesystem::current_path(before);
}

TEST(WindowsHost, LongNamesWithdrawnAnswer7100) {
    _putenv("SFX_LONG_NAMES=0");
    for (uint16_t ax : {uint16_t{0x716C}, uint16_t{0x714E}, uint16_t{0x7139}, uint16_t{0x713B}, uint16_t{0x7160}}) {
        const DosRegisters r = PathCall(ax, "x");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, DosLongNamesMissing) << std::hex << ax;
    }
    _putenv("SFX_LONG_NAMES=");
    EXPECT_FALSE(PathCall(0x713B, ".").carry);
}

TEST(WindowsHost, KernelServices) {
    WindowsHost host;
    _putenv("SFX_WINVER=0x0A03");
    EXPECT_EQ(host.Version(), 0x0A03u);
    _putenv("SFX_WINVER=");
    EXPECT_EQ(host.Version(), 0x5F03u);

    char own[260];
    ASSERT_GT(host.ModuleFileName(1, own, sizeof own), 0);
    EXPECT_NE(std::string(own).find("windows_host_test"), std::string::npos) << own;
    const HMODULE running = host.ModuleHandle(own);
    EXPECT_NE(running, 0) << "the running program is in use";
    char spelled[260];
    host.ModuleFileName(running, spelled, sizeof spelled);
    EXPECT_STREQ(spelled, own) << "the handle gives back its spelling";

    Scratch folder;
    Scratch::Write(folder / "plain.txt", "x");
    EXPECT_EQ(host.ModuleHandle((folder / "plain.txt").c_str()), 0);
    EXPECT_EQ(host.ModuleHandle((folder / "missing.exe").c_str()), 0);

    EXPECT_EQ(host.Exec((folder / "missing.exe").c_str(), 1), 2u);
    EXPECT_EQ(host.Exec((folder / "no-folder\\missing.exe").c_str(), 1), 3u);
    EXPECT_FALSE(host.HoldsEntryName("nul"));

    Scratch::Write(folder / "profile.ini", "[extensions]\r\nzip=C:\\TOOLS\\UNZIP.EXE\r\n");
    _putenv(("SFX_PROFILE=" + (folder / "profile.ini")).c_str());
    char value[100];
    EXPECT_EQ(host.ProfileString("extensions", "zip", "none", value, sizeof value), 18);
    EXPECT_STREQ(value, "C:\\TOOLS\\UNZIP.EXE");
    host.ProfileString("extensions", "missing", "none", value, sizeof value);
    EXPECT_STREQ(value, "none");
    _putenv("SFX_PROFILE=");
}

}  // namespace
