// Host kernel services: version, error mode, module files and handles,
// environment, Windows directory and profile.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fileio/file_layer.h"
#include "hosts/posix/module_list.h"
#include "platform/platform_events.h"
#include "platform/win16.h"
#include "scratch_folder.h"

namespace {

// Expects an absolute host path, since only the drive is put in front: "/tmp/a" becomes
// "C:\tmp\a". Characters are not converted to the DOS set, so the comparisons here rely on plain
// ASCII paths.
std::string DosForm(std::string host) {
    for (char& c : host) {
        c = c == '/' ? '\\' : c;
    }
    return "C:" + host;
}

TEST(HostServices, VersionAndErrorMode) {
    unsetenv("SFX_WINVER");
    // The low byte is the major version and the next one the minor: 0x5F03 reads as 3.95, and the
    // override 0x0A03 as 3.10. The mask drops the high word.
    EXPECT_EQ(GetVersion() & 0xFFFF, 0x5F03u);
    setenv("SFX_WINVER", "0x0A03", 1);
    EXPECT_EQ(GetVersion() & 0xFFFF, 0x0A03u);
    unsetenv("SFX_WINVER");

    // SetErrorMode returns the mode it replaces, so this call sets a known start. The next one
    // then returns 0 and the one after it 0x8001.
    SetErrorMode(0);
    EXPECT_EQ(SetErrorMode(0x8001), 0);
    EXPECT_EQ(SetErrorMode(0x8001), 0x8001);
}

TEST(HostServices, OwnModuleFileIsTheExecutableInDosForm) {
    char own[261];
    const int length = GetModuleFileName(1, own, sizeof own);
    // readlink adds no terminator; the zeroed array and the byte held back from its size supply
    // one.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(std::string(own), DosForm(exe));
    EXPECT_EQ(length, static_cast<int>(std::strlen(own)));

    const int16_t handle = FileOpen(own, 0x8000);  // the stub opens itself so
    // DOS keeps handles 0 to 4 for the standard devices, so an opened file starts at 5.
    EXPECT_GE(handle, 5);
    FileClose(handle);

    char tiny[4];
    GetModuleFileName(1, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "") << "a name that does not fit is not cut";
}

TEST(HostServices, ModuleHandlesForMappedCode) {
    // Gathers the list afresh, so that one left by an earlier look-up in this process does not
    // decide the result.
    RefreshModuleList();
    char own[261];
    GetModuleFileName(1, own, sizeof own);
    std::string spelled = own;
    spelled[0] = 'c';  // the drive letter in lower case

    const HMODULE module = GetModuleHandle(spelled.c_str());
    ASSERT_NE(module, 0);
    char name[262] = {};
    GetModuleFileName(module, name, 261);
    EXPECT_STREQ(name, spelled.c_str()) << "the spelling of the look-up";
    EXPECT_EQ(lstrcmpi(name, spelled.c_str()), 0);
    EXPECT_EQ(GetModuleHandle(spelled.c_str()), module);

    // A loaded library is a module too.
    std::ifstream maps("/proc/self/maps");
    std::string line, library;
    // Finds the file of an executable mapping. The columns before the path hold no slash, so the
    // first slash in the line starts the path.
    while (std::getline(maps, line)) {
        const size_t at = line.find("/libc");
        if (at != std::string::npos && line.find(" r-xp ") != std::string::npos) {
            library = line.substr(line.find('/'));
            break;
        }
    }
    ASSERT_FALSE(library.empty());
    EXPECT_NE(GetModuleHandle(DosForm(library).c_str()), 0);

    ScratchFolder folder;
    // The file exists but is not mapped, so existence alone must not yield a handle.
    ScratchFolder::WriteFile(folder / "data.dll", "not loaded");
    EXPECT_EQ(GetModuleHandle(DosForm(folder / "data.dll").c_str()), 0);
    EXPECT_EQ(GetModuleHandle(DosForm(folder / "missing.dll").c_str()), 0);
}

// The in-use check only looks: a target that is not there stays missing
// (in the unzip folder, after a creation, in a folder that is not there
// yet), a plain file stays as it is, and a module is still found, below
// the unzip folder too.
TEST(HostServices, TheInUseCheckMakesNoFile) {
    ScratchFolder folder;
    PlatformNotifyUnzipStarting(DosForm(folder.Path()).c_str());
    // Creates the file and closes it unwritten, which is why its size is expected to be 0 below.
    FileClose(FileOpen(DosForm(folder / "first.txt").c_str(), 0x8302));
    // Three kinds of missing target: a name in an existing folder, one in a folder not yet made,
    // and one that treats a plain file as a folder.
    for (const char* name : {"new.txt", "sub/x.txt", "first.txt/x.txt"}) {
        EXPECT_EQ(GetModuleHandle(DosForm(folder / name).c_str()), 0) << name;
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "sub"));
    EXPECT_EQ(std::filesystem::file_size(folder / "first.txt"), 0u);
    char own[261];
    GetModuleFileName(1, own, sizeof own);
    EXPECT_NE(GetModuleHandle(own), 0);
    std::string ownFolder = own;
    // The first cut removes the file name and the second its folder, so the executable lies two
    // levels below the folder announced: "C:\a\b\test" gives "C:\a".
    ownFolder.erase(ownFolder.find_last_of('\\'));
    ownFolder.erase(ownFolder.find_last_of('\\'));
    PlatformNotifyUnzipStarting(ownFolder.c_str());
    EXPECT_NE(GetModuleHandle(own), 0) << "a module's file below the unzip folder";
    // Starts another unzip without naming a folder, so the one announced above does not carry over
    // to later tests.
    PlatformNotifyUnzipStarting();
}

