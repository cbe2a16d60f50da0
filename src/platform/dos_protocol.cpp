#include "platform/dos_protocol.h"

#include <cstring>

#include "formats/dos_find_records.h"
#include "formats/little_endian.h"

namespace {

// The longest answer of 7160h, without its NUL: the answer field holds 260
// bytes.
constexpr size_t LongestPathAnswer = 259;

// Copies a NUL-terminated name into a field of fieldSize bytes, cut to fit.
void PutName(uint8_t* at, const std::string& name, size_t fieldSize) {
    const size_t length = name.size() < fieldSize - 1 ? name.size() : fieldSize - 1;
    std::memcpy(at, name.data(), length);
    at[length] = 0;
}

// One time of the long-name record: SI = 1 asks for DOS time and date, any
// other value for the 64-bit file time.
void PutFoundTime(uint8_t* at, const DosFoundTime& when, bool dosForm) {
    if (dosForm) {
        Put16(at, when.time);
        Put16(at + 2, when.date);
    } else {
        Put32(at, static_cast<uint32_t>(when.fileTime));
        Put32(at + 4, static_cast<uint32_t>(when.fileTime >> 32));
    }
}

}  // namespace

void DosProtocol::Call(DosRegisters& r) {
    switch (DosFunctionOf(r.ax)) {
    case DosSelectDisk: SelectDisk(r); break;
    case DosSetTransferArea: dta_ = r.dsDx; Succeed(r, r.ax); break;
    case DosGetTransferArea: r.esDi = dta_; Succeed(r, r.ax); break;
    case DosMakeDirectory: MakeDirectory(r); break;
    case DosChangeDirectory: ChangeDirectory(r); break;
    case DosCreate: Create(r); break;
    case DosOpen: OpenClassic(r); break;
    case DosClose: Close(r); break;
    case DosRead: Read(r); break;
    case DosWrite: Write(r); break;
    case DosSeek: Seek(r); break;
    case DosFindFirst: FindFirstClassic(r); break;
    case DosFileDateTime:
        if ((r.ax & 0xFF) == DosSetEntryAttributes) {
            SetEntryAttributes(r);
        } else {
            SetDateTime(r);
        }
        break;
    case DosLongName: LongName(r); break;
    default: Fail(r, ErrorInvalidFunction); break;
    }
}

void DosProtocol::LongName(DosRegisters& r) {
    if (!LongNamesPresent()) {
        Fail(r, DosLongNamesMissing);
        return;
    }
    switch (r.ax) {
    case DosLongOpen: OpenLong(r); break;
    case DosLongFindFirst: FindFirstLong(r); break;
    case DosLongFindClose: CloseSearch(r); break;
    case DosLongMakeDirectory: MakeDirectory(r); break;
    case DosLongChangeDirectory: ChangeDirectory(r); break;
    case DosLongFullPath: FullPathName(r); break;
    default: Fail(r, DosLongNamesMissing); break;
    }
}

// 3Dh: AL access (bits 0-2) and sharing, DS:DX path.
void DosProtocol::OpenClassic(DosRegisters& r) {
    const auto access = static_cast<uint8_t>(r.ax & 7);
    if (access > 2) {
        Fail(r, ErrorInvalidAccess);
        return;
    }
    Open(r, access);
}

// 716Ch: BX access (bits 0-2) and sharing, CX attribute of a new file, DX
// action, DS:SI path.
void DosProtocol::OpenLong(DosRegisters& r) {
    const auto access = static_cast<uint8_t>(r.bx & 7);
    const uint16_t ifExists = r.dx & 0x0F;
    const bool create = (r.dx & DosActionCreate) != 0;
    if (access > 2 || ifExists > 2 || (ifExists == 0 && !create)) {
        Fail(r, access > 2 ? ErrorInvalidAccess : ErrorInvalidFunction);
        return;
    }
    ExtendedOpen(r, access, create, ifExists);
}

