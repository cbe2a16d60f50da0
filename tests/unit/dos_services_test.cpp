// The POSIX DOS services: registers in, registers out, DOS error codes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/posix/host_paths.h"
#include "hosts/posix/host_settings.h"
#include "hosts/posix/posix_host.h"
#include "platform/dos_services.h"
#include "platform/charsets.h"
#include "platform/platform_events.h"
#include "dos_register_calls.h"
#include "scratch_folder.h"

namespace {

// Open and create in both forms: long-name extended open and classic.
struct OpenForm {
    const char* name;
    uint16_t openExisting;  // AX for "open, fail when missing"
    uint16_t makeFolder;
};
const OpenForm Forms[] = {{"long names", 0x716C, 0x7139}, {"classic", 0x3D02, 0x3900}};

DosRegisters Open(const OpenForm& form, const std::string& path) {
    return PathCall(form.openExisting, path, 0, 0x01);
}

TEST(DosServices, ErrorCodesOnBothServicePaths) {
    for (const auto& form : Forms) {
        SCOPED_TRACE(form.name);
        ScratchFolder folder;
        ScratchFolder::WriteFile(folder / "file", "x");

        DosRegisters r = Open(form, folder / "missing");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 2) << "missing file in an existing folder";

        r = Open(form, folder / "no-such-folder/missing");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 3) << "missing folder";

        r = Open(form, folder / "file/below-a-file");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 3) << "a file used as a folder";

        r = Open(form, folder.Path());
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 5) << "a folder opened as a file";

        r = PathCall(form.makeFolder, folder / "file");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 5) << "making a folder over an existing name";

        r = PathCall(form.makeFolder, folder / "no-such-folder/sub");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 3) << "making a folder whose parent is missing";

        std::vector<uint16_t> handles;
        for (;;) {
            r = Open(form, folder / "file");
            if (r.carry) {
                break;
            }
            handles.push_back(r.ax);
            ASSERT_LT(handles.size(), 1000u);
        }
        EXPECT_EQ(r.ax, 4) << "too many open files";
        EXPECT_GE(handles.front(), 5) << "handles 0-4 belong to the standard devices";
        for (uint16_t handle : handles) {
            EXPECT_FALSE(HandleCall(0x3E00, handle).carry);
        }

        r = HandleCall(0x3E00, handles.front());
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 6) << "closing a closed handle";
        char byte;
        r = HandleCall(0x3F00, 0, 1, &byte);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 6) << "reading handle 0";
    }
}

TEST(DosServices, LongNamesWithdrawnAnswer7100) {
    ScratchFolder folder;
    ScratchFolder::WriteFile(folder / "file", "x");
    setenv("SFX_LONG_NAMES", "0", 1);
    RereadHostSettings();
    for (uint16_t ax : {uint16_t{0x716C}, uint16_t{0x714E}, uint16_t{0x71A1}, uint16_t{0x7139},
                        uint16_t{0x713B}, uint16_t{0x7160}, uint16_t{0x7143}}) {
        char answer[260] = {};
        DosRegisters r;
        r.ax = ax;
        r.cx = 2;
        r.dx = 1;
        r.dsDx = r.dsSi = const_cast<char*>((folder / "file").c_str());
        r.esDi = answer;
        r = Call(r);
        EXPECT_TRUE(r.carry) << std::hex << ax;
        EXPECT_EQ(r.ax, DosLongNamesMissing) << std::hex << ax;
    }
    unsetenv("SFX_LONG_NAMES");
    RereadHostSettings();
    EXPECT_FALSE(PathCall(0x713B, ".").carry);
}

