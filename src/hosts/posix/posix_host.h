// The POSIX host: the kernel services (kernel_services.cpp, module_list.cpp,
// profile.cpp, winexec.cpp) and the DOS services (posix_dos_services.cpp)
// of the program on Linux and other POSIX systems.
#pragma once

#include <string>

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
    void UnzipStarting(const char* unzipFolder) override;
};

// The host's DOS services, one for the process.
DosServices& HostDosServices();

// The in-use check of a target (GetModuleHandle): the file made as the
// target's creation would make it with its create-new open, and kept for
// the next open that creates that path (posix_dos_services.cpp). True when
// nothing is there by that name (the file was made, or a folder on the way
// is missing), so nobody's module is; false when a look must tell.
bool MakeFileAhead(const std::string& hostPath);
// A file made ahead that no open took goes from the disk, before a program
// is started, say.
void TakeBackFileAhead();
// An unzip begins: files are made ahead again, after a call that could see
// one had them taken back.
void ResumeFilesAhead();

// Installs the POSIX host's kernel and DOS services, as the program does at
// start-up.
void InstallPosixHost();
