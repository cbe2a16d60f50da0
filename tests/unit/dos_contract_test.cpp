// The contract of the DOS services (platform/dos_services.h), case by case,
// over every implementation a test program instantiates it with
// (dos_contract.h): the POSIX host and the memory tree natively, the Windows
// host under wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dos_contract.h"
#include "dos_register_calls.h"
#include "formats/dos_find_records.h"
#include "formats/little_endian.h"
#include "platform/dos_protocol.h"

void DosContract::SetUp() {
    host_ = GetParam().make();
    char answer[260] = {};
    DosRegisters r;
    r.ax = DosLongFullPath;
    r.dsSi = const_cast<char*>(".");
    r.esDi = answer;
    ASSERT_FALSE(Call(r).carry);
    currentFolder_ = answer;
}

void DosContract::TearDown() {
    static uint8_t defaultArea[128];
    DosRegisters r;
    r.ax = DosAx(DosSetTransferArea);
    r.dsDx = defaultArea;
    Call(r);
    host_->LongNames(true);
    EXPECT_FALSE(PathCall(DosLongChangeDirectory, currentFolder_).carry) << currentFolder_;
    host_.reset();
}

DosRegisters DosContract::Call(DosRegisters r) {
    return ::Call(Services(), r);
}

DosRegisters DosContract::PathCall(uint16_t ax, const std::string& path, uint16_t cx, uint16_t dx) {
    return ::PathCall(Services(), ax, path, cx, dx);
}

DosRegisters DosContract::HandleCall(uint16_t ax, uint16_t handle, uint16_t cx, void* buffer, uint16_t dx) {
    return ::HandleCall(Services(), ax, handle, cx, buffer, dx);
}

DosRegisters DosContract::SetDate(uint16_t handle, uint8_t al, uint16_t time, uint16_t date) {
    DosRegisters r;
    r.ax = DosAx(DosFileDateTime, al);
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    return Call(r);
}

DosRegisters DosContract::FindLong(const std::string& path, uint16_t allowed, uint16_t timeForm,
                                   uint8_t* record) {
    DosRegisters r;
    r.ax = DosLongFindFirst;
    r.cx = allowed;
    r.si = timeForm;
    r.dsDx = const_cast<char*>(path.c_str());
    r.esDi = record;
    return Call(r);
}

std::string DosContract::Bytes(const std::string& path) {
    std::string bytes;
    return host_->GetFile(path, bytes) ? bytes : "<missing>";
}

namespace {

constexpr uint16_t OpenRead = DosAx(DosOpen, 0);
constexpr uint16_t OpenWrite = DosAx(DosOpen, 1);
constexpr uint16_t OpenBoth = DosAx(DosOpen, 2);
constexpr uint16_t CreateAx = DosAx(DosCreate);
constexpr uint16_t CloseAx = DosAx(DosClose);
constexpr uint16_t ReadAx = DosAx(DosRead);
constexpr uint16_t WriteAx = DosAx(DosWrite);
// 716Ch's DX: create a missing file or empty an existing one.
constexpr uint16_t CreateOrEmpty = DosActionCreate | DosActionTruncate;

constexpr uint16_t SeekAx(uint8_t origin) {
    return DosAx(DosSeek, origin);
}

uint32_t Position(const DosRegisters& r) {
    return static_cast<uint32_t>(r.dx) << 16 | r.ax;
}

// 2025-06-15 13:14:58 as DOS packs it.
constexpr uint16_t SomeDate = (45 << 9) | (6 << 5) | 15;
constexpr uint16_t SomeTime = (13 << 11) | (14 << 5) | (58 / 2);

std::string Noise(size_t size) {
    std::string data(size, '\0');
    uint32_t x = 12345;
    for (char& byte : data) {
        x = x * 1103515245 + 12345;
        byte = static_cast<char>(x >> 16);
    }
    return data;
}

// Skips the rest of a test for a host that has the exception.
#define PASS_OVER_FOR(exception, why)               \
    if (host_->Has(ContractException::exception)) { \
        GTEST_SKIP() << #exception ": " why;        \
    }

}  // namespace