TEST(DosServices, ReadWriteSeekAndZeroLengthWriteTruncates) {
    ScratchFolder folder;
    DosRegisters r = PathCall(0x716C, folder / "data", 0, 0x12);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(r.cx, 2) << "action taken: created";
    const uint16_t handle = r.ax;

    char text[] = "0123456789";
    r = HandleCall(0x4000, handle, 10, text);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 10);

    r = HandleCall(0x4200, handle, 0, nullptr, 4);  // from the start, CX:DX = 4
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 4);
    EXPECT_EQ(r.dx, 0);

    r = HandleCall(0x4000, handle, 0);  // cuts the file at position 4
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "data"), "0123");

    r = HandleCall(0x4201, handle, 0xFFFF, nullptr, 0xFFFE);  // -2 from here
    EXPECT_EQ(r.ax, 2);
    char got[16] = {};
    r = HandleCall(0x3F00, handle, 16, got);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 2) << "fewer than asked only at the end";
    EXPECT_STREQ(got, "23");
    r = HandleCall(0x3F00, handle, 16, got);
    EXPECT_EQ(r.ax, 0);

    r = HandleCall(0x4202, handle, 0x0001, nullptr, 0x0000);  // end + 65536
    EXPECT_EQ(r.dx, 1);
    EXPECT_EQ(r.ax, 4);
    r = HandleCall(0x4203, handle);
    EXPECT_TRUE(r.carry) << "origin 3";
    EXPECT_FALSE(HandleCall(0x3E00, handle).carry);

    // Read-only handles refuse writes, as DOS does.
    r = PathCall(0x3D00, folder / "data");
    ASSERT_FALSE(r.carry);
    DosRegisters write = HandleCall(0x4000, r.ax, 1, text);
    EXPECT_TRUE(write.carry);
    EXPECT_EQ(write.ax, 5);
    HandleCall(0x3E00, r.ax);
}

TEST(DosServices, FullDiskShowsAsShortWrite) {
    DosRegisters r = PathCall(0x3D01, "/dev/full");
    ASSERT_FALSE(r.carry);
    char chunk[2048] = {};
    DosRegisters write = HandleCall(0x4000, r.ax, sizeof chunk, chunk);
    EXPECT_FALSE(write.carry);
    EXPECT_EQ(write.ax, 0);
    HandleCall(0x3E00, r.ax);
}

// Writes data in pieces of 2 KiB to a new file through the services, as
// the extraction writes them, one piece past the first short one; returns
// what each write answered. The file is announced as expected to hold
// expected bytes (0: not known), as the extraction announces an entry.
std::vector<uint16_t> WritePieces(const std::string& path, const std::vector<uint8_t>& data,
                                  uint32_t expected = 0) {
    PlatformNotifyFileExpected(expected);
    DosRegisters r = PathCall(0x716C, path, 0, 0x12);
    EXPECT_FALSE(r.carry);
    const uint16_t handle = r.ax;
    std::vector<uint16_t> answers;
    for (size_t at = 0; at < data.size(); at += 2048) {
        const DosRegisters write = HandleCall(0x4000, handle, 2048, const_cast<uint8_t*>(&data[at]));
        EXPECT_FALSE(write.carry) << at;
        answers.push_back(write.ax);
        if (answers.size() > 1 && answers[answers.size() - 2] < 2048) {
            break;
        }
    }
    EXPECT_FALSE(HandleCall(0x3E00, handle).carry);
    return answers;
}

// Whether text (as ScratchFolder reads it) is the first bytes of data.
bool IsStartOf(const std::string& text, const std::vector<uint8_t>& data) {
    return text.size() <= data.size() && std::memcmp(text.data(), data.data(), text.size()) == 0;
}

std::vector<uint8_t> Noise(size_t size) {
    std::vector<uint8_t> data(size);
    uint32_t x = 12345;
    for (uint8_t& byte : data) {
        x = x * 1103515245 + 12345;
        byte = static_cast<uint8_t>(x >> 16);
    }
    return data;
}

// The sizes a header may give a file of size bytes: none, the true one,
// one too small (the file grows past it) and one too large (it ends short).
std::vector<uint32_t> Expectations(size_t size) {
    return {0, static_cast<uint32_t>(size), static_cast<uint32_t>(size / 30), static_cast<uint32_t>(size * 2)};
}

