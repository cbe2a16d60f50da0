// The path operations of the file layer: existence, folders, drive and
// current folder, and the long and short forms of a path. Their paths are
// in the DOS set already.
#include <cstring>

#include "fileio/dos_error.h"
#include "fileio/file_layer.h"
#include "platform/dos_services.h"

namespace {

constexpr size_t LongFindRecordSize = 318;
constexpr size_t ClassicFindAreaSize = 44;
// What the long-name search admits besides plain files: hidden and system
// entries, and folders (10h). Any entry by the name counts as existing.
constexpr uint16_t LongFindAttributes = 0x0016;

// Classic find first in a private disk transfer area; the caller's area is
// current again afterwards. Leaves the failure in LastDosError.
void ClassicFindFirst(char* path) {
    DosRegisters r;
    r.ax = DosAx(DosGetTransferArea);
    DOS3Call(r);
    void* previousArea = r.esDi;

    uint8_t area[ClassicFindAreaSize] = {};
    r = DosRegisters{};
    r.ax = DosAx(DosSetTransferArea);
    r.dsDx = area;
    DOS3Call(r);

    r = DosRegisters{};
    r.ax = DosAx(DosFindFirst);
    r.cx = 0;  // plain files only
    r.dsDx = path;
    DOS3Call(r);
    if (r.carry) {
        LastDosError = r.ax;
    }

    r = DosRegisters{};
    r.ax = DosAx(DosSetTransferArea);
    r.dsDx = previousArea;
    DOS3Call(r);
}

// The routine DirMake and DirChange share: the long-name service 71xxh
// first, the classic one (AH = function) when long names are missing.
int16_t FolderCall(const char* path, uint8_t function) {
    LastErrno = 0;
    LastDosError = 0;
    char copy[PrivatePathSize];
    if (!CopyPathPrivately(copy, path)) {
        return TranslateDosError();
    }
    DosRegisters r;
    r.ax = DosAx(DosLongName, function);
    r.dsDx = copy;
    DOS3Call(r);
    if (r.carry && r.ax == DosLongNamesMissing) {
        r = DosRegisters{};
        r.ax = DosAx(function);
        r.dsDx = copy;
        DOS3Call(r);
    }
    if (r.carry) {
        LastDosError = r.ax;
    }
    return TranslateDosError();
}

// Full path name, service 7160h, CL = form (1 short, 2 long). The success
// flag is not examined: an empty answer means the source stands.
void FullPathForm(char* destination, const char* source, uint8_t form) {
    char answer[PrivatePathSize];
    answer[0] = '\0';
    DosRegisters r;
    r.ax = DosLongFullPath;
    r.cx = form;
    r.dsSi = const_cast<char*>(source);
    r.esDi = answer;
    DOS3Call(r);
    if (answer[0] != '\0') {
        std::strcpy(destination, answer);
    } else if (destination != source) {
        std::memmove(destination, source, std::strlen(source) + 1);
    }
}

}  // namespace

// 0 when a search finds the name. The long-name search admits folders; the
// classic one only plain files.
int16_t PathExists(const char* path) {
    char copy[PrivatePathSize];
    LastDosError = 0;
    if (!CopyPathPrivately(copy, path)) {
        return TranslateDosError();
    }
    uint8_t record[LongFindRecordSize];
    DosRegisters r;
    r.ax = DosLongFindFirst;
    r.cx = LongFindAttributes;
    r.si = 0;
    r.dsDx = copy;
    r.esDi = record;
    DOS3Call(r);
    if (!r.carry) {
        DosRegisters close;
        close.ax = DosLongFindClose;
        close.bx = r.ax;
        DOS3Call(close);
    } else if (r.ax == DosLongNamesMissing) {
        ClassicFindFirst(copy);
    } else {
        LastDosError = r.ax;
    }
    return TranslateDosError();
}

// An access-denied class failure (DOS says 5 for a folder that exists
// already) counts as success: the folder can be used.
int16_t DirMake(const char* path) {
    const int16_t result = FolderCall(path, DosMakeDirectory);
    return LastErrno == 13 ? 0 : result;
}

int16_t DirChange(const char* path) {
    return FolderCall(path, DosChangeDirectory);
}

// Drive A is 0: the first byte with bit 5 cleared (a lower-case letter
// counts as its capital) minus 'A'. The outcome is not examined.
void DriveSelect(const char* path) {
    DosRegisters r;
    r.ax = DosAx(DosSelectDisk);
    r.dx = static_cast<uint8_t>((static_cast<uint8_t>(path[0]) & ~0x20) - 0x41);
    DOS3Call(r);
}

void PathLongForm(char* destination, const char* source) {
    FullPathForm(destination, source, 2);
}

void PathShortForm(char* destination, const char* source) {
    FullPathForm(destination, source, 1);
}
