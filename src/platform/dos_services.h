// The DOS services gate (interrupt 21h), as the file layer sees it.
//
// A call names its function in AH (and AL), passes its arguments in the
// registers the service defines, and comes back with AX (and DX, CX ...)
// and the carry flag: carry set means failure, with the DOS error code in
// AX. Far pointers are carried as plain addresses in the pointer fields.
// The long-name services (71xxh) answer AX = 7100h with carry set when
// long names are not available.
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