// Pieces held back by the write-behind still answer as direct writes, at
// a file size limit (the program ignores SIGXFSZ) wherever it lies: at the
// end of the pieces written straight through, inside the first
// reservation, at a reservation's end, in a later one, in one of the
// larger reservations of a long file; and whatever size the file was
// expected to reach. Every piece before
// it is whole, the one that meets it is short, the next takes nothing, and
// the file holds exactly the bytes the answers counted.
TEST(DosServices, HeldBackWritesAnswerAsDirectWrites) {
    const std::vector<uint8_t> data = Noise(3 * 1024 * 1024);
    for (const uint32_t expected : Expectations(data.size()))
    for (const rlim_t limit : {8192, 12000, 16384, 40000, 200000, 2500000}) {
        SCOPED_TRACE("limit " + std::to_string(limit) + ", expected " + std::to_string(expected));
        ScratchFolder folder;
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit limited = old;
        limited.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &limited);
        const std::vector<uint16_t> answers = WritePieces(folder / "limited", data, expected);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);

        std::vector<uint16_t> direct;
        for (size_t at = 0; direct.empty() || direct.back() == 2048; at += 2048) {
            direct.push_back(static_cast<uint16_t>(std::min<size_t>(2048, at < limit ? limit - at : 0)));
        }
        direct.push_back(0);
        EXPECT_EQ(answers, direct);
        const std::string written = ScratchFolder::ReadFile(folder / "limited");
        EXPECT_EQ(written.size(), limit);
        EXPECT_TRUE(IsStartOf(written, data));
    }
}

