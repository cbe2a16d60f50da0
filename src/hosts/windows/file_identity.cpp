// The identity of an open file on Windows (file_identity.h).
#include "hosts/windows/file_identity.h"

#include <windows.h>

bool IdentityOfHandle(void* handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    // On failure identity keeps what it held.
    if (!GetFileInformationByHandle(static_cast<HANDLE>(handle), &information)) {
        return false;
    }
    identity.volume = information.dwVolumeSerialNumber;
    // The high half is widened before the shift, which a 32-bit value could not take: high 1, low
    // 2 gives 0x100000002.
    identity.file = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}