// Open and make a folder, in the long-name form and the classic one: every
// way a name can name nothing answers its own code, and so do the handles
// once they run out or are not open.
TEST_P(DosContract, ErrorCodesOfTheLongAndClassicServices) {
    struct Form {
        const char* name;
        uint16_t openExisting;  // with DX = DosActionOpen
        uint16_t makeFolder;
    };
    const Form forms[] = {{"long names", DosLongOpen, DosLongMakeDirectory},
                          {"classic", OpenBoth, DosAx(DosMakeDirectory)}};
    host_->PutFile(In("file"), "x");
    struct Case {
        const char* name;
        uint16_t error;
        const char* what;
    };
    const Case opens[] = {
        {"missing", ErrorFileNotFound, "a missing file in an existing folder"},
        {"no-such-folder\\missing", ErrorPathNotFound, "a missing folder"},
        {"file\\below-a-file", ErrorPathNotFound, "a file used as a folder"},
        {"what?", ErrorPathNotFound, "a name DOS refuses"},
        {"file:stream", ErrorPathNotFound, "a colon beyond the drive"},
        {"", ErrorAccessDenied, "a folder opened as a file"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        for (const Case& c : opens) {
            const std::string path = *c.name ? In(c.name) : host_->Folder();
            const DosRegisters r = PathCall(form.openExisting, path, 0, DosActionOpen);
            EXPECT_TRUE(r.carry) << c.what;
            EXPECT_EQ(r.ax, c.error) << c.what;
        }
        DosRegisters r = PathCall(form.makeFolder, In("file"));
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, ErrorAccessDenied) << "making a folder over an existing name";
        r = PathCall(form.makeFolder, In("no-such-folder\\sub"));
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, ErrorPathNotFound) << "making a folder whose parent is missing";

        std::vector<uint16_t> handles;
        for (;;) {
            r = PathCall(form.openExisting, In("file"), 0, DosActionOpen);
            if (r.carry) {
                break;
            }
            handles.push_back(r.ax);
            ASSERT_LT(handles.size(), 1000u);
        }
        EXPECT_EQ(r.ax, ErrorTooManyOpenFiles);
        ASSERT_EQ(handles.size(), 95u);
        EXPECT_EQ(handles.front(), FirstFileHandle) << "handles 0-4 belong to the standard devices";
        for (const uint16_t handle : handles) {
            EXPECT_FALSE(HandleCall(CloseAx, handle).carry);
        }
        r = HandleCall(CloseAx, handles.front());
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, ErrorInvalidHandle) << "closing a closed handle";
    }
    char byte;
    DosRegisters r = HandleCall(ReadAx, 0, 1, &byte);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, ErrorInvalidHandle) << "reading handle 0";
    r = HandleCall(DosAx(0x99), 0);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, ErrorInvalidFunction) << "a function nobody knows";
}

// The arguments the open services refuse before they look at the name.
TEST_P(DosContract, RefusedOpenArguments) {
    host_->PutFile(In("file"), "x");
    struct Case {
        uint16_t ax;
        uint16_t bx;  // 716Ch's access
        uint16_t dx;  // 716Ch's action
        uint16_t error;
        const char* what;
    };
    const Case cases[] = {
        {DosLongOpen, 3, DosActionOpen, ErrorInvalidAccess, "access 3"},
        {DosLongOpen, 2, 0, ErrorInvalidFunction, "neither open nor create"},
        {DosLongOpen, 2, 3, ErrorInvalidFunction, "action 3"},
        {DosLongOpen, 2, DosActionCreate, ErrorAccessDenied, "create only, the name there"},
        {DosAx(DosOpen, 3), 0, 0, ErrorInvalidAccess, "access 3 (classic)"},
    };
    const std::string path = In("file");
    for (const Case& c : cases) {
        DosRegisters r;
        r.ax = c.ax;
        r.bx = c.bx;
        r.dx = c.dx;
        r.dsDx = r.dsSi = const_cast<char*>(path.c_str());
        r = Call(r);
        EXPECT_TRUE(r.carry) << c.what;
        EXPECT_EQ(r.ax, c.error) << c.what;
    }
    EXPECT_EQ(Bytes(path), "x");
}