// A full disk: the answers are those that plain writes of the same pieces
// get on the same file system (a tmpfs of the same size; root only), for
// disks that fill up inside the first reservation, in a later one, after
// many, and in the larger reservations of a long file, whatever size the
// file was expected to reach. Once closed, the file holds the same bytes and takes the same
// space as the plain one, also when it ends inside a reservation with room
// to spare (a header's size too large): no reserved space is left behind.
TEST(DosServices, HeldBackWritesMeetAFullDiskAsDirectWrites) {
    struct Case {
        const char* disk;
        size_t pieces;
    };
    for (const Case& c : {Case{"20k", 1024}, Case{"100k", 1024}, Case{"1m", 1024}, Case{"1m", 21}, Case{"4m", 4096}})
    for (const uint32_t expected : Expectations(c.pieces * 2048)) {
        SCOPED_TRACE(std::string(c.disk) + ", pieces " + std::to_string(c.pieces) + ", expected " +
                     std::to_string(expected));
        const std::vector<uint8_t> data = Noise(c.pieces * 2048);
        ScratchFolder folder;
        std::filesystem::create_directory(folder / "plain");
        std::filesystem::create_directory(folder / "services");
        const std::string options = std::string("size=") + c.disk;
        if (mount("tmpfs", (folder / "plain").c_str(), "tmpfs", 0, options.c_str()) != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        ASSERT_EQ(mount("tmpfs", (folder / "services").c_str(), "tmpfs", 0, options.c_str()), 0);

        std::vector<uint16_t> plain;
        const int fd = open((folder / "plain/file").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        for (size_t at = 0; at < data.size() && (plain.size() < 2 || plain[plain.size() - 2] == 2048);
             at += 2048) {
            const ssize_t put = write(fd, &data[at], 2048);
            plain.push_back(static_cast<uint16_t>(put < 0 ? 0 : put));
        }
        close(fd);
        const std::vector<uint16_t> answers = WritePieces(folder / "services/file", data, expected);
        struct stat plainInfo, servicesInfo;
        ASSERT_EQ(stat((folder / "plain/file").c_str(), &plainInfo), 0);
        ASSERT_EQ(stat((folder / "services/file").c_str(), &servicesInfo), 0);
        const std::string written = ScratchFolder::ReadFile(folder / "services/file");
        umount((folder / "plain").c_str());
        umount((folder / "services").c_str());
        EXPECT_EQ(answers, plain);
        EXPECT_EQ(servicesInfo.st_size, plainInfo.st_size);
        EXPECT_EQ(servicesInfo.st_blocks, plainInfo.st_blocks) << "the space taken";
        EXPECT_TRUE(IsStartOf(written, data));
    }
}

// A file expected to reach its true size has its length from the first
// piece on, so the close has nothing to cut back; one whose header said
// too little or too much, or nothing, ends at its true length all the
// same, a short last piece included, for a file just under and just over
// the size that is held from the start. A header that claims 4 GiB makes
// the file no longer than 64 MiB while it is written.
TEST(DosServices, ExpectedSizeIsReservedAtOnce) {
    for (const size_t size : {size_t{8191}, size_t{8192}, size_t{300 * 1024 + 7}})
    for (const uint32_t expected : [&] { auto all = Expectations(size); all.push_back(0xFFFFFFFF); return all; }()) {
        SCOPED_TRACE("size " + std::to_string(size) + ", expected " + std::to_string(expected));
        ScratchFolder folder;
        const std::vector<uint8_t> data = Noise(size);
        PlatformNotifyFileExpected(expected);
        const DosRegisters r = PathCall(0x716C, folder / "file", 0, 0x12);
        ASSERT_FALSE(r.carry);
        for (size_t at = 0; at < size; at += 2048) {
            const auto piece = static_cast<uint16_t>(std::min<size_t>(2048, size - at));
            ASSERT_EQ(HandleCall(0x4000, r.ax, piece, const_cast<uint8_t*>(&data[at])).ax, piece);
        }
        struct stat info;
        ASSERT_EQ(stat((folder / "file").c_str(), &info), 0);
        if (expected == size && size >= 8192) {
            EXPECT_EQ(info.st_size, static_cast<off_t>(size)) << "the length before the close";
        }
        EXPECT_LE(info.st_size, 64 * 1024 * 1024) << "the space taken ahead";
        ASSERT_FALSE(HandleCall(0x3E00, r.ax).carry);
        EXPECT_EQ(ScratchFolder::ReadFile(folder / "file"), std::string(data.begin(), data.end()));
    }
}

// While pieces are held back, every other look at the file sees it as
// written: a search's size, a seek from the end, a read, a cut, the date
// (which the close that follows leaves alone) and the length at the close.
TEST(DosServices, HeldBackWritesAreSettledBeforeOtherOperations) {
    ScratchFolder folder;
    const std::vector<uint8_t> data = Noise(100 * 1024);
    DosRegisters r = PathCall(0x716C, folder / "file", 0, 0x12);
    ASSERT_FALSE(r.carry);
    const uint16_t handle = r.ax;
    for (size_t at = 0; at < 80 * 1024; at += 2048) {
        ASSERT_EQ(HandleCall(0x4000, handle, 2048, const_cast<uint8_t*>(&data[at])).ax, 2048);
    }
    uint8_t record[318] = {};
    DosRegisters search;
    search.ax = 0x714E;
    search.cx = 0x37;
    const std::string path = folder / "file";
    search.dsDx = const_cast<char*>(path.c_str());
    search.esDi = record;
    search = Call(search);
    ASSERT_FALSE(search.carry);
    HandleCall(0x71A1, search.ax);
    EXPECT_EQ(record[0x20] | record[0x21] << 8 | record[0x22] << 16, 80 * 1024) << "the search's size";

    r = HandleCall(0x4202, handle, 0, nullptr, 0);
    EXPECT_EQ((r.dx << 16) | r.ax, 80 * 1024) << "a seek from the end";
    HandleCall(0x4200, handle, 0, nullptr, 0);
    uint8_t got[2048];
    ASSERT_EQ(HandleCall(0x3F00, handle, sizeof got, got).ax, 2048);
    EXPECT_TRUE(std::equal(got, got + sizeof got, data.begin()));

    HandleCall(0x4200, handle, 1, nullptr, 70000 - 65536);  // CX:DX = 70000
    EXPECT_FALSE(HandleCall(0x4000, handle, 0).carry);
    r = HandleCall(0x4202, handle, 0, nullptr, 0);
    EXPECT_EQ((r.dx << 16) | r.ax, 70000) << "the cut";
    for (size_t at = 70000; at < 70000 + 10 * 2048; at += 2048) {
        ASSERT_EQ(HandleCall(0x4000, handle, 2048, const_cast<uint8_t*>(&data[at])).ax, 2048);
    }
    DosRegisters date;
    date.ax = 0x5701;
    date.bx = handle;
    date.cx = (4 << 11) | (5 << 5);
    date.dx = ((2001 - 1980) << 9) | (2 << 5) | 3;
    ASSERT_FALSE(Call(date).carry);
    ASSERT_FALSE(HandleCall(0x3E00, handle).carry);

    struct stat info;
    ASSERT_EQ(stat((folder / "file").c_str(), &info), 0);
    struct tm local;
    localtime_r(&info.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 2001) << "the date after the close";
    const std::string written = ScratchFolder::ReadFile(folder / "file");
    ASSERT_EQ(written.size(), 70000u + 10 * 2048);
    EXPECT_TRUE(IsStartOf(written, data));
}

TEST(DosServices, SetDateTimeIsLocalTime) {
    ScratchFolder folder;
    DosRegisters r = PathCall(0x3C00, folder / "dated");
    ASSERT_FALSE(r.carry);
    // 2001-02-03 04:05:06 as DOS packs it.
    const uint16_t date = ((2001 - 1980) << 9) | (2 << 5) | 3;
    const uint16_t time = (4 << 11) | (5 << 5) | (6 / 2);
    DosRegisters set;
    set.ax = 0x5701;
    set.bx = r.ax;
    set.cx = time;
    set.dx = date;
    EXPECT_FALSE(Call(set).carry);
    HandleCall(0x3E00, r.ax);

    struct stat info;
    ASSERT_EQ(stat((folder / "dated").c_str(), &info), 0);
    struct tm local;
    localtime_r(&info.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 2001);
    EXPECT_EQ(local.tm_mon + 1, 2);
    EXPECT_EQ(local.tm_mday, 3);
    EXPECT_EQ(local.tm_hour, 4);
    EXPECT_EQ(local.tm_min, 5);
    EXPECT_EQ(local.tm_sec, 6);
}

TEST(DosServices, FindFirstClassicFindsPlainFilesOnly) {
    ScratchFolder folder;
    ScratchFolder::WriteFile(folder / "Plain.txt", "12345");
    std::filesystem::create_directory(folder / "sub");

    uint8_t area[44] = {};
    DosRegisters set;
    set.ax = 0x1A00;
    set.dsDx = area;
    Call(set);
    DosRegisters get;
    get.ax = 0x2F00;
    EXPECT_EQ(Call(get).esDi, area);

    DosRegisters r = PathCall(0x4E00, folder / "Plain.txt");
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(area[0x15], 0x20);
    EXPECT_EQ(area[0x1A], 5);
    EXPECT_STREQ(reinterpret_cast<char*>(area + 0x1E), "Plain.txt");

    r = PathCall(0x4E00, folder / "sub");
    EXPECT_TRUE(r.carry) << "a folder with CX = 0";
    EXPECT_FALSE(PathCall(0x4E00, folder / "sub", 0x10).carry) << "a folder with CX = 10h";
    EXPECT_FALSE(PathCall(0x4E00, folder / "*.TXT").carry) << "wildcards match without case";
    r = PathCall(0x4E00, folder / "*.zip");
    EXPECT_EQ(r.ax, 0x12) << "no more files";
    r = PathCall(0x4E00, folder / "none/x");
    EXPECT_EQ(r.ax, 3);

    static uint8_t original[128];
    set.dsDx = original;
    Call(set);
}

TEST(DosServices, LongFindAndFullPathName) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "sub");
    uint8_t record[318];
    DosRegisters r;
    r.ax = 0x714E;
    r.cx = 0x10;
    const std::string sub = folder / "sub";
    r.dsDx = const_cast<char*>(sub.c_str());
    r.esDi = record;
    r = Call(r);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(record[0], 0x10);
    EXPECT_STREQ(reinterpret_cast<char*>(record + 0x2C), "sub");
    DosRegisters close = HandleCall(0x71A1, r.ax);
    EXPECT_FALSE(close.carry);
    EXPECT_TRUE(HandleCall(0x71A1, r.ax).carry) << "closed twice";

    char answer[260] = {};
    const std::string relative = folder / "sub/../sub/./";
    DosRegisters full;
    full.ax = 0x7160;
    full.cx = 2;
    full.dsSi = const_cast<char*>(relative.c_str());
    full.esDi = answer;
    EXPECT_FALSE(Call(full).carry);
    std::string expected = "C:" + sub;
    for (char& c : expected) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_STREQ(answer, expected.c_str());

    const std::string missing = folder / "missing";
    full.dsSi = const_cast<char*>(missing.c_str());
    full = Call(full);
    EXPECT_TRUE(full.carry);
    EXPECT_EQ(full.ax, 2);
}

