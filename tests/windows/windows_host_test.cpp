// What is the Windows host's own, under wine: the names it passes over, the
// entry attributes and held folders of its DOS services, the 8.3 forms of
// paths, and the kernel services that answer from Windows. The contract its
// DOS services share with every host is dos_contract_test.cpp's.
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
    // The name is fixed, so whatever an interrupted run left behind is removed first.
    Scratch() : path_(std::filesystem::current_path() / "windows_host_test.scratch") {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ignored;
        // Windows does not delete a read-only file, so the one a test may have locked is made
        // writable again. The error code keeps a missing file from throwing out of the destructor.
        std::filesystem::permissions(path_ / "locked", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A DOS-form path of name in the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    static void Write(const std::string& path, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a service opens the file. Binary mode keeps line ends unchanged.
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
    // A device name is refused in any letter case, in any folder and with any extension; what
    // counts is the part before the first dot, without trailing blanks. COM10 and a bare LPT are
    // ordinary names. A colon would mean a drive or a stream.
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

// A name longer than Windows' folders hold (255 UTF-16 units: characters,
// not bytes; any component) is refused by the host's creations, of a file
// or a folder, with "path not found", whatever the file system below, and
// nothing is made.
TEST(WindowsHost, NamesLongerThanAFolderHoldsAreNotCreated) {
    const struct {
        std::wstring path;
        bool tooLong;
    } cases[] = {
        {std::wstring(255, L'n'), false},
        {std::wstring(256, L'n'), true},
        {L"C:\\" + std::wstring(255, L'\u00E9') + L"\\x", false},
        {L"C:\\" + std::wstring(256, L'\u00E9') + L"\\x", true},
        {L"a/" + std::wstring(256, L'n') + L"/b", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HoldsNameTooLongForWindows(c.path), c.tooLong) << c.path.size();
    }

    Scratch folder;
    const std::string name = folder / std::string(256, 'n');
    const DosRegisters opened = PathCall(DosLongOpen, name, 0, DosActionCreate | DosActionTruncate);
    EXPECT_TRUE(opened.carry);
    EXPECT_EQ(opened.ax, ErrorPathNotFound);
    const DosRegisters created = PathCall(DosAx(DosCreate), name);
    EXPECT_TRUE(created.carry);
    EXPECT_EQ(created.ax, ErrorPathNotFound);
    const DosRegisters made = PathCall(DosLongMakeDirectory, name);
    EXPECT_TRUE(made.carry);
    EXPECT_EQ(made.ax, ErrorPathNotFound);
    EXPECT_TRUE(std::filesystem::is_empty(folder / ""));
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
        DosRegisters r = PathCall(DosLongOpen, path, 0, DosActionCreate | DosActionTruncate);
        ASSERT_FALSE(r.carry);
        const uint16_t handle = r.ax;
        r = DosRegisters{};
        r.ax = DosAx(DosFileDateTime, DosSetDateTime);
        r.bx = handle;
        r.cx = 12 << 11;                          // 12:00:00
        r.dx = (45 << 9) | (6 << 5) | 15;         // 2025-06-15
        EXPECT_FALSE(Call(r).carry);
        r = DosRegisters{};
        r.ax = DosAx(DosFileDateTime, DosSetEntryAttributes);
        r.bx = handle;
        r.si = 0x23;  // archive, hidden, read-only
        EXPECT_FALSE(Call(r).carry);
        EXPECT_FALSE(HandleCall(DosAx(DosClose), handle).carry);

        uint8_t record[318] = {};
        DosRegisters find;
        find.ax = DosLongFindFirst;
        find.cx = 0x16;
        find.si = 1;
        find.dsDx = const_cast<char*>(path.c_str());
        find.esDi = record;
        find = Call(find);
        ASSERT_FALSE(find.carry);
        EXPECT_EQ(record[0] & 0x03, 0x03) << "read-only and hidden";
        EXPECT_EQ(record[6 + 16] | record[7 + 16] << 8, (45 << 9) | (6 << 5) | 15) << "the date stays";
        DosRegisters close;
        close.ax = DosLongFindClose;
        close.bx = find.ax;
        Call(close);
        EXPECT_EQ(PathCall(DosLongOpen, path, 0, DosActionCreate | DosActionTruncate).ax, 5)
            << "a read-only file is not replaced";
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
    const DosRegisters r =
        PathCall(DosLongOpen, folder / "out\\sub\\file.txt", 0, DosActionCreate | DosActionTruncate);
    ASSERT_FALSE(r.carry);
    EXPECT_FALSE(HandleCall(DosAx(DosClose), r.ax).carry);
    std::error_code error;
    std::filesystem::rename(folder / "out\\sub", folder / "out\\moved", error);
    EXPECT_TRUE(error) << "a folder on the way is moved during the unzip";
    HostDosLetGoOfFolders();
    std::filesystem::rename(folder / "out\\sub", folder / "out\\moved", error);
    EXPECT_FALSE(error) << error.message();
}

// 7160h's short form gives the 8.3 alias of every component, and its long
// form leads back from it.
TEST(WindowsHost, ShortAndLongFormsOfAPath) {
    Scratch folder;
    std::filesystem::create_directories(folder / "a long folder name");
    Scratch::Write(folder / "a long folder name\\inside.txt", "x");
    char answer[260] = {};
    DosRegisters r;
    r.ax = DosLongFullPath;
    r.cx = 1;
    const std::string source = folder / "a long folder name\\inside.txt";
    r.dsSi = const_cast<char*>(source.c_str());
    r.esDi = answer;
    r = Call(r);
    ASSERT_FALSE(r.carry);
    const std::string shortForm = answer;
    EXPECT_EQ(shortForm.find(' '), std::string::npos) << shortForm;
    r.ax = DosLongFullPath;
    r.cx = 2;
    r.dsSi = answer;
    char longForm[260] = {};
    r.esDi = longForm;
    r = Call(r);
    ASSERT_FALSE(r.carry);
    EXPECT_STRCASEEQ(longForm, source.c_str()) << "the long form of the short form";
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
    // The file exists but is not running, so it gets no handle, just like a missing one.
    EXPECT_EQ(host.ModuleHandle((folder / "plain.txt").c_str()), 0);
    EXPECT_EQ(host.ModuleHandle((folder / "missing.exe").c_str()), 0);

    EXPECT_EQ(host.Exec((folder / "missing.exe").c_str(), 1), 2u);
    EXPECT_EQ(host.Exec((folder / "no-folder\\missing.exe").c_str(), 1), 3u);
    EXPECT_FALSE(host.HoldsEntryName("nul"));

    Scratch::Write(folder / "profile.ini", "[extensions]\r\nzip=C:\\TOOLS\\UNZIP.EXE\r\n");
    _putenv(("SFX_PROFILE=" + (folder / "profile.ini")).c_str());
    char value[100];
    // The result is the length of the value, 18 characters, without the line end or the
    // terminator.
    EXPECT_EQ(host.ProfileString("extensions", "zip", "none", value, sizeof value), 18);
    EXPECT_STREQ(value, "C:\\TOOLS\\UNZIP.EXE");
    // A missing key gives the default, which overwrites the earlier value.
    host.ProfileString("extensions", "missing", "none", value, sizeof value);
    EXPECT_STREQ(value, "none");
    // Removed again, since the environment outlives this test.
    _putenv("SFX_PROFILE=");
}

}  // namespace
