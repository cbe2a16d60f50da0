// The kernel services of the Windows host: version, error mode, modules, the
// environment, the Windows directory, the profile and WinExec, each over
// the kernel32 calls of native_kernel.h.
//
// GetVersion: low word 0x5F03 (3.95: long names present) unless SFX_WINVER
// gives another number (decimal or 0x hex, e.g. 0x0A03); high word 0.
// GetModuleHandle: a module exists for a file that is in use by a program
// (native::FileInUse); the handle gives back, through GetModuleFileName, the
// spelling it was looked up with, so that the caller's comparison matches.
#include <string>

#include "hosts/windows/entry_names.h"
#include "hosts/windows/native_kernel.h"
#include "hosts/windows/positional_reader.h"
#include "hosts/windows/windows_host.h"
#include "platform/host_answers.h"
#include "platform/platform_events.h"

namespace {

ModuleSpellings spellings;

}  // namespace

DWORD WindowsHost::Version() {
    return HostVersion();
}

UINT WindowsHost::SetErrorMode(UINT mode) {
    return static_cast<UINT>(native::ExchangeErrorMode(mode));
}

// moduleName: a DOS-form path in the DOS set. 0 when no program uses it.
HMODULE WindowsHost::ModuleHandle(const char* moduleName) {
    if (!moduleName || !*moduleName || !native::FileInUse(moduleName)) {
        return 0;
    }
    return spellings.HandleFor(moduleName);
}

// A handle from GetModuleHandle gives its spelling; any other handle is the
// program's own instance, whose file is the running executable.
int WindowsHost::ModuleFileName(HMODULE module, char* fileName, int size) {
    if (const std::string* spelling = spellings.SpellingOf(module)) {
        return CopyBounded(*spelling, fileName, size);
    }
    return CopyBounded(native::OwnFileName(), fileName, size);
}

// The block stays valid until the next call.
const char* WindowsHost::DosEnvironment() {
    static std::string block;
    block = native::EnvironmentBlock();
    return block.c_str();
}

UINT WindowsHost::WindowsDirectory(char* buffer, UINT size) {
    const std::string folder = native::WindowsDirectory();
    return AnswerWindowsDirectory(folder, buffer, size);
}

// Copies the value (or the default) into returned, at most size - 1
// characters and a NUL; returns the number of characters copied.
int WindowsHost::ProfileString(const char* section, const char* key, const char* defaultValue, char* returned,
                               int size) {
    std::string value;
    if (!section || !key || !native::ProfileValue(section, key, value)) {
        value = defaultValue ? defaultValue : "";
    }
    return AnswerProfileString(value, returned, size);
}

UINT WindowsHost::Exec(const char* commandLine, UINT showCommand) {
    const std::string line = commandLine ? commandLine : "";
    const UINT result = native::StartProgram(line, showCommand);
    PlatformNotifyExec(line.c_str(), native::CurrentDirectory().c_str(), result);
    return result;
}

bool WindowsHost::WaitForStartedProgram(int& exitCode) {
    uint32_t code = 0;
    if (!native::WaitForStartedProgram(code)) {
        return false;
    }
    exitCode = static_cast<int>(code);
    return true;
}

bool WindowsHost::HoldsEntryName(const char* name) {
    return WindowsHoldsEntryName(name);
}

std::string WindowsHost::CarriedPath(std::string_view utf8Path) {
    return native::CarriedPath(std::string(utf8Path));
}

bool WindowsHost::WroteInThisUnzip(const char* dosPath) {
    return native::WroteInThisUnzip(dosPath);
}

std::vector<std::string> WindowsArguments() {
    return native::Arguments();
}

void WindowsHost::UnzipStarting(const char* unzipFolder) {
    HostDosUnzipStarting(unzipFolder);
}

void WindowsHost::UnzipEnded() {
    HostDosLetGoOfFolders();
}

void WindowsHost::FileAbandoned(uint16_t handle) {
    HostDosFileAbandoned(handle);
}

std::unique_ptr<PositionalReader> WindowsHost::ReaderOf(uint16_t handle) {
    return ReaderOfHostFile(handle);
}

bool WindowsHost::MakePrivateFolder(char* folder, int size) {
    std::string dosPath;
    const bool made = native::MakePrivateFolder(dosPath);
    if (CopyBounded(dosPath, folder, size) == 0 && made) {
        native::RemovePrivateFolder();  // a name too long for the program is no folder for it
        return false;
    }
    return made;
}

bool WindowsHost::RemovePrivateFolder() {
    HostDosLetGoOfFolders();
    return native::RemovePrivateFolder();
}

void InstallWindowsHost() {
    static WindowsHost host;
    SetHostServices(&host);
    SetDosServices(&HostDosServices());
}
