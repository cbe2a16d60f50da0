// The register protocol of the DOS services, shared by every implementation
// behind the gate (the hosts and the in-memory tree of the fuzz targets).
//
// DosProtocol decodes what is the same everywhere: the dispatch on AH (and
// AX for the long-name services 71xxh), the disk transfer area (1Ah, 2Fh;
// 2Fh returns the area in esDi, as DosRegisters has no ES:BX field), the
// search handles of 714Eh/71A1h, the filling of the find records
// (dos_find_records.h), the access and action of the opens (3Dh, 716Ch)
// and the argument checks and answer of 7160h. An
// implementation keeps only what touches its own files: opening, reading,
// writing, folders, and finding an entry.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/dos_services.h"

// DOS file attributes.
constexpr uint8_t AttributeReadOnly = 0x01;
constexpr uint8_t AttributeHidden = 0x02;
constexpr uint8_t AttributeSystem = 0x04;
constexpr uint8_t AttributeDirectory = 0x10;
constexpr uint8_t AttributeArchive = 0x20;

// File handles: 0-4 belong to the standard devices and are never given out;
// files get the lowest free number from 5 to 99.
constexpr uint16_t FirstFileHandle = 5;
constexpr uint16_t HandleSlots = 100;

// A file time as the long-name find record may carry it: a 64-bit file
// time (100 ns since 1601, UTC) or the DOS packed date and time (local).
struct DosFoundTime {
    uint64_t fileTime = 0;
    uint16_t date = 0;
    uint16_t time = 0;
};

// One entry that a search found. Names are in the DOS set; the short name
// is the 8.3 form (the long name itself where there is no other).
struct DosFoundEntry {
    std::string longName;
    std::string shortName;
    uint8_t attributes = 0;
    uint64_t size = 0;
    DosFoundTime creation, access, write;
};

class DosProtocol : public DosServices {
public:
    void Call(DosRegisters& r) final;

protected:
    static void Succeed(DosRegisters& r, uint16_t ax) {
        r.ax = ax;
        r.carry = false;
    }
    static void Fail(DosRegisters& r, uint16_t code) {
        r.ax = code;
        r.carry = true;
    }

    // Whether a handle lies among those that files get.
    static bool FileHandleInRange(uint16_t handle) { return handle >= FirstFileHandle && handle < HandleSlots; }

    // The lowest free file handle (inUse tells the taken ones), or 0 after
    // failing the call: with "too many open files" when none is free, else
    // with "path not found" when the path names nothing.
    template <class InUse>
    static uint16_t FreeFileHandle(DosRegisters& r, bool namesNothing, InUse inUse) {
        uint16_t handle = FirstFileHandle;
        while (handle < HandleSlots && inUse(handle)) {
            ++handle;
        }
        if (handle == HandleSlots) {
            Fail(r, ErrorTooManyOpenFiles);
            return 0;
        }
        if (namesNothing) {
            Fail(r, ErrorPathNotFound);
            return 0;
        }
        return handle;
    }

    // Whether the 71xxh services answer; without, each answers AX = 7100h
    // with carry set.
    virtual bool LongNamesPresent() = 0;

    // 0Eh: DL drive number. AL = the number of drives (A to Z). By default
    // there is one file tree: the selection is accepted and changes nothing.
    virtual void SelectDisk(DosRegisters& r);
    virtual void MakeDirectory(DosRegisters& r) = 0;    // 39h, 7139h
    virtual void ChangeDirectory(DosRegisters& r) = 0;  // 3Bh, 713Bh
    virtual void Create(DosRegisters& r) = 0;           // 3Ch
    // 3Dh and 716Ch, with what is the same everywhere decoded and checked
    // here: access 0 read, 1 write, 2 both (more is ErrorInvalidAccess);
    // for 716Ch its action, create a missing file or not and ifExists 0
    // fail, 1 open, 2 open and empty an existing file (anything else, or
    // neither, is ErrorInvalidFunction).
    virtual void Open(DosRegisters& r, uint8_t access) = 0;
    virtual void ExtendedOpen(DosRegisters& r, uint8_t access, bool create, uint16_t ifExists) = 0;
    virtual void Close(DosRegisters& r) = 0;            // 3Eh
    virtual void Read(DosRegisters& r) = 0;             // 3Fh
    virtual void Write(DosRegisters& r) = 0;            // 40h
    virtual void Seek(DosRegisters& r) = 0;             // 42h
    virtual void SetDateTime(DosRegisters& r) = 0;      // 57h
    // 5780h (dos_codes.h): by default the attributes are accepted and mean
    // nothing to the files; a host that keeps them overrides this.
    virtual void SetEntryAttributes(DosRegisters& r) { Succeed(r, 0); }

    // The first entry that matches a DOS-form path whose last component
    // may hold the wildcards * and ?, among those the attributes allow:
    // 0, or the DOS error. classic: for 4Eh (whose area shows the short
    // name and the write time only), else for 714Eh.
    virtual uint16_t FindFirst(const char* dosPath, uint8_t allowed, bool classic, DosFoundEntry& found) = 0;

    // The answer of 7160h for a DOS-form path, form 0 (full path), 1 (short
    // form) or 2 (long form): 0, or the DOS error.
    virtual uint16_t FullPath(const char* dosPath, uint8_t form, std::string& answer) = 0;

    // Back to the default transfer area, with no search open.
    void ResetProtocol();
    size_t SearchesOpen() const { return searches_.size(); }

private:
    void LongName(DosRegisters& r);
    void OpenClassic(DosRegisters& r);
    void OpenLong(DosRegisters& r);
    void FindFirstClassic(DosRegisters& r);
    void FindFirstLong(DosRegisters& r);
    void CloseSearch(DosRegisters& r);
    void FullPathName(DosRegisters& r);

    uint8_t defaultDta_[128] = {};
    void* dta_ = defaultDta_;
    std::set<uint16_t> searches_;
};