// Names the character sets cannot carry get aliases in every path the host
// hands out, and the aliases lead back to them; names that survive the sets
// stand as they are, and a name spelled like an alias that exists is itself.
TEST(DosServices, AliasesForNamesTheSetsCannotCarry) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "Загрузки");
    ScratchFolder::WriteFile(folder / "Загрузки/€uro.sfx", "own file");
    ScratchFolder::WriteFile(folder / "отчёт 2024.txt", "report");
    ScratchFolder::WriteFile(folder / "a?b", "asked");
    ScratchFolder::WriteFile(folder / "café.txt", "plain");

    const std::string own = DosPathFromHost(folder / "Загрузки/€uro.sfx");
    const std::string ownFolder = DosPathFromHost(folder / "Загрузки");
    EXPECT_EQ(own.rfind(ownFolder + "\\uro~", 0), 0u) << own;
    EXPECT_EQ(own.substr(own.size() - 4), ".sfx");
    EXPECT_EQ(ownFolder.substr(ownFolder.rfind('\\') + 1, 1), "~") << "no ASCII letter to keep";
    EXPECT_EQ(DosNameFromHost("отчёт 2024.txt").substr(0, 5), "2024~");
    EXPECT_EQ(DosNameFromHost("café.txt"), "caf\x82.txt") << "the DOS set carries it";
    EXPECT_EQ(DosNameFromHost("a?b").find('?'), std::string::npos);

    for (const char* name : {"Загрузки/€uro.sfx", "отчёт 2024.txt", "a?b"}) {
        const std::string dosForm = DosPathFromHost(folder / name);
        for (const char c : dosForm) {
            EXPECT_LT(static_cast<uint8_t>(c), 0x80) << dosForm;
        }
        EXPECT_EQ(HostPathFromDos(dosForm), folder / name);
        const DosRegisters opened = PathCall(0x3D00, dosForm);
        ASSERT_FALSE(opened.carry) << dosForm;
        HandleCall(0x3E00, opened.ax);
    }
    std::string lower = DosNameFromHost("a?b");
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(HostPathFromDos(folder / lower), folder / "a?b") << "without regard to case";

    const std::string alias = DosNameFromHost("a?b");
    ScratchFolder::WriteFile(folder / alias, "spelled so");
    EXPECT_EQ(HostPathFromDos(folder / alias), folder / alias);
    EXPECT_EQ(HostPathFromDos(folder / "none~123456"), folder / "none~123456");
}