// The modules are gathered once per unzip: a library loaded after the
// first look-up is not seen until the next unzip begins.
TEST(HostServices, ModulesAreGatheredOncePerUnzip) {
    void* zlib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);  // to find its file
    ASSERT_NE(zlib, nullptr) << dlerror();
    std::ifstream maps("/proc/self/maps");
    std::string line, library;
    while (std::getline(maps, line)) {
        if (line.find("/libz.so") != std::string::npos && line.find(" r-xp ") != std::string::npos) {
            library = line.substr(line.find('/'));
            break;
        }
    }
    ASSERT_FALSE(library.empty());
    ScratchFolder folder;
    const std::string copy = folder / "copy.dll";
    {
        // A copy under its own path is a separate file to the loader, so it can stay unloaded
        // while the original is mapped. The inner block closes both streams, which flushes the
        // copy before dlopen reads it.
        std::ifstream in(library, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    PlatformNotifyUnzipStarting();
    // This look-up does the gathering, so it has to come before the copy is loaded.
    EXPECT_EQ(GetModuleHandle(DosForm(copy).c_str()), 0);
    void* loaded = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loaded, nullptr) << dlerror();
    EXPECT_EQ(GetModuleHandle(DosForm(copy).c_str()), 0) << "the same unzip, the same list";
    PlatformNotifyUnzipStarting();
    EXPECT_NE(GetModuleHandle(DosForm(copy).c_str()), 0) << "the next unzip sees it";
    dlclose(loaded);
    dlclose(zlib);
}

TEST(HostServices, EnvironmentBlockInTheDosSet) {
    setenv("SFX_TEST_VALUE", "caf\xC3\xA9", 1);
    const char* block = GetDOSEnvironment();
    bool found = false;
    const char* entry = block;
    // Entries lie end to end, each with its own terminator. The loop stops at the empty string,
    // where entry still points for the check after it.
    for (; *entry; entry += std::strlen(entry) + 1) {
        // The UTF-8 pair C3 A9 must arrive as the single byte 82h, the same letter in the DOS
        // character set.
        found = found || std::strcmp(entry, "SFX_TEST_VALUE=caf\x82") == 0;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(entry[0], '\0') << "ended by an empty string";
    unsetenv("SFX_TEST_VALUE");
}

TEST(HostServices, WindowsDirectory) {
    char buffer[251];
    setenv("SFX_WINDIR", "/opt/win dir", 1);
    EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 14u);
    EXPECT_STREQ(buffer, "C:\\opt\\win dir");
    // The path has 14 characters, so 10 bytes cannot hold it. The result is then 15, terminator
    // included, and the buffer is left empty instead of holding a cut path.
    EXPECT_EQ(GetWindowsDirectory(buffer, 10), 15u) << "the size it needs";
    EXPECT_STREQ(buffer, "");
    unsetenv("SFX_WINDIR");
    const char* home = std::getenv("HOME");
    GetWindowsDirectory(buffer, sizeof buffer);
    // With SFX_WINDIR unset the home folder serves, and the drive's root when HOME is unset or
    // empty.
    EXPECT_EQ(std::string(buffer), home && *home ? DosForm(home) : "C:\\");
}

TEST(HostServices, ProfileStrings) {
    ScratchFolder folder;
    // The decoys matter: the same key in an earlier section must be passed over, and of two equal
    // keys in one section the first wins. Blanks around names and values and the quotes around a
    // value are expected to go.
    ScratchFolder::WriteFile(folder / "win.ini",
                             "; comment\n"
                             "[windows]\nzip=wrong section\n"
                             "[ Extensions ]\n"
                             "  ZIP = C:\\TOOLS\\ZT.EXE ^.zip  \n"
                             "txt=\"notepad.exe\"\n"
                             "caf=caf\xC3\xA9\n"
                             "zip=second wins not\n");
    setenv("SFX_PROFILE", (folder / "win.ini").c_str(), 1);
    char value[262];
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Sections and keys match in either case. The accented letter comes back as E9h, its Windows
    // code, unlike the 82h of the environment block.
    const Case cases[] = {
        {"extensions", "zip", "C:\\TOOLS\\ZT.EXE ^.zip"},
        {"EXTENSIONS", "Txt", "notepad.exe"},
        {"extensions", "caf", "caf\xE9"},
        {"extensions", "none", "default"},
        {"missing", "zip", "default"},
    };
    for (const auto& c : cases) {
        const int count = GetProfileString(c.section, c.key, "default", value, 261);
        EXPECT_STREQ(value, c.expected) << c.key;
        EXPECT_EQ(count, static_cast<int>(std::strlen(c.expected))) << c.key;
    }
    // The size counts the terminator, so 5 bytes leave room for 4 characters. Here the value is
    // cut to fit, where a module file name would be dropped whole.
    EXPECT_EQ(GetProfileString("extensions", "zip", "", value, 5), 4);
    EXPECT_STREQ(value, "C:\\T");

    // A profile that cannot be found gives the default, here the empty string, with a count of 0.
    setenv("SFX_PROFILE", (folder / "absent.ini").c_str(), 1);
    EXPECT_EQ(GetProfileString("extensions", "zip", "", value, 261), 0);
    EXPECT_STREQ(value, "");
    unsetenv("SFX_PROFILE");
}

}  // namespace
