// The POSIX host: the kernel services (kernel_services.cpp, module_list.cpp,
// profile.cpp, winexec.cpp, private_folder.cpp) and the DOS services
// (posix_dos_services.cpp and the pieces it names) of the program on Linux
// and other POSIX systems.
#pragma once

#include <sys/stat.h>

#include <cstdint>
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
    bool WaitForStartedProgram(int& exitCode) override;
    void UnzipStarting(const char* unzipFolder) override;
    void UnzipEnded() override;
    void CompleteFilesBehind(unsigned count) override;
    bool AwaitOutputFiles(LateFileFailure& failure) override;
    void FileAbandoned(uint16_t handle) override;
    void FileExpected(uint32_t size) override;
    std::string CarriedPath(std::string_view utf8Path) override;
    bool MakePrivateFolder(char* folder, int size) override;
    bool RemovePrivateFolder() override;
    bool WroteInThisUnzip(const char* dosPath) override;
    std::unique_ptr<PositionalReader> ReaderOf(uint16_t handle) override;
};

// The host's DOS services, one for the process.
DosServices& HostDosServices();

// An unzip begins with hostFolder as its unzip folder: below it, the
// folders on the way to what is written are reached without following
// links (folder_way.h).
void AnchorHostFolders(const std::string& hostFolder);
// Output files are completed behind the walk by count writers from now on
// (writer_pool.h); the dialog, the headless mode and one thread never ask.
void CompleteHostFilesBehind(unsigned count);
// Waits until the writers have completed every file given them; false with
// failure filled in when one of those files failed (taken once). The plain
// form waits only: whatever may look at a file written (a program started,
// a folder removed, the end of an unzip) calls it first.
bool AwaitHostWriters(LateFileFailure& failure);
void AwaitHostWriters();
// The unzip gives up the file open on a DOS handle: its close keeps the
// file that was there (posix_dos_services.cpp).
void AbandonHostFile(uint16_t handle);
// The next file a writing open creates or empties is to hold size bytes (0:
// not known): its write-behind reserves that space (posix_dos_services.cpp).
void ExpectHostFile(uint32_t size);
// The host descriptor open on a DOS handle, -1 when none is
// (posix_dos_services.cpp).
int HostDescriptorOf(uint16_t handle);
// Whether hostPath is a file that this unzip wrote (posix_dos_services.cpp).
bool WrittenByThisUnzip(const std::string& hostPath);
// What lstat(2) says of hostPath, its folders reached as a write reaches
// them; false with errno set. For the in-use check, whose look the target's
// creation then takes; a target in a folder this unzip made is not looked
// at (nothing but the unzip's own new files lies there).
bool TargetStatus(const std::string& hostPath, struct stat& info);

// Installs the POSIX host's kernel and DOS services, as the program does at
// start-up.
void InstallPosixHost();
