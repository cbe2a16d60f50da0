// The numbers of the DOS services (interrupt 21h): the functions, the
// flags their registers carry, and the error codes they answer. The file
// layer builds its calls from them, the hosts decode the calls by them, and
// the tests speak them too: each number has its home here.
#pragma once

#include <cstdint>

// Classic functions, as AH holds them.
constexpr uint8_t DosSelectDisk = 0x0E;        // DL drive; AL the number of drives
constexpr uint8_t DosSetTransferArea = 0x1A;   // DS:DX the disk transfer area
constexpr uint8_t DosGetTransferArea = 0x2F;   // the area, in ES:DI here
constexpr uint8_t DosMakeDirectory = 0x39;
constexpr uint8_t DosChangeDirectory = 0x3B;
constexpr uint8_t DosCreate = 0x3C;            // CX attributes
constexpr uint8_t DosOpen = 0x3D;              // AL access mode
constexpr uint8_t DosClose = 0x3E;
constexpr uint8_t DosRead = 0x3F;
constexpr uint8_t DosWrite = 0x40;
constexpr uint8_t DosSeek = 0x42;              // AL origin, CX:DX offset
constexpr uint8_t DosFindFirst = 0x4E;         // CX attributes
constexpr uint8_t DosFileDateTime = 0x57;      // AL 01h: set, CX time, DX date
constexpr uint8_t DosLongName = 0x71;          // AL the long-name service

constexpr uint8_t DosSetDateTime = 0x01;       // AL of 57h
// AL of 57h, a service of this system's own that DOS leaves unused: the
// attributes a ZIP entry carries, for the file open on BX, applied as the
// file is closed. CL the system that made the entry (the high byte of the
// central directory's "version made by": 0 DOS, 3 Unix ...), DX:SI its
// external attributes (high word: a Unix entry's mode; low byte: the DOS
// attribute byte).
constexpr uint8_t DosSetEntryAttributes = 0x80;

// AX for a function and AL.
constexpr uint16_t DosAx(uint8_t function, uint8_t al = 0) {
    return static_cast<uint16_t>(function << 8 | al);
}

// The function a call names (AH).
constexpr uint8_t DosFunctionOf(uint16_t ax) {
    return static_cast<uint8_t>(ax >> 8);
}

// The long-name services, as AX holds them. The folder services have the
// classic function in AL.
constexpr uint16_t DosLongMakeDirectory = DosAx(DosLongName, DosMakeDirectory);      // 7139h
constexpr uint16_t DosLongChangeDirectory = DosAx(DosLongName, DosChangeDirectory);  // 713Bh
constexpr uint16_t DosLongFindFirst = DosAx(DosLongName, DosFindFirst);              // 714Eh
constexpr uint16_t DosLongFullPath = DosAx(DosLongName, 0x60);                       // 7160h
constexpr uint16_t DosLongOpen = DosAx(DosLongName, 0x6C);                           // 716Ch
constexpr uint16_t DosLongFindClose = DosAx(DosLongName, 0xA1);                      // 71A1h

// What every long-name service answers (carry set) where long names are
// not available.
constexpr uint16_t DosLongNamesMissing = DosAx(DosLongName);  // 7100h

// Access modes (AL of 3Dh, BX of 716Ch) and the sharing mode beside them.
constexpr uint16_t DosAccessModeMask = 0x0003;  // 0 read, 1 write, 2 both
constexpr uint16_t DosShareDenyNone = 0x0040;

// The actions of the extended open (DX of 716Ch).
constexpr uint16_t DosActionOpen = 0x0001;      // open an existing file
constexpr uint16_t DosActionTruncate = 0x0002;  // open an existing file and empty it
constexpr uint16_t DosActionCreate = 0x0010;    // create a missing file

// Error codes (AX with carry set).
constexpr uint16_t ErrorInvalidFunction = 0x01;
constexpr uint16_t ErrorFileNotFound = 0x02;
constexpr uint16_t ErrorPathNotFound = 0x03;
constexpr uint16_t ErrorTooManyOpenFiles = 0x04;
constexpr uint16_t ErrorAccessDenied = 0x05;
constexpr uint16_t ErrorInvalidHandle = 0x06;
constexpr uint16_t ErrorNotEnoughMemory = 0x08;
constexpr uint16_t ErrorInvalidAccess = 0x0C;
constexpr uint16_t ErrorNotSameDevice = 0x11;
constexpr uint16_t ErrorNoMoreFiles = 0x12;
constexpr uint16_t ErrorSeek = 0x19;
constexpr uint16_t ErrorGeneralFailure = 0x1F;
constexpr uint16_t ErrorSharingViolation = 0x20;
constexpr uint16_t ErrorLockViolation = 0x21;
constexpr uint16_t ErrorDiskFull = 0x27;
