// The Windows host's DOS services, over kernel32 (windows_dos_services.cpp).
#pragma once

#include <cstdint>

#include "platform/dos_services.h"

// The host's DOS services, one for the process.
DosServices& HostDosServices();

// An unzip into dosFolder (DOS set; empty: the current folder) begins:
// below it, no link on the way is followed.
void HostDosUnzipStarting(const char* dosFolder);

// The folders on the way, which an unzip holds so that none is swapped for
// a link, are let go of: a folder to be removed must not be held.
void HostDosLetGoOfFolders();

// The unzip gives up the file open on the DOS handle: when it was to
// replace a file, it is dropped at its close and the old file stays.
void HostDosFileAbandoned(uint16_t handle);

// Windows' handle (a HANDLE) of the file open on the DOS handle, or nullptr
// when none is open there. For the host's own use on the walk's thread.
void* HostFileHandleOf(uint16_t handle);