// Withdrawn long names: every 71xxh service answers 7100h, the classic ones
// stay; a 71xxh service nobody implements answers so all the time.
TEST_P(DosContract, LongNamesWithdrawnAnswer7100) {
    host_->PutFile(In("file"), "x");
    const std::string path = In("file");
    const uint16_t services[] = {DosLongOpen,
                                 DosLongFindFirst,
                                 DosLongFindClose,
                                 DosLongMakeDirectory,
                                 DosLongChangeDirectory,
                                 DosLongFullPath,
                                 DosAx(DosLongName, 0x43)};
    host_->LongNames(false);
    for (const uint16_t ax : services) {
        char answer[260] = {};
        DosRegisters r;
        r.ax = ax;
        r.cx = 2;
        r.dx = DosActionOpen;
        r.dsDx = r.dsSi = const_cast<char*>(path.c_str());
        r.esDi = answer;
        r = Call(r);
        EXPECT_TRUE(r.carry) << std::hex << ax;
        EXPECT_EQ(r.ax, DosLongNamesMissing) << std::hex << ax;
    }
    DosRegisters r = PathCall(OpenRead, path);
    ASSERT_FALSE(r.carry) << "the classic open stays";
    EXPECT_FALSE(HandleCall(CloseAx, r.ax).carry);
    EXPECT_FALSE(PathCall(DosAx(DosMakeDirectory), In("made")).carry) << "and the classic folder services";
    host_->LongNames(true);
    r = PathCall(DosAx(DosLongName, 0x43), path);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, DosLongNamesMissing) << "a long-name service nobody implements";
    EXPECT_FALSE(PathCall(DosLongChangeDirectory, ".").carry);
}

TEST_P(DosContract, ReadWriteSeekAndZeroLengthWriteCuts) {
    DosRegisters r = PathCall(DosLongOpen, In("data"), 0, CreateOrEmpty);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(r.cx, 2) << "action taken: created";
    const uint16_t handle = r.ax;

    char text[] = "0123456789";
    r = HandleCall(WriteAx, handle, 10, text);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 10);
    r = HandleCall(SeekAx(0), handle, 0, nullptr, 4);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(Position(r), 4u);
    EXPECT_FALSE(HandleCall(WriteAx, handle, 0).carry) << "cuts the file at 4";
    r = HandleCall(SeekAx(1), handle, 0xFFFF, nullptr, 0xFFFE);  // -2 from here
    EXPECT_EQ(Position(r), 2u);
    char got[16] = {};
    r = HandleCall(ReadAx, handle, 16, got);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 2) << "fewer than asked only at the end";
    EXPECT_STREQ(got, "23");
    EXPECT_EQ(HandleCall(ReadAx, handle, 16, got).ax, 0);

    r = HandleCall(SeekAx(2), handle, 0x0001, nullptr, 0x0000);  // end + 65536
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(Position(r), 0x10004u);
    r = HandleCall(SeekAx(1), handle, 0xFFFE, nullptr, 0xFFFB);  // far before the start
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, ErrorSeek);
    r = HandleCall(SeekAx(0), handle, 0x8000, nullptr, 0);  // from the start: unsigned
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(Position(r), 0x80000000u);
    r = HandleCall(SeekAx(3), handle);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, ErrorInvalidFunction) << "origin 3";
    EXPECT_FALSE(HandleCall(CloseAx, handle).carry);
    EXPECT_EQ(Bytes(In("data")), "0123");

    r = PathCall(DosLongOpen, In("data"), 0, CreateOrEmpty);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(r.cx, 3) << "action taken: replaced";
    EXPECT_FALSE(HandleCall(CloseAx, r.ax).carry);
    r = PathCall(DosLongOpen, In("data"), 0, DosActionOpen);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(r.cx, 1) << "action taken: opened";
    EXPECT_FALSE(HandleCall(CloseAx, r.ax).carry);
    EXPECT_EQ(Bytes(In("data")), "");

    r = PathCall(OpenRead, In("data"));
    ASSERT_FALSE(r.carry);
    DosRegisters refused = HandleCall(WriteAx, r.ax, 1, text);
    EXPECT_TRUE(refused.carry);
    EXPECT_EQ(refused.ax, ErrorAccessDenied) << "a handle opened to read refuses writes";
    EXPECT_FALSE(HandleCall(CloseAx, r.ax).carry);
    r = PathCall(OpenWrite, In("data"));
    ASSERT_FALSE(r.carry);
    refused = HandleCall(ReadAx, r.ax, 1, got);
    EXPECT_TRUE(refused.carry);
    EXPECT_EQ(refused.ax, ErrorAccessDenied) << "a handle opened to write refuses reads";
    EXPECT_FALSE(HandleCall(CloseAx, r.ax).carry);
}