// Paths the host is handed or hands out whole: folders the sets cannot
// carry, as far as they exist, take their aliases (the rest as spelled);
// a path longer than its limit takes aliases for its folders, outermost
// first, until it fits. Either way the host finds the same file again.
TEST(DosServices, CarriedAndShortenedPathsLeadBackToTheirFiles) {
    ScratchFolder folder;
    const std::string deep = "Загрузки/日本";
    std::filesystem::create_directories(folder / deep);
    const std::string carried = CarriedHostPath(folder / (deep + "/new/€"));
    EXPECT_EQ(carried.rfind(folder.Path() + "/~", 0), 0u) << carried;
    EXPECT_TRUE(Utf8FitsOem(carried.substr(0, carried.size() - std::string("new/€").size()))) << carried;
    EXPECT_EQ(carried.substr(carried.size() - 8), "/new/€") << "names not there stay as spelled";
    EXPECT_EQ(HostPathFromDos(Utf8ToOem(carried.substr(0, carried.rfind("/new")))), folder / deep);
    EXPECT_EQ(CarriedHostPath(folder / "plain/café"), folder / "plain/café");

    std::string longPath = folder.Path();
    for (int i = 0; i < 6; ++i) {
        longPath += "/" + std::string(45, static_cast<char>('a' + i));
    }
    std::filesystem::create_directories(longPath);
    ScratchFolder::WriteFile(longPath + "/own.sfx", "own file");
    const std::string whole = DosPathFromHost(longPath + "/own.sfx");
    const std::string shortened = DosPathFromHost(longPath + "/own.sfx", 259);
    EXPECT_GT(whole.size(), 259u);
    EXPECT_LE(shortened.size(), 259u) << shortened;
    EXPECT_EQ(shortened.substr(shortened.size() - 8), "\\own.sfx");
    EXPECT_EQ(HostPathFromDos(shortened), longPath + "/own.sfx");
    EXPECT_EQ(DosPathFromHost(folder / "x", 259), DosPathFromHost(folder / "x")) << "a path that fits";
}

