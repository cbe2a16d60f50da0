// The POSIX host: the kernel services (kernel_services.cpp, module_list.cpp,
// profile.cpp, winexec.cpp) and the DOS services (posix_dos_services.cpp)
// of the program on Linux and other POSIX systems.
#pragma once

#include "platform/dos_services.h"
#include "platform/host_services.h"

class PosixHost final : public HostServices {
public:
    DWORD Version() override;
    UINT SetErrorMode(UINT mode) override;
    int ModuleFileName(HMODULE module, char* fileName, int size) override;
    HMODULE ModuleHandle(const char* moduleName) override;
    const char* DosEnvironment() override;
    UINT WindowsDirectory(char* buffer, UINT size) override;
    int ProfileString(const char* section, const char* key, const char* defaultValue,
                      char* returned, int size) override;
    UINT Exec(const char* commandLine, UINT showCommand) override;
    void UnzipStarting() override;
};

// The host's DOS services, one for the process.
DosServices& HostDosServices();

// Installs the POSIX host's kernel and DOS services, as the program does at
// start-up.
void InstallPosixHost();
