// The Windows host: the kernel services (kernel_services.cpp over the
// kernel32 calls of native_kernel.h) and the DOS services
// (windows_dos_services.cpp) of the program on Windows.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/windows/windows_dos_services.h"
#include "platform/host_services.h"

class WindowsHost final : public HostServices {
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
    bool WaitForStartedProgram(int& exitCode) override;
    bool HoldsEntryName(const char* name) override;
    std::string CarriedPath(std::string_view utf8Path) override;
    bool WroteInThisUnzip(const char* dosPath) override;
    void UnzipStarting(const char* unzipFolder) override;
    void UnzipEnded() override;
    void FileAbandoned(uint16_t handle) override;
    std::unique_ptr<PositionalReader> ReaderOf(uint16_t handle) override;
    bool MakePrivateFolder(char* folder, int size) override;
    bool RemovePrivateFolder() override;
};

// Installs the Windows host's kernel and DOS services, as the program does
// at start-up.
void InstallWindowsHost();

// The program's arguments after its own name, in UTF-8, from Windows'
// UTF-16 command line (the code page's form would lose what it lacks).
std::vector<std::string> WindowsArguments();