// Reads, relative and absolute seeks, pieces that cross 64 KiB boundaries
// and the end of the file give exactly the file's bytes and positions,
// whatever a host keeps in between.
TEST_P(DosContract, ReadsAndSeeksGiveTheFileBytes) {
    const std::string content = Noise(200000);
    host_->PutFile(In("data"), content);
    const DosRegisters opened = PathCall(OpenRead, In("data"));
    ASSERT_FALSE(opened.carry);
    const uint16_t handle = opened.ax;
    int64_t position = 0;

    struct Step {
        uint8_t origin;  // 0 start, 1 current, 2 end; 9: a read instead
        int32_t offset;  // the seek's offset, or the read's count
    };
    const Step steps[] = {{9, 2048}, {1, 26},   {9, 30},   {0, 65530}, {9, 2048},   {1, -5000},
                          {9, 4096}, {2, -100}, {9, 2048}, {9, 16},    {0, 300000}, {9, 10}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.origin) + " " + std::to_string(step.offset));
        if (step.origin == 9) {
            std::vector<char> buffer(static_cast<size_t>(step.offset));
            const DosRegisters r =
                HandleCall(ReadAx, handle, static_cast<uint16_t>(step.offset), buffer.data());
            ASSERT_FALSE(r.carry);
            const int64_t expected = std::max<int64_t>(
                0, std::min<int64_t>(step.offset, static_cast<int64_t>(content.size()) - position));
            ASSERT_EQ(r.ax, expected);
            EXPECT_EQ(std::memcmp(buffer.data(), content.data() + position, r.ax), 0);
            position += r.ax;
            continue;
        }
        const auto offset = static_cast<uint32_t>(step.offset);
        const DosRegisters r = HandleCall(SeekAx(step.origin), handle, static_cast<uint16_t>(offset >> 16),
                                          nullptr, static_cast<uint16_t>(offset));
        ASSERT_FALSE(r.carry);
        position = (step.origin == 0   ? 0
                    : step.origin == 1 ? position
                                       : static_cast<int64_t>(content.size())) +
                   step.offset;
        EXPECT_EQ(Position(r), static_cast<uint32_t>(position));
    }
    // A seek before the start fails and leaves the position alone.
    const auto back = static_cast<uint32_t>(-(position + 1));
    const DosRegisters before = HandleCall(SeekAx(1), handle, static_cast<uint16_t>(back >> 16), nullptr,
                                           static_cast<uint16_t>(back));
    EXPECT_TRUE(before.carry);
    EXPECT_EQ(before.ax, ErrorSeek);
    EXPECT_EQ(Position(HandleCall(SeekAx(1), handle)), static_cast<uint32_t>(position));
    // From the start the offset is an unsigned position: 2 GiB and 4 GiB - 1
    // lie beyond the end, where a read finds nothing. One more byte from
    // there cannot be answered in 32 bits.
    for (const uint32_t farPosition : {0x80000000u, 0xFFFFFFFFu}) {
        const DosRegisters far = HandleCall(SeekAx(0), handle, static_cast<uint16_t>(farPosition >> 16),
                                            nullptr, static_cast<uint16_t>(farPosition));
        ASSERT_FALSE(far.carry);
        EXPECT_EQ(Position(far), farPosition);
        char byte;
        const DosRegisters read = HandleCall(ReadAx, handle, 1, &byte);
        EXPECT_FALSE(read.carry);
        EXPECT_EQ(read.ax, 0);
    }
    const DosRegisters beyond = HandleCall(SeekAx(1), handle, 0, nullptr, 1);
    EXPECT_TRUE(beyond.carry);
    EXPECT_EQ(beyond.ax, ErrorSeek);
    EXPECT_FALSE(HandleCall(CloseAx, handle).carry);
}

