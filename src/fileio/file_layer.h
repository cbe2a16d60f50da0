// File and directory operations over the DOS services, long names first.
//
// Results: a handle, a count or 0 on success, -1 on failure, with the cause
// in LastDosError (the DOS error code) and LastErrno (errno numbering). No
// operation shows a message or unwinds.
#pragma once

#include <cstdint>

extern uint16_t LastDosError;
extern int16_t LastErrno;

// path in the Windows set; converted to the DOS set on a private copy.
int16_t FileOpen(const char* path, uint16_t flags);
// The counts are 32 bits wide so that a header above 64 KiB is read with one
// call; the file layer hands the service pieces it can carry. A result below
// count happens only at the end of the file.
int32_t FileRead(int16_t handle, void* buffer, uint32_t count);
int32_t FileWrite(int16_t handle, const void* buffer, uint32_t count);
// From the start (origin 0) the offset's 32 bits are an unsigned position,
// up to 4 GiB - 1, as DOS takes them; from the current position or the end
// they are signed. The result is the new position's 32 bits, -1 on failure.
int32_t FileSeek(int16_t handle, int32_t offset, int16_t origin);
int16_t FileClose(int16_t handle);

// The remaining paths are in the DOS set.
int16_t PathExists(const char* path);
int16_t DirMake(const char* path);
int16_t DirChange(const char* path);
void DriveSelect(const char* path);
uint16_t FileSetDateTime(int16_t handle, uint16_t date, uint16_t time);
// Hands the host an entry's attributes for the file open on handle, to be
// applied as it is closed: the system that made the entry (the high byte of
// "version made by") and its external attributes. 0, or the DOS error.
uint16_t FileSetEntryAttributes(int16_t handle, uint8_t madeBy, uint32_t external);
void PathLongForm(char* destination, const char* source);
void PathShortForm(char* destination, const char* source);

constexpr uint16_t OpenReadOnly = 0x0000;
constexpr uint16_t OpenReadWrite = 0x0002;
constexpr uint16_t OpenAppend = 0x0008;
constexpr uint16_t OpenCreate = 0x0100;
constexpr uint16_t OpenTruncate = 0x0200;
constexpr uint16_t OpenExclusive = 0x0400;
constexpr uint16_t OpenText = 0x4000;
constexpr uint16_t OpenBinary = 0x8000;
