// Calls into the host's DOS services with registers made from a few values,
// for the tests of each host (the POSIX one, and the Windows one under wine).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_services.h"

DosServices& HostDosServices();  // the host's services, whichever host the test links

inline DosRegisters Call(DosRegisters r) {
    HostDosServices().Call(r);
    return r;
}

// A service on a path: DS:DX and DS:SI both point at it.
inline DosRegisters PathCall(uint16_t ax, const std::string& path, uint16_t cx = 0, uint16_t dx = 0) {
    DosRegisters r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    r.bx = 0x0042;  // 716Ch: read and write, deny none
    r.dsDx = r.dsSi = const_cast<char*>(path.c_str());
    return Call(r);
}

// A service on a handle, with an optional count, buffer and DX.
inline DosRegisters HandleCall(uint16_t ax, uint16_t handle, uint16_t cx = 0, void* buffer = nullptr,
                               uint16_t dx = 0) {
    DosRegisters r;
    r.ax = ax;
    r.bx = handle;
    r.cx = cx;
    r.dx = dx;
    r.dsDx = buffer;
    return Call(r);
}