// The host form of DOS-form paths: the drive dropped, both separators made
// "/", the DOS set made UTF-8; a name DOS refuses names nothing (empty),
// whatever the path's characters, and wildcards stand only in a search's
// last name.
TEST(DosServices, HostFormsOfDosPaths) {
    struct Case {
        const char* dos;
        DosNames names;
        const char* host;
    };
    const Case cases[] = {
        {"C:\\OUT\\A/B.TXT", PlainNames, "/OUT/A/B.TXT"},
        {"c:OUT\\~1.TXT", PlainNames, "OUT/~1.TXT"},
        {"C:", PlainNames, ""},
        {"\\caf\x82\\\x84.txt", PlainNames, "/caf\xC3\xA9/\xC3\xA4.txt"},
        {"C:\\A:B", PlainNames, ""},
        {"C:\\\x82:B", PlainNames, ""},
        {"C:\\A\\*.TXT", PlainNames, ""},
        {"C:\\A\\*.TXT", WildcardsInName, "/A/*.TXT"},
        {"C:\\A?\\B.TXT", WildcardsInName, ""},
        {"C:\\\x82?\\B.TXT", WildcardsInName, ""},
        {"C:\\\x82\\B?.TXT", WildcardsInName, "/\xC3\xA9/B?.TXT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostPathFromDos(c.dos, c.names), c.host) << c.dos;
    }
}

TEST(DosServices, DrivePrefixNamesTheHostRoot) {
    ScratchFolder folder;
    std::string dosForm = "c:" + folder.Path() + "\\made";
    for (char& c : dosForm) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_FALSE(PathCall(0x3900, dosForm).carry);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "made"));
    DosRegisters select;
    select.ax = 0x0E00;
    select.dx = 3;
    EXPECT_FALSE(Call(select).carry);
}

}  // namespace

