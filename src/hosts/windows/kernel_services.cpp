// The kernel services of the Windows host: version, error mode, modules, the
// environment, the Windows directory, the profile and WinExec, each over
// the kernel32 calls of native_kernel.h.
//
// GetVersion: low word 0x5F03 (3.95: long names present) unless SFX_WINVER
// gives another number (decimal or 0x hex, e.g. 0x0A03); high word 0.
// GetModuleHandle: a module exists for a file that is in use by a program
// (native::FileInUse); the handle gives back, through GetModuleFileName, the
// spelling it was looked up with, so that the caller's comparison matches.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "hosts/windows/entry_names.h"
#include "hosts/windows/native_kernel.h"
#include "hosts/windows/windows_host.h"
#include "platform/platform_events.h"

namespace {

constexpr HMODULE FirstModuleHandle = 0x1000;
std::vector<std::string> spellings;  // handle - FirstModuleHandle -> spelling
std::map<std::string, HMODULE> handleOfSpelling;

// Copies text into a buffer of size bytes; the length copied, or 0 with an
// empty buffer when it does not fit.
int CopyBounded(const std::string& text, char* buffer, int size) {
    if (size <= 0) {
        return 0;
    }
    if (text.size() >= static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return static_cast<int>(text.size());
}

}  // namespace

DWORD WindowsHost::Version() {
    const char* setting = std::getenv("SFX_WINVER");
    if (setting && *setting) {
        return std::strtoul(setting, nullptr, 0) & 0xFFFF;
    }
    return 0x5F03;
}

UINT WindowsHost::SetErrorMode(UINT mode) {
    return static_cast<UINT>(native::ExchangeErrorMode(mode));
}

// moduleName: a DOS-form path in the DOS set. 0 when no program uses it.
HMODULE WindowsHost::ModuleHandle(const char* moduleName) {
    if (!moduleName || !*moduleName || !native::FileInUse(moduleName)) {
        return 0;
    }
    const auto known = handleOfSpelling.find(moduleName);
    if (known != handleOfSpelling.end()) {
        return known->second;
    }
    if (spellings.size() >= 0x10000u - FirstModuleHandle) {
        return 0;
    }
    const auto handle = static_cast<HMODULE>(FirstModuleHandle + spellings.size());
    spellings.emplace_back(moduleName);
    handleOfSpelling.emplace(moduleName, handle);
    return handle;
}

// A handle from GetModuleHandle gives its spelling; any other handle is the
// program's own instance, whose file is the running executable.
int WindowsHost::ModuleFileName(HMODULE module, char* fileName, int size) {
    if (module >= FirstModuleHandle && module - FirstModuleHandle < static_cast<int>(spellings.size())) {
        return CopyBounded(spellings[module - FirstModuleHandle], fileName, size);
    }
    return CopyBounded(native::OwnFileName(), fileName, size);
}

// The block stays valid until the next call.
const char* WindowsHost::DosEnvironment() {
    static std::string block;
    block = native::EnvironmentBlock();
    return block.c_str();
}

// The length copied; when the buffer is too small, the size it needs (NUL
// included) and an empty buffer.
UINT WindowsHost::WindowsDirectory(char* buffer, UINT size) {
    const std::string folder = native::WindowsDirectory();
    if (folder.size() >= size) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return static_cast<UINT>(folder.size() + 1);
    }
    return static_cast<UINT>(CopyBounded(folder, buffer, size));
}

// Copies the value (or the default) into returned, at most size - 1
// characters and a NUL; returns the number of characters copied.
int WindowsHost::ProfileString(const char* section, const char* key, const char* defaultValue, char* returned,
                               int size) {
    std::string value;
    if (!section || !key || !native::ProfileValue(section, key, value)) {
        value = defaultValue ? defaultValue : "";
    }
    if (size <= 0) {
        return 0;
    }
    lstrcpyn(returned, value.c_str(), size);
    return lstrlen(returned);
}

UINT WindowsHost::Exec(const char* commandLine, UINT showCommand) {
    const std::string line = commandLine ? commandLine : "";
    const UINT result = native::StartProgram(line, showCommand);
    PlatformNotifyExec(line.c_str(), native::CurrentDirectory().c_str(), result);
    return result;
}

bool WindowsHost::HoldsEntryName(const char* name) {
    return WindowsHoldsEntryName(name);
}

void InstallWindowsHost() {
    static WindowsHost host;
    SetHostServices(&host);
    SetDosServices(&HostDosServices());
}
