// The handle operations of the file layer: open, read, write, seek, close
// and the file's date and time, each over its DOS service.
#include <cstring>

#include "fileio/dos_error.h"
#include "fileio/file_layer.h"
#include "platform/dos_services.h"
#include "platform/win16.h"

namespace {

constexpr uint16_t RefusedFlags = OpenAppend | OpenExclusive | OpenText;  // 0x4408

// The extended-open action: 01h open an existing file, 02h open and empty
// it; 10h more creates a missing one.
uint16_t LongOpenAction(uint16_t flags) {
    uint16_t action = (flags & OpenTruncate) ? DosActionTruncate : DosActionOpen;
    if (flags & OpenCreate) {
        action |= DosActionCreate;
    }
    return action;
}

// The classic open: 3Ch creates or empties the file (read and write
// whatever the mode), 3Dh opens an existing one in the given mode.
void ClassicOpen(DosRegisters& r, const char* path, uint16_t flags) {
    r = DosRegisters{};
    if (flags & OpenCreate) {
        r.ax = DosAx(DosCreate);
        r.cx = 0;
    } else {
        r.ax = DosAx(DosOpen, static_cast<uint8_t>(flags & DosAccessModeMask));
    }
    r.dsDx = const_cast<char*>(path);
    DOS3Call(r);
}

// The largest piece one 3Fh or 40h call carries: CX is 16 bits wide.
constexpr uint32_t LargestPiece = 0xFFFF;

// Reads or writes count bytes in pieces of at most LargestPiece; a count of
// 0 makes one call with CX = 0. A short piece ends the loop. Returns the
// bytes moved, or -1 (LastDosError set) when a service call failed.
int32_t Transfer(uint8_t function, int16_t handle, const void* buffer, uint32_t count) {
    uint32_t done = 0;
    do {
        const uint32_t piece = count - done < LargestPiece ? count - done : LargestPiece;
        DosRegisters r;
        r.ax = DosAx(function);
        r.bx = static_cast<uint16_t>(handle);
        r.cx = static_cast<uint16_t>(piece);
        r.dsDx = buffer ? const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer) + done) : nullptr;
        DOS3Call(r);
        if (r.carry) {
            LastDosError = r.ax;
            return -1;
        }
        done += r.ax;
        if (r.ax < piece) {
            break;
        }
    } while (done < count);
    return static_cast<int32_t>(done);
}

}  // namespace

// Opens or creates a file: the long-name extended open first, the classic
// services when that one is missing. A truncated classic open is cut by a
// zero-length write at position 0.
int16_t FileOpen(const char* path, uint16_t flags) {
    char copy[PrivatePathSize];
    LastDosError = 0;
    if (!CopyPathPrivately(copy, path)) {
        return TranslateDosError();
    }
    AnsiToOem(copy, copy);

    const uint16_t mode = flags & DosAccessModeMask;
    if (mode == 3 || (flags & RefusedFlags) || ((flags & OpenTruncate) && mode == OpenReadOnly)) {
        LastErrno = 22;  // EINVAL
        return -1;
    }

    DosRegisters r;
    r.ax = DosLongOpen;
    r.bx = mode | DosShareDenyNone;
    r.cx = 0;
    r.dx = LongOpenAction(flags);
    r.dsSi = copy;
    DOS3Call(r);
    if (!r.carry) {
        return static_cast<int16_t>(r.ax);
    }
    if (r.ax != DosLongNamesMissing) {
        LastDosError = r.ax;
        return TranslateDosError();
    }

    ClassicOpen(r, copy, flags);
    if (r.carry) {
        LastDosError = r.ax;
        return TranslateDosError();
    }
    const auto handle = static_cast<int16_t>(r.ax);
    if (flags & OpenTruncate) {
        FileSeek(handle, 0, 0);
        if (FileWrite(handle, nullptr, 0) != 0) {
            // The handle is of no use to the caller: close it, keeping the
            // write's error code.
            DosRegisters close;
            close.ax = DosAx(DosClose);
            close.bx = static_cast<uint16_t>(handle);
            DOS3Call(close);
            return TranslateDosError();
        }
    }
    return handle;
}

int32_t FileRead(int16_t handle, void* buffer, uint32_t count) {
    LastDosError = 0;
    const int32_t result = Transfer(DosRead, handle, buffer, count);
    if (result < 0) {
        LastErrno = 9;  // EBADF
    }
    return result;
}

// A write that stores fewer bytes than asked is a full disk.
int32_t FileWrite(int16_t handle, const void* buffer, uint32_t count) {
    LastDosError = 0;
    const int32_t result = Transfer(DosWrite, handle, buffer, count);
    if (result < 0) {
        LastErrno = 9;  // EBADF
        return -1;
    }
    if (static_cast<uint32_t>(result) != count) {
        LastErrno = 28;  // ENOSPC
        return -1;
    }
    return result;
}

int32_t FileSeek(int16_t handle, int32_t offset, int16_t origin) {
    LastDosError = 0;
    if (origin > 2) {
        LastErrno = 22;  // EINVAL
        return -1;
    }
    DosRegisters r;
    r.ax = DosAx(DosSeek, static_cast<uint8_t>(origin));
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    DOS3Call(r);
    if (r.carry) {
        LastDosError = r.ax;
        LastErrno = 9;  // EBADF
        return -1;
    }
    return static_cast<int32_t>((static_cast<uint32_t>(r.dx) << 16) | r.ax);
}

int16_t FileClose(int16_t handle) {
    LastDosError = 0;
    DosRegisters r;
    r.ax = DosAx(DosClose);
    r.bx = static_cast<uint16_t>(handle);
    DOS3Call(r);
    if (r.carry) {
        LastDosError = r.ax;
        LastErrno = 9;  // EBADF
        return -1;
    }
    return 0;
}

// Leaves LastDosError and LastErrno alone; the result is 0 or the DOS error.
uint16_t FileSetDateTime(int16_t handle, uint16_t date, uint16_t time) {
    DosRegisters r;
    r.ax = DosAx(DosFileDateTime, DosSetDateTime);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = time;
    r.dx = date;
    DOS3Call(r);
    return r.carry ? r.ax : 0;
}

// Leaves LastDosError and LastErrno alone; the result is 0 or the DOS error.
uint16_t FileSetEntryAttributes(int16_t handle, uint8_t madeBy, uint32_t external) {
    DosRegisters r;
    r.ax = DosAx(DosFileDateTime, DosSetEntryAttributes);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = madeBy;
    r.dx = static_cast<uint16_t>(external >> 16);
    r.si = static_cast<uint16_t>(external);
    DOS3Call(r);
    return r.carry ? r.ax : 0;
}