// A handle opened for reading serves its reads from a read-ahead buffer;
// reads, relative and absolute seeks, pieces that cross the buffer's end and
// the end of the file must give exactly the bytes and results of the file.
TEST(DosServices, ReadOnlyHandleGivesTheFileBytesThroughItsBuffer) {
    ScratchFolder folder;
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 7 + i / 251);
    }
    ScratchFolder::WriteFile(folder / "data", content);
    const DosRegisters opened = PathCall(0x3D00, folder / "data");
    ASSERT_FALSE(opened.carry);
    const uint16_t handle = opened.ax;
    int64_t position = 0;

    struct Step {
        uint8_t origin;    // 0 start, 1 current, 2 end; 9: a read instead
        int32_t offset;    // seek offset, or the read's count
    };
    const Step steps[] = {{9, 2048}, {1, 26}, {9, 30}, {0, 65530}, {9, 2048}, {1, -5000},
                          {9, 4096}, {2, -100}, {9, 2048}, {9, 16}, {0, 300000}, {9, 10}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.origin) + " " + std::to_string(step.offset));
        if (step.origin == 9) {
            std::vector<uint8_t> buffer(static_cast<size_t>(step.offset));
            const DosRegisters r = HandleCall(0x3F00, handle, static_cast<uint16_t>(step.offset), buffer.data());
            ASSERT_FALSE(r.carry);
            const int64_t expected = std::max<int64_t>(
                0, std::min<int64_t>(step.offset, static_cast<int64_t>(content.size()) - position));
            ASSERT_EQ(r.ax, expected);
            EXPECT_EQ(std::memcmp(buffer.data(), content.data() + position, r.ax), 0);
            position += r.ax;
            continue;
        }
        const auto offset = static_cast<uint32_t>(step.offset);
        DosRegisters r = HandleCall(static_cast<uint16_t>(0x4200 | step.origin), handle,
                                    static_cast<uint16_t>(offset >> 16), nullptr, static_cast<uint16_t>(offset));
        ASSERT_FALSE(r.carry);
        position = (step.origin == 0 ? 0 : step.origin == 1 ? position : static_cast<int64_t>(content.size())) +
                   step.offset;
        EXPECT_EQ((static_cast<uint32_t>(r.dx) << 16) | r.ax, static_cast<uint32_t>(position));
    }
    // A seek before the start fails and leaves the position alone.
    const auto back = static_cast<uint32_t>(-(position + 1));
    const DosRegisters before = HandleCall(0x4201, handle, static_cast<uint16_t>(back >> 16), nullptr,
                                           static_cast<uint16_t>(back));
    EXPECT_TRUE(before.carry);
    const DosRegisters here = HandleCall(0x4201, handle, 0, nullptr, 0);
    EXPECT_EQ((static_cast<uint32_t>(here.dx) << 16) | here.ax, static_cast<uint32_t>(position));
    // From the start the offset is an unsigned position: 2 GiB and 4 GiB - 1
    // lie beyond the end, where a read finds nothing. One more byte from
    // there cannot be answered in 32 bits.
    for (const uint32_t farPosition : {0x80000000u, 0xFFFFFFFFu}) {
        const auto high = static_cast<uint16_t>(farPosition >> 16);
        const DosRegisters far =
            HandleCall(0x4200, handle, high, nullptr, static_cast<uint16_t>(farPosition));
        ASSERT_FALSE(far.carry);
        EXPECT_EQ(far.dx, high);
        uint8_t byte;
        const DosRegisters read = HandleCall(0x3F00, handle, 1, &byte);
        EXPECT_FALSE(read.carry);
        EXPECT_EQ(read.ax, 0);
    }
    EXPECT_TRUE(HandleCall(0x4201, handle, 0, nullptr, 1).carry);
    EXPECT_FALSE(HandleCall(0x3E00, handle).carry);
}

// A relative name is looked up afresh once the current folder has changed.
TEST(DosServices, RememberedFoldersFollowTheCurrentFolder) {
    const std::string previous = std::filesystem::current_path();
    ScratchFolder first;
    ScratchFolder second;
    const std::string relative = "made";
    ASSERT_FALSE(PathCall(0x713B, first.Path()).carry);
    ASSERT_FALSE(PathCall(0x7139, relative).carry);
    std::vector<uint8_t> record(318);
    DosRegisters find;
    find.ax = 0x714E;
    find.cx = 0x10;
    find.dsDx = const_cast<char*>(relative.c_str());
    find.esDi = record.data();
    const DosRegisters found = Call(find);
    ASSERT_FALSE(found.carry);
    HandleCall(0x71A1, found.ax);
    ASSERT_FALSE(PathCall(0x713B, second.Path()).carry);
    EXPECT_TRUE(Call(find).carry);
    std::filesystem::current_path(previous);
}
