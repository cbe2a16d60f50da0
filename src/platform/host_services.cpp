// The kernel calls, passed to the installed host; the null host.
#include "platform/host_services.h"

#include "platform/host_answers.h"

namespace {

// Answers as a system that has nothing to offer would.
class NullHost final : public HostServices {
public:
    DWORD Version() override { return 0x5F03; }
    UINT SetErrorMode(UINT mode) override {
        // The mode is only remembered, so a caller that sets one and later puts back the returned
        // value gets what Windows would give; the first call returns 0.
        const UINT previous = mode_;
        mode_ = mode;
        return previous;
    }
    int ModuleFileName(HMODULE, char* fileName, int size) override {
        // A size of 0 leaves the buffer untouched, as there is no room even for the NUL.
        if (size > 0) {
            fileName[0] = '\0';
        }
        return 0;
    }
    HMODULE ModuleHandle(const char*) override { return 0; }
    const char* DosEnvironment() override { return "\0"; }
    UINT WindowsDirectory(char* buffer, UINT size) override {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    int ProfileString(const char*, const char*, const char* defaultValue, char* returned,
                      int size) override {
        // A null default must become an empty text here, since building a std::string from a null
        // pointer is undefined.
        return AnswerProfileString(defaultValue != nullptr ? defaultValue : "", returned, size);
    }
    // WinExec reports failure by values below 32, so 2 reads as not started.
    UINT Exec(const char*, UINT) override { return 2; }  // file not found

private:
    UINT mode_ = 0;
};

HostServices* installed = nullptr;

}  // namespace

HostServices& InstalledHostServices() {
    // Built at the first call, so static initializers elsewhere may already use it; its error mode
    // outlasts hosts installed and removed in between.
    static NullHost none;
    return installed != nullptr ? *installed : none;
}

// Returns nullptr, not the null host, when none was installed; handing that back restores the
// earlier state. The host must outlive its installation.
HostServices* SetHostServices(HostServices* host) {
    HostServices* previous = installed;
    installed = host;
    return previous;
}

DWORD GetVersion() {
    return InstalledHostServices().Version();
}

UINT SetErrorMode(UINT mode) {
    return InstalledHostServices().SetErrorMode(mode);
}

int GetModuleFileName(HMODULE module, char* fileName, int size) {
    return InstalledHostServices().ModuleFileName(module, fileName, size);
}

HMODULE GetModuleHandle(const char* moduleName) {
    return InstalledHostServices().ModuleHandle(moduleName);
}

const char* GetDOSEnvironment() {
    return InstalledHostServices().DosEnvironment();
}

UINT GetWindowsDirectory(char* buffer, UINT size) {
    return InstalledHostServices().WindowsDirectory(buffer, size);
}

int GetProfileString(const char* section, const char* key, const char* defaultValue,
                     char* returned, int size) {
    return InstalledHostServices().ProfileString(section, key, defaultValue, returned, size);
}

UINT WinExec(const char* commandLine, UINT showCommand) {
    return InstalledHostServices().Exec(commandLine, showCommand);
}

// The null host keeps the base class's answer, true, so no name is refused.
bool HostHoldsEntryName(const char* name) {
    return InstalledHostServices().HoldsEntryName(name);
}

std::string HostCarriedPath(std::string_view utf8Path) {
    return InstalledHostServices().CarriedPath(utf8Path);
}

// Without a host this fails and leaves folder empty if size is above 0.
bool HostMakePrivateFolder(char* folder, int size) {
    return InstalledHostServices().MakePrivateFolder(folder, size);
}

bool HostWroteInThisUnzip(const char* dosPath) {
    return InstalledHostServices().WroteInThisUnzip(dosPath);
}