// A full disk shows on the write that meets it, as fewer bytes than asked
// with carry clear, and the next write takes nothing.
TEST_P(DosContract, FullDiskIsAShortWrite) {
    PASS_OVER_FOR(NoFullDisk, "no disk to fill");
    const uint16_t handle = host_->OpenOnFullDisk();
    ASSERT_NE(handle, 0);
    char chunk[2048] = {};
    DosRegisters r = HandleCall(WriteAx, handle, sizeof chunk, chunk);
    EXPECT_FALSE(r.carry);
    EXPECT_LT(r.ax, sizeof chunk);
    r = HandleCall(WriteAx, handle, sizeof chunk, chunk);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 0);
    HandleCall(CloseAx, handle);
}

// While a file is being written, every other look at it sees it as
// written: a search's size, a seek from the end, a read, a cut, and the date
// set before the close, which the close leaves alone.
TEST_P(DosContract, EveryLookSeesTheFileAsWritten) {
    const std::string data = Noise(100 * 1024);
    DosRegisters r = PathCall(DosLongOpen, In("file"), 0, CreateOrEmpty);
    ASSERT_FALSE(r.carry);
    const uint16_t handle = r.ax;
    for (size_t at = 0; at < 80 * 1024; at += 2048) {
        ASSERT_EQ(HandleCall(WriteAx, handle, 2048, const_cast<char*>(&data[at])).ax, 2048);
    }
    uint8_t record[LongFindRecordAt::RecordSize] = {};
    const std::string path = In("file");
    DosRegisters search = FindLong(path, 0, 0, record);
    ASSERT_FALSE(search.carry);
    EXPECT_FALSE(HandleCall(DosLongFindClose, search.ax).carry);
    EXPECT_EQ(Get32(record + LongFindRecordAt::SizeLow), 80u * 1024) << "the search's size";

    EXPECT_EQ(Position(HandleCall(SeekAx(2), handle)), 80u * 1024) << "a seek from the end";
    HandleCall(SeekAx(0), handle);
    char got[2048];
    ASSERT_EQ(HandleCall(ReadAx, handle, sizeof got, got).ax, sizeof got);
    EXPECT_EQ(std::memcmp(got, data.data(), sizeof got), 0) << "a read";

    HandleCall(SeekAx(0), handle, 1, nullptr, 70000 - 65536);  // CX:DX = 70000
    EXPECT_FALSE(HandleCall(WriteAx, handle, 0).carry);
    EXPECT_EQ(Position(HandleCall(SeekAx(2), handle)), 70000u) << "the cut";
    for (size_t at = 70000; at < 70000 + 10 * 2048; at += 2048) {
        ASSERT_EQ(HandleCall(WriteAx, handle, 2048, const_cast<char*>(&data[at])).ax, 2048);
    }
    ASSERT_FALSE(SetDate(handle, DosSetDateTime, SomeTime, SomeDate).carry);
    ASSERT_FALSE(HandleCall(CloseAx, handle).carry);

    search = FindLong(path, 0, 1, record);  // DOS date and time
    ASSERT_FALSE(search.carry);
    HandleCall(DosLongFindClose, search.ax);
    const uint8_t* written = record + LongFindRecordAt::Times + 2 * LongFindRecordAt::TimeSize;
    EXPECT_EQ(Get16(written + 2), SomeDate) << "the date after the close";
    EXPECT_EQ(Get16(written), SomeTime);
    EXPECT_EQ(Bytes(path), data.substr(0, 70000 + 10 * 2048));
}

