// The Windows host's DOS services, over kernel32 (windows_dos_services.cpp).
#pragma once

#include "platform/dos_services.h"

// The host's DOS services, one for the process.
DosServices& HostDosServices();
