// The host's kernel services: what the program asks of the system it runs
// on beyond the DOS services (dos_services.h). The platform's kernel calls
// of win16.h (GetVersion, SetErrorMode, GetModuleFileName, GetModuleHandle,
// GetDOSEnvironment, GetWindowsDirectory, GetProfileString, WinExec) pass
// each call to the installed host, which answers as that call's Windows
// description says.
//
// The program's entry (src/stub) installs a host, DOS services included;
// so do the tests that need one. Until then the null host answers: version
// 3.95, no module and no program file, an empty environment, no Windows
// directory, every profile key missing, and no program can be started.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/positional_reader.h"
#include "platform/win16.h"

// An output file that the host completed behind the walk (on writer
// threads) and could not complete: its path as the DOS services were given
// it, and whether a write failed (else the file's mode or close).
struct LateFileFailure {
    std::string dosPath;
    bool writeFailed = false;
};

class HostServices {
public:
    virtual ~HostServices() = default;
    virtual DWORD Version() = 0;
    virtual UINT SetErrorMode(UINT mode) = 0;
    virtual int ModuleFileName(HMODULE module, char* fileName, int size) = 0;
    virtual HMODULE ModuleHandle(const char* moduleName) = 0;
    virtual const char* DosEnvironment() = 0;
    virtual UINT WindowsDirectory(char* buffer, UINT size) = 0;
    virtual int ProfileString(const char* section, const char* key, const char* defaultValue,
                              char* returned, int size) = 0;
    virtual UINT Exec(const char* commandLine, UINT showCommand) = 0;
    // An unzip begins (PlatformNotifyUnzipStarting): what the host gathers
    // once per unzip (the loaded modules, say) is gathered anew, and the
    // unzip folder (DOS set, empty for the current one) is resolved.
    virtual void UnzipStarting(const char* /*unzipFolder*/) {}
    // The unzip is over (PlatformNotifyUnzipEnded).
    virtual void UnzipEnded() {}
    // The unzip gives up the output file open on handle
    // (PlatformNotifyFileAbandoned); its close comes next.
    virtual void FileAbandoned(uint16_t /*handle*/) {}
    // The next file created is to hold size bytes (PlatformNotifyFileExpected;
    // 0: not known), a hint for reserving its space.
    virtual void FileExpected(uint32_t /*size*/) {}
    // The command line unzips with threads more than one: the host may
    // complete output files behind the walk on writers of its own (the
    // POSIX host does, with count writers; others keep each file's close
    // whole).
    virtual void CompleteFilesBehind(unsigned /*count*/) {}
    // Waits until every output file completed behind the walk is complete.
    // False with failure filled in when one could not be completed (the
    // first, taken once).
    virtual bool AwaitOutputFiles(LateFileFailure& /*failure*/) { return true; }
    // Whether the host can hold an entry's name (DOS set, as the archive
    // gives it) as plain files and folders under the unzip-to folder. An
    // entry it cannot hold is passed over, as one whose name leaves the
    // folder is.
    virtual bool HoldsEntryName(const char* /*name*/) { return true; }
    // A path that the user gave (UTF-8), as the character sets can carry it:
    // where it names existing folders that the sets cannot hold, the host
    // gives their aliases, which it resolves again on the way in.
    virtual std::string CarriedPath(std::string_view utf8Path) { return std::string(utf8Path); }
    // Waits for the program that the last successful Exec started to end
    // and gives its exit code (on POSIX, 128 and the signal's number for a
    // program that a signal ended, as a shell gives it). False, at once,
    // when Exec started none, or it was waited for already.
    virtual bool WaitForStartedProgram(int& /*exitCode*/) { return false; }
    // An installer's folder: makes a new folder of the program's own under
    // the temporary folder (TEMP, else the system's), private to the user
    // (mode 0700 on POSIX) and never one that was there, and gives its path
    // (DOS set) in folder. False when it cannot: folder then names where it
    // tried.
    virtual bool MakePrivateFolder(char* folder, int size) {
        if (size > 0) {
            folder[0] = '\0';
        }
        return false;
    }
    // Removes the folder that MakePrivateFolder made and everything below
    // it, never following a link (a link is removed, not what it names);
    // nothing when that folder is no longer the one it made. False when
    // something could not be removed.
    virtual bool RemovePrivateFolder() { return true; }
    // Whether the target (a DOS-form path) is a file that this unzip has
    // written already: a later entry whose name lands on it (the same name
    // twice, or names the host's files take for one) is passed over.
    virtual bool WroteInThisUnzip(const char* /*dosPath*/) { return false; }
    // A reader of the file open for reading on the DOS handle, usable from
    // other threads without moving that handle's position; nullptr when the
    // host has none (decoders then do not work ahead of the walk).
    virtual std::unique_ptr<PositionalReader> ReaderOf(uint16_t /*handle*/) { return nullptr; }
};

// The installed host's HoldsEntryName.
bool HostHoldsEntryName(const char* name);
// The installed host's WroteInThisUnzip.
bool HostWroteInThisUnzip(const char* dosPath);
// The installed host's CarriedPath.
std::string HostCarriedPath(std::string_view utf8Path);

// The installed host's MakePrivateFolder.
bool HostMakePrivateFolder(char* folder, int size);

// Installs host (not owned; nullptr: the null host) and returns the one
// installed before.
HostServices* SetHostServices(HostServices* host);

// The host that answers now, the null host when none is installed.
HostServices& InstalledHostServices();