// The date and time set on a handle are the write time that both searches
// find again; 57h with another AL sets nothing.
TEST_P(DosContract, DateAndTimeAreFoundAgain) {
    DosRegisters r = PathCall(CreateAx, In("dated"));
    ASSERT_FALSE(r.carry);
    const uint16_t handle = r.ax;
    EXPECT_FALSE(SetDate(handle, DosSetDateTime, SomeTime, SomeDate).carry);
    const DosRegisters other = SetDate(handle, 0x02, 0, 0);
    EXPECT_TRUE(other.carry);
    EXPECT_EQ(other.ax, ErrorInvalidFunction);
    EXPECT_FALSE(HandleCall(CloseAx, handle).carry);

    uint8_t record[LongFindRecordAt::RecordSize] = {};
    const std::string path = In("dated");
    const DosRegisters find = FindLong(path, 0, 1, record);  // DOS date and time
    ASSERT_FALSE(find.carry);
    EXPECT_EQ(find.cx, 0);
    const uint8_t* written = record + LongFindRecordAt::Times + 2 * LongFindRecordAt::TimeSize;
    EXPECT_EQ(Get16(written), SomeTime) << "the write time";
    EXPECT_EQ(Get16(written + 2), SomeDate);
    EXPECT_STREQ(reinterpret_cast<char*>(record + LongFindRecordAt::Name), "dated");
    EXPECT_FALSE(HandleCall(DosLongFindClose, find.ax).carry);

    uint8_t area[64] = {};
    DosRegisters dta;
    dta.ax = DosAx(DosSetTransferArea);
    dta.dsDx = area;
    Call(dta);
    ASSERT_FALSE(PathCall(DosAx(DosFindFirst), path).carry);
    EXPECT_EQ(Get16(area + FindAreaAt::Time), SomeTime);
    EXPECT_EQ(Get16(area + FindAreaAt::Date), SomeDate);
}

// The classic search: the transfer area it fills, plain files unless the
// attributes allow folders, wildcards without regard to case and with no
// other special character, and the codes of a search that finds nothing.
TEST_P(DosContract, ClassicSearch) {
    host_->PutFile(In("Plain.txt"), "12345");
    host_->PutFolder(In("a long folder name"));
    host_->PutFile(In("a long folder name\\inside.txt"), "x");

    uint8_t area[64] = {};
    DosRegisters r;
    r.ax = DosAx(DosSetTransferArea);
    r.dsDx = area;
    Call(r);
    r = DosRegisters{};
    r.ax = DosAx(DosGetTransferArea);
    EXPECT_EQ(Call(r).esDi, area);

    r = PathCall(DosAx(DosFindFirst), In("Plain.txt"));
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(area[FindAreaAt::Attributes], AttributeArchive);
    EXPECT_EQ(Get32(area + FindAreaAt::Size), 5u);
    EXPECT_STRCASEEQ(reinterpret_cast<char*>(area + FindAreaAt::Name), "Plain.txt");

    r = PathCall(DosAx(DosFindFirst), In("a long folder name\\*.*"));
    ASSERT_FALSE(r.carry);
    EXPECT_STRCASEEQ(reinterpret_cast<char*>(area + FindAreaAt::Name), "inside.txt");
    EXPECT_EQ(Get32(area + FindAreaAt::Size), 1u);

    struct Case {
        const char* name;
        uint16_t attributes;
        uint16_t error;  // 0: found
        const char* what;
    };
    const Case cases[] = {
        {"a long folder name", 0, ErrorFileNotFound, "a folder with CX = 0"},
        {"a long folder name", AttributeDirectory, 0, "a folder with CX = 10h"},
        {"*.TXT", 0, 0, "wildcards match without case"},
        {"*.zip", 0, ErrorNoMoreFiles, "nothing matches"},
        {"Plai[mn]?txt", 0, ErrorNoMoreFiles, "brackets stand for themselves"},
        {"missing", 0, ErrorFileNotFound, "a missing name"},
        {"none\\x", 0, ErrorPathNotFound, "a missing folder"},
        {"none\\*.*", 0, ErrorPathNotFound, "a missing folder searched"},
        {"*\\x", 0, ErrorPathNotFound, "a wildcard before the last name"},
    };
    for (const Case& c : cases) {
        r = PathCall(DosAx(DosFindFirst), In(c.name), c.attributes);
        EXPECT_EQ(r.carry, c.error != 0) << c.what;
        if (c.error != 0) {
            EXPECT_EQ(r.ax, c.error) << c.what;
        }
    }
}

