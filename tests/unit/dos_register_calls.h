// Calls into DOS services with registers made from a few values: those of
// the host the test links (the POSIX one, or the Windows one under wine), or
// any implementation given.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_services.h"

DosServices& HostDosServices();  // the host's services, whichever host the test links

inline DosRegisters Call(DosServices& services, DosRegisters r) {
    services.Call(r);
    return r;
}

// A service on a path: DS:DX and DS:SI both point at it.
inline DosRegisters PathCall(DosServices& services, uint16_t ax, const std::string& path, uint16_t cx = 0,
                             uint16_t dx = 0) {
    DosRegisters r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    r.bx = DosShareDenyNone | 2;  // 716Ch: read and write, deny none
    r.dsDx = r.dsSi = const_cast<char*>(path.c_str());
    return Call(services, r);
}

// A service on a handle, with an optional count, buffer and DX.
inline DosRegisters HandleCall(DosServices& services, uint16_t ax, uint16_t handle, uint16_t cx = 0,
                               void* buffer = nullptr, uint16_t dx = 0) {
    DosRegisters r;
    r.ax = ax;
    r.bx = handle;
    r.cx = cx;
    r.dx = dx;
    r.dsDx = buffer;
    return Call(services, r);
}

inline DosRegisters Call(DosRegisters r) {
    return Call(HostDosServices(), r);
}

inline DosRegisters PathCall(uint16_t ax, const std::string& path, uint16_t cx = 0, uint16_t dx = 0) {
    return PathCall(HostDosServices(), ax, path, cx, dx);
}

inline DosRegisters HandleCall(uint16_t ax, uint16_t handle, uint16_t cx = 0, void* buffer = nullptr,
                               uint16_t dx = 0) {
    return HandleCall(HostDosServices(), ax, handle, cx, buffer, dx);
}
