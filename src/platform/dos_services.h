// The DOS services gate (interrupt 21h), as the file layer sees it, and the
// contract that every implementation behind it keeps: the POSIX host, the
// Windows host and the memory tree of the fuzz targets answer each call
// alike, and tests/unit/dos_contract_test.cpp holds all three to it.
//
// Calls. A call names its function in AH (and AL), passes its arguments in
// the registers the service defines, and comes back with AX (and DX, CX)
// and the carry flag: carry clear is success, carry set a failure with the
// DOS error code (dos_codes.h) in AX. Far pointers are carried as plain
// addresses in the pointer fields. A function no implementation knows
// answers ErrorInvalidFunction.
//
// Paths are DOS paths in the DOS set: a leading drive letter and colon,
// "\" and "/" both separating, relative to the current folder without a
// leading separator. A name that holds "?", "*" or ":" (beyond the drive)
// names nothing: ErrorPathNotFound; only a search's last name may hold the
// wildcards. A missing name is ErrorFileNotFound when the folder that should
// hold it is there, ErrorPathNotFound when that folder is missing or is a
// file.
//
// Handles. 0-4 belong to the standard devices and are never given out;
// files get the lowest free number from 5 to 99, so a 96th open file is
// refused with ErrorTooManyOpenFiles. A handle that is not open answers
// ErrorInvalidHandle, a read on a handle opened for writing only or a write
// on one opened for reading ErrorAccessDenied.
//
// Long names. The long-name services (71xxh) are there unless withdrawn
// (the hosts: SFX_LONG_NAMES=0 in the environment); withdrawn, each of them
// answers AX = DosLongNamesMissing (7100h) with carry set, as does a 71xxh
// service that is not implemented. The classic services stay.
//
// The services:
// - 0Eh select disk: DL drive (0 is A). AL = 26, the number of drive
//   letters. A single tree accepts the selection and changes nothing.
// - 1Ah set, 2Fh get the disk transfer area: DS:DX; 2Fh answers in ES:DI
//   (DosRegisters has no ES:BX).
// - 39h, 7139h make a folder: DS:DX path. An existing name answers
//   ErrorAccessDenied, a missing parent ErrorPathNotFound.
// - 3Bh, 713Bh change the current folder: DS:DX path. A missing folder is
//   ErrorPathNotFound, never "file not found".
// - 3Ch create: CX attribute (bit 0 read-only), DS:DX path. Creates or
//   empties the file and opens it to read and write; AX handle.
// - 3Dh open: AL access (bits 0-2: 0 read, 1 write, 2 both; more is
//   ErrorInvalidAccess) and sharing (bits 4-6), DS:DX path. The file must
//   exist; AX handle.
// - 716Ch extended open: BX access and sharing as AL of 3Dh, CX attribute
//   of a new file, DX action (bits 0-3: 0 fail, 1 open, 2 open and empty an
//   existing file; bit 4: create a missing one; anything else, or neither,
//   is ErrorInvalidFunction), DS:SI path. AX handle, CX the action taken: 1
//   opened, 2 created, 3 replaced. An existing name with action 0 is
//   ErrorAccessDenied.
//   Every open: a folder, or a file with the read-only attribute opened for
//   writing, is ErrorAccessDenied, whoever runs the program.
// - 3Eh close: BX handle. A close that cannot finish the file (see New
//   files) fails with the error, and the file layer reports it.
// - 3Fh read: BX handle, CX count, DS:DX buffer. AX bytes read, fewer than
//   CX only at the end of the file.
// - 40h write: BX handle, CX count, DS:DX buffer. AX bytes written; a full
//   disk shows as fewer bytes than CX with carry clear, on the very write
//   that meets it. CX = 0 sets the file's length to the current position.
// - 42h seek: AL origin (0 start, 1 current, 2 end; more is
//   ErrorInvalidFunction), BX handle, CX:DX offset: unsigned from the start
//   (a position up to 4 GiB - 1), signed from the current position or the
//   end. DX:AX the new position. A position before the start is ErrorSeek
//   and leaves the position as it was; one beyond 4 GiB - 1 cannot be
//   answered and is ErrorSeek too (the position is then undefined).
// - 4Eh find first (classic): CX allowed attributes (hidden, system,
//   directory; 0 is plain files only), DS:DX path. Fills the transfer area
//   (FindAreaAt, dos_find_records.h): attributes, write time and date, size
//   and the short name. Without wildcards a name that is missing or not
//   allowed is ErrorFileNotFound; with them, no match is ErrorNoMoreFiles.
//   Wildcards match without regard to case, "*.*" every name.
// - 714Eh find first (long): CL allowed and CH required attributes, SI the
//   times' form (0 64-bit file times, 1 DOS date and time), DS:DX path,
//   ES:DI the record (LongFindRecordAt). AX a search handle, CX 0. 71A1h
//   ends a search: BX its handle (ErrorInvalidHandle when not open).
// - 5701h set the date and time: BX handle, CX time, DX date (DOS packed,
//   local time). The file's modification time becomes that moment, which
//   the close leaves alone. AL neither 01h nor 80h is ErrorInvalidFunction.
// - 5780h the entry's attributes (dos_codes.h, DosSetEntryAttributes):
//   BX handle, CL the system that made the entry, DX:SI its external
//   attributes, applied at the close. What they mean to a file is the
//   host's; by default they are accepted and change nothing.
// - 7160h full path: CL form (0 full, 1 short, 2 long; more is
//   ErrorInvalidFunction, and so is no ES:DI), DS:SI path, ES:DI the
//   answer, 260 bytes: the path with drive, "\" separators, "." and ".."
//   resolved. The short and long forms need the name to exist; an answer
//   longer than 259 bytes is ErrorPathNotFound.
//
// New files. An open that empties a file for writing (3Ch, 716Ch action 2)
// never writes through the file that is there: a new file, written beside
// it under a temporary name, takes the name at its close. Until then the
// old file stays, other names of it (a hard link, a link) keep the old
// data, and after it no temporary name is left. A file given up before its
// close (HostServices::FileAbandoned: a write failure, an abort) is dropped
// at the close when it was to replace one, and the old file stays; a file
// that was not there before keeps what it was given. No file is written
// through a link at the last component of its path, and below the unzip
// folder no link on the way is followed (ErrorPathNotFound).
//
// What a host may keep. A host may read ahead, hold writes back and
// remember folders and names, provided every answer is the one the plain
// calls would give: a read sees every write made before it, a search's size
// and a seek from the end see the file as written, a full disk shows on the
// write that meets it, a relative name is looked up afresh once the current
// folder has changed, and at the process's end what handles still hold
// goes to their files.
#pragma once

#include <cstdint>

#include "platform/dos_codes.h"

struct DosRegisters {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint16_t si = 0;
    uint16_t di = 0;
    void* dsDx = nullptr;  // DS:DX
    void* dsSi = nullptr;  // DS:SI
    void* esDi = nullptr;  // ES:DI
    bool carry = false;
};

// One implementation of the services (host POSIX, win32, or a test double).
class DosServices {
public:
    virtual ~DosServices() = default;
    virtual void Call(DosRegisters& registers) = 0;
};

// The gate every file-layer operation goes through.
void DOS3Call(DosRegisters& registers);

// Installs the implementation behind the gate and returns the previous one
// (not owned; nullptr: the null services). The program's entry installs the
// host's; tests put a recording or failing double in front of them. The
// null services fail every call with "invalid function" (1).
DosServices* SetDosServices(DosServices* services);

// The implementation behind the gate now (a new one put in front of it
// passes calls on to it).
DosServices& InstalledDosServices();