// The long search and its handles; the full path of a name, "." and ".."
// resolved, in every form, and the arguments 7160h refuses.
TEST_P(DosContract, LongSearchAndFullPath) {
    host_->PutFolder(In("sub"));
    uint8_t record[LongFindRecordAt::RecordSize];
    const std::string sub = In("sub");
    const DosRegisters r = FindLong(sub, AttributeDirectory, 0, record);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(record[LongFindRecordAt::Attributes] & AttributeDirectory, AttributeDirectory);
    EXPECT_STREQ(reinterpret_cast<char*>(record + LongFindRecordAt::Name), "sub");
    EXPECT_FALSE(HandleCall(DosLongFindClose, r.ax).carry);
    const DosRegisters again = HandleCall(DosLongFindClose, r.ax);
    EXPECT_TRUE(again.carry) << "closed twice";
    EXPECT_EQ(again.ax, ErrorInvalidHandle);

    const std::string roundabout = In("sub\\..\\sub\\.");
    for (const uint8_t form : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        char answer[260] = {};
        DosRegisters full;
        full.ax = DosLongFullPath;
        full.cx = form;
        full.dsSi = const_cast<char*>(roundabout.c_str());
        full.esDi = answer;
        EXPECT_FALSE(Call(full).carry) << int{form};
        if (form != 1) {  // the short form may hold aliases
            EXPECT_EQ(std::string(answer), sub) << int{form};
        }
    }
    struct Case {
        const char* name;
        uint8_t form;
        bool answer;
        uint16_t error;
        const char* what;
    };
    const Case cases[] = {
        {"missing", 2, true, ErrorFileNotFound, "the long form of a missing name"},
        {"none\\missing", 2, true, ErrorPathNotFound, "... in a missing folder"},
        {"sub", 3, true, ErrorInvalidFunction, "form 3"},
        {"sub", 0, false, ErrorInvalidFunction, "no answer field"},
        {"what?", 0, true, ErrorPathNotFound, "a name DOS refuses"},
    };
    for (const Case& c : cases) {
        char answer[260] = {};
        const std::string path = In(c.name);
        DosRegisters full;
        full.ax = DosLongFullPath;
        full.cx = c.form;
        full.dsSi = const_cast<char*>(path.c_str());
        full.esDi = c.answer ? answer : nullptr;
        full = Call(full);
        EXPECT_TRUE(full.carry) << c.what;
        EXPECT_EQ(full.ax, c.error) << c.what;
    }
    char answer[260] = {};
    DosRegisters full;
    full.ax = DosLongFullPath;
    full.cx = 0;
    const std::string missing = In("missing");
    full.dsSi = const_cast<char*>(missing.c_str());
    full.esDi = answer;
    EXPECT_FALSE(Call(full).carry) << "the full form of a missing name";
    EXPECT_EQ(std::string(answer), missing);
}

// The current folder: changed only to a folder that is there, and a
// relative name is looked up in the folder that is current when it is
// named, whatever the host remembers of it. Selecting the drive that is
// there changes nothing and counts the letters.
TEST_P(DosContract, RelativeNamesFollowTheCurrentFolder) {
    host_->PutFolder(In("first"));
    host_->PutFolder(In("second"));
    host_->PutFile(In("file"), "x");
    for (const char* name : {"missing", "file", "none\\missing"}) {
        const DosRegisters r = PathCall(DosLongChangeDirectory, In(name));
        EXPECT_TRUE(r.carry) << name;
        EXPECT_EQ(r.ax, ErrorPathNotFound) << name;
    }
    ASSERT_FALSE(PathCall(DosLongChangeDirectory, In("first")).carry);
    ASSERT_FALSE(PathCall(DosLongMakeDirectory, "made").carry);
    uint8_t record[LongFindRecordAt::RecordSize];
    const DosRegisters found = FindLong("made", AttributeDirectory, 0, record);
    ASSERT_FALSE(found.carry);
    HandleCall(DosLongFindClose, found.ax);
    EXPECT_EQ(host_->NamesIn(In("first")), 1u) << "made in the current folder";
    ASSERT_FALSE(PathCall(DosAx(DosChangeDirectory), In("second")).carry);
    EXPECT_TRUE(FindLong("made", AttributeDirectory, 0, record).carry)
        << "looked up afresh in the new current folder";
    EXPECT_FALSE(PathCall(DosAx(DosChangeDirectory), "..\\first\\made").carry);

    DosRegisters select;
    select.ax = DosAx(DosSelectDisk);
    select.dx = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(host_->Folder()[0])) - 'A');
    select = Call(select);
    EXPECT_FALSE(select.carry);
    EXPECT_EQ(select.ax & 0xFF, 26);
}

