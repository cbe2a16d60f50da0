// What is the POSIX host's own in its DOS services: the write-behind and the
// space it reserves, the host's time of a DOS date, and the host forms and
// aliases of DOS paths. The contract they share with every host is
// dos_contract_test.cpp's.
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
#include "hosts/posix/posix_host.h"
#include "platform/dos_services.h"
#include "platform/charsets.h"
#include "platform/platform_events.h"
#include "dos_register_calls.h"
#include "scratch_folder.h"

namespace {

// Writes data in pieces of 2 KiB to a new file through the services, as
// the extraction writes them, one piece past the first short one; returns
// what each write answered. The file is announced as expected to hold
// expected bytes (0: not known), as the extraction announces an entry.
std::vector<uint16_t> WritePieces(const std::string& path, const std::vector<uint8_t>& data,
                                  uint32_t expected = 0) {
    PlatformNotifyFileExpected(expected);
    DosRegisters r = PathCall(DosLongOpen, path, 0, DosActionCreate | DosActionTruncate);
    EXPECT_FALSE(r.carry);
    const uint16_t handle = r.ax;
    std::vector<uint16_t> answers;
    for (size_t at = 0; at < data.size(); at += 2048) {
        const DosRegisters write = HandleCall(DosAx(DosWrite), handle, 2048, const_cast<uint8_t*>(&data[at]));
        EXPECT_FALSE(write.carry) << at;
        answers.push_back(write.ax);
        if (answers.size() > 1 && answers[answers.size() - 2] < 2048) {
            break;
        }
    }
    EXPECT_FALSE(HandleCall(DosAx(DosClose), handle).carry);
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
        const DosRegisters r = PathCall(DosLongOpen, folder / "file", 0, DosActionCreate | DosActionTruncate);
        ASSERT_FALSE(r.carry);
        for (size_t at = 0; at < size; at += 2048) {
            const auto piece = static_cast<uint16_t>(std::min<size_t>(2048, size - at));
            ASSERT_EQ(HandleCall(DosAx(DosWrite), r.ax, piece, const_cast<uint8_t*>(&data[at])).ax, piece);
        }
        struct stat info;
        ASSERT_EQ(stat((folder / "file").c_str(), &info), 0);
        if (expected == size && size >= 8192) {
            EXPECT_EQ(info.st_size, static_cast<off_t>(size)) << "the length before the close";
        }
        EXPECT_LE(info.st_size, 64 * 1024 * 1024) << "the space taken ahead";
        ASSERT_FALSE(HandleCall(DosAx(DosClose), r.ax).carry);
        EXPECT_EQ(ScratchFolder::ReadFile(folder / "file"), std::string(data.begin(), data.end()));
    }
}

TEST(DosServices, SetDateTimeIsLocalTime) {
    ScratchFolder folder;
    DosRegisters r = PathCall(DosAx(DosCreate), folder / "dated");
    ASSERT_FALSE(r.carry);
    // 2001-02-03 04:05:06 as DOS packs it.
    const uint16_t date = ((2001 - 1980) << 9) | (2 << 5) | 3;
    const uint16_t time = (4 << 11) | (5 << 5) | (6 / 2);
    DosRegisters set;
    set.ax = DosAx(DosFileDateTime, DosSetDateTime);
    set.bx = r.ax;
    set.cx = time;
    set.dx = date;
    EXPECT_FALSE(Call(set).carry);
    HandleCall(DosAx(DosClose), r.ax);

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
        const DosRegisters opened = PathCall(DosAx(DosOpen), dosForm);
        ASSERT_FALSE(opened.carry) << dosForm;
        HandleCall(DosAx(DosClose), opened.ax);
    }
    std::string lower = DosNameFromHost("a?b");
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(HostPathFromDos(folder / lower), folder / "a?b") << "without regard to case";

    const std::string alias = DosNameFromHost("a?b");
    EXPECT_EQ(HostPathFromDos(folder / alias), folder / "a?b");
    ScratchFolder::WriteFile(folder / alias, "spelled so");
    EXPECT_EQ(HostPathFromDos(folder / alias), folder / alias) << "the same path asked again, now spelled so";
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

}  // namespace