void DosProtocol::SelectDisk(DosRegisters& r) {
    Succeed(r, static_cast<uint16_t>((r.ax & 0xFF00) | 26));
}

void DosProtocol::ResetProtocol() {
    dta_ = defaultDta_;
    searches_.clear();
}

// 4Eh: CX attributes (0: plain files only), DS:DX path; fills the current
// disk transfer area (FindAreaAt) with the write time and the short name.
void DosProtocol::FindFirstClassic(DosRegisters& r) {
    DosFoundEntry found;
    if (const uint16_t error = FindFirst(static_cast<const char*>(r.dsDx), static_cast<uint8_t>(r.cx), true, found)) {
        Fail(r, error);
        return;
    }
    if (dta_) {
        auto* area = static_cast<uint8_t*>(dta_);
        area[FindAreaAt::Attributes] = found.attributes;
        Put16(area + FindAreaAt::Time, found.write.time);
        Put16(area + FindAreaAt::Date, found.write.date);
        Put32(area + FindAreaAt::Size, static_cast<uint32_t>(found.size));
        PutName(area + FindAreaAt::Name, found.shortName, FindAreaAt::NameSize);
    }
    Succeed(r, 0);
}

// 714Eh: CL allowed attributes, CH required (not used), SI date format (0
// 64-bit file times, 1 DOS date and time), DS:DX path, ES:DI the find
// record (LongFindRecordAt). AX a search handle for 71A1h, CX 0.
void DosProtocol::FindFirstLong(DosRegisters& r) {
    DosFoundEntry found;
    if (const uint16_t error = FindFirst(static_cast<const char*>(r.dsDx), static_cast<uint8_t>(r.cx), false, found)) {
        Fail(r, error);
        return;
    }
    if (auto* record = static_cast<uint8_t*>(r.esDi)) {
        std::memset(record, 0, LongFindRecordAt::RecordSize);
        Put32(record + LongFindRecordAt::Attributes, found.attributes);
        const DosFoundTime* times[] = {&found.creation, &found.access, &found.write};
        for (size_t field = 0; field < 3; ++field) {
            PutFoundTime(record + LongFindRecordAt::Times + LongFindRecordAt::TimeSize * field, *times[field],
                         r.si == 1);
        }
        Put32(record + LongFindRecordAt::SizeHigh, static_cast<uint32_t>(found.size >> 32));
        Put32(record + LongFindRecordAt::SizeLow, static_cast<uint32_t>(found.size));
        PutName(record + LongFindRecordAt::Name, found.longName, LongFindRecordAt::NameSize);
        PutName(record + LongFindRecordAt::ShortName, found.shortName, LongFindRecordAt::ShortNameSize);
    }
    uint16_t handle = 1;
    while (searches_.count(handle)) {
        ++handle;
    }
    searches_.insert(handle);
    r.cx = 0;
    Succeed(r, handle);
}

// 71A1h: BX search handle.
void DosProtocol::CloseSearch(DosRegisters& r) {
    if (searches_.erase(r.bx) == 0) {
        Fail(r, ErrorInvalidHandle);
        return;
    }
    Succeed(r, 0);
}

// 7160h: CL form (0, 1 or 2), DS:SI source, ES:DI the 260-byte answer.
void DosProtocol::FullPathName(DosRegisters& r) {
    const auto form = static_cast<uint8_t>(r.cx & 0xFF);
    if (form > 2 || !r.esDi) {
        Fail(r, ErrorInvalidFunction);
        return;
    }
    std::string answer;
    if (const uint16_t error = FullPath(static_cast<const char*>(r.dsSi), form, answer)) {
        Fail(r, error);
        return;
    }
    if (answer.size() > LongestPathAnswer) {
        Fail(r, ErrorPathNotFound);
        return;
    }
    std::memcpy(r.esDi, answer.c_str(), answer.size() + 1);
    Succeed(r, 0);
}