// A file with the read-only attribute is opened for reading only, by every
// open that would write, and keeps its bytes.
TEST_P(DosContract, ReadOnlyFilesAreNeverOpenedForWriting) {
    host_->PutFile(In("locked"), "old", true);
    struct Case {
        uint16_t ax;
        uint16_t dx;
    };
    for (const Case c : {Case{DosLongOpen, CreateOrEmpty}, Case{DosLongOpen, DosActionOpen},
                         Case{CreateAx, 0}, Case{OpenWrite, 0}, Case{OpenBoth, 0}}) {
        const DosRegisters r = PathCall(c.ax, In("locked"), 0, c.dx);
        EXPECT_TRUE(r.carry) << std::hex << c.ax << " " << c.dx;
        EXPECT_EQ(r.ax, ErrorAccessDenied) << std::hex << c.ax << " " << c.dx;
    }
    const DosRegisters r = PathCall(OpenRead, In("locked"));
    ASSERT_FALSE(r.carry);
    EXPECT_FALSE(HandleCall(CloseAx, r.ax).carry);
    EXPECT_EQ(Bytes(In("locked")), "old");
}

// Both emptying opens (716Ch action 12h and 3Ch) make a new file: the old
// one stays until the close, another name of it (a hard link, the
// planter's own name for it) keeps the old data, and no temporary name is
// left beside it.
TEST_P(DosContract, EmptyingOpensReplaceAFileNeverWriteThroughIt) {
    struct Round {
        uint16_t ax;
        const char* folder;
        const char* outside;
    };
    for (const Round round :
         {Round{DosLongOpen, "long", "long.txt"}, Round{CreateAx, "classic", "classic.txt"}}) {
        SCOPED_TRACE(round.folder);
        const std::string target = In(std::string(round.folder) + "\\victim.txt");
        host_->PutFolder(In(round.folder));
        host_->PutFile(target, "old");
        const bool linked = host_->PutHardLink(target, In(round.outside));
        const DosRegisters r = PathCall(round.ax, target, 0, CreateOrEmpty);
        ASSERT_FALSE(r.carry);
        if (round.ax == DosLongOpen) {
            EXPECT_EQ(r.cx, 3) << "action taken: replaced";
        }
        char text[] = "new";
        EXPECT_EQ(HandleCall(WriteAx, r.ax, 3, text).ax, 3);
        EXPECT_EQ(Bytes(target), "old") << "the old file stays until the close";
        EXPECT_FALSE(HandleCall(CloseAx, r.ax).carry);
        EXPECT_EQ(Bytes(target), "new");
        EXPECT_EQ(host_->NamesIn(In(round.folder)), 1u) << "no temporary left";
        if (linked) {
            EXPECT_EQ(Bytes(In(round.outside)), "old") << "another name of the old file";
        } else {
            EXPECT_TRUE(host_->Has(ContractException::NoLinks));
        }
    }
}

// A file the unzip gives up before its close: one that was to replace a
// file goes, and the old file stays; a file that was not there keeps what
// it was given. No temporary is left either way.
TEST_P(DosContract, AFileGivenUpNeverDestroysTheOldOne) {
    host_->PutFile(In("old.txt"), "old");
    for (const char* name : {"new.txt", "old.txt"}) {
        const DosRegisters r = PathCall(DosLongOpen, In(name), 0, CreateOrEmpty);
        ASSERT_FALSE(r.carry) << name;
        char text[] = "partial";
        EXPECT_EQ(HandleCall(WriteAx, r.ax, 7, text).ax, 7);
        host_->Abandon(r.ax);
        EXPECT_FALSE(HandleCall(CloseAx, r.ax).carry) << name;
    }
    EXPECT_EQ(Bytes(In("new.txt")), "partial");
    EXPECT_EQ(host_->NamesIn(host_->Folder()), 2u) << "no temporary left";
    EXPECT_EQ(Bytes(In("old.txt")), "old");
}
