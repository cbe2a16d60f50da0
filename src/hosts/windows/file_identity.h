// The identity of an open file on Windows: the serial number of its volume
// and its file index there (GetFileInformationByHandle), which a rename
// keeps, as written_files.h records it.
#pragma once

#include "platform/written_files.h"

// The identity of the file that handle (a Windows HANDLE) has open; false
// when Windows cannot tell.
bool IdentityOfHandle(void* handle, FileIdentity& identity);
