// The host of the fuzz build: the kernel services answer from fixed values
// and the file services are the ones the harness installs (an in-memory
// tree). Nothing here touches the machine: no program is ever started, no
// profile or environment of the machine is read.
#include "fuzz_host.h"

#include <cstring>
#include <string>

#include "memory_dos_services.h"
#include "platform/host_answers.h"
#include "platform/platform_events.h"
#include "platform/win16.h"

FuzzHostSettings fuzzHost;

namespace {

constexpr HMODULE OwnFileModule = 0x1000;
UINT errorMode = 0;
std::string moduleSpelling;

class FuzzHost final : public HostServices {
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
    void FileAbandoned(uint16_t handle) override;
    bool WroteInThisUnzip(const char* dosPath) override;
    bool MakePrivateFolder(char* folder, int size) override;
};

DWORD FuzzHost::Version() {
    return fuzzHost.version;
}

UINT FuzzHost::SetErrorMode(UINT mode) {
    const UINT previous = errorMode;
    errorMode = mode;
    return previous;
}

// The own file is the one loaded module: it is found under any spelling of
// its path, and the handle gives back the spelling it was asked with.
HMODULE FuzzHost::ModuleHandle(const char* moduleName) {
    if (moduleName == nullptr || CanonicalDosPath(moduleName, fuzzHost.currentFolder()) !=
                                     CanonicalDosPath(FuzzOwnPath, "/")) {
        return 0;
    }
    moduleSpelling = moduleName;
    return OwnFileModule;
}

int FuzzHost::ModuleFileName(HMODULE module, char* fileName, int size) {
    return CopyBounded(module == OwnFileModule ? moduleSpelling : FuzzOwnPath, fileName, size);
}

const char* FuzzHost::DosEnvironment() {
    static const char block[] = "PATH=C:\\WINDOWS\0TEMP=C:\\TEMP\0";
    return block;
}

UINT FuzzHost::WindowsDirectory(char* buffer, UINT size) {
    return AnswerWindowsDirectory("C:\\WINDOWS", buffer, size);
}

// The profile names an archive utility under [extensions] zip=.
int FuzzHost::ProfileString(const char* section, const char* key, const char* defaultValue,
                            char* returned, int size) {
    std::string value = defaultValue ? defaultValue : "";
    if (section && key && lstrcmpi(section, "extensions") == 0 && lstrcmpi(key, "zip") == 0) {
        value = "C:\\UTIL\\ARCHIVER.EXE ^.zip";
    }
    return AnswerProfileString(value, returned, size);
}

// Records the command and answers as a started program would.
UINT FuzzHost::Exec(const char* commandLine, UINT) {
    ++fuzzHost.programsStarted;
    PlatformNotifyExec(commandLine ? commandLine : "", "/", 33);
    return 33;
}

// Each unzip remembers the files it writes afresh.
void FuzzHost::UnzipStarting(const char*) {
    if (fuzzHost.files != nullptr) {
        fuzzHost.files->ForgetWritten();
    }
}

// A file the unzip gives up: one it was to replace stays as it was.
void FuzzHost::FileAbandoned(uint16_t handle) {
    if (fuzzHost.files != nullptr) {
        fuzzHost.files->Abandon(handle);
    }
}

bool FuzzHost::WroteInThisUnzip(const char* dosPath) {
    return fuzzHost.files != nullptr &&
           fuzzHost.files->Wrote(CanonicalDosPath(dosPath, fuzzHost.currentFolder()));
}

// An installer's folder: a new one under C:\TEMP, as the hosts make it.
bool FuzzHost::MakePrivateFolder(char* folder, int size) {
    if (fuzzHost.files == nullptr) {
        return HostServices::MakePrivateFolder(folder, size);
    }
    for (int n = 0;; ++n) {
        const std::string path = "C:\\TEMP\\SFX" + std::to_string(n);
        if (fuzzHost.files->Tree().count(CanonicalDosPath(path.c_str(), "/")) == 0) {
            fuzzHost.files->AddFolder(path.c_str());
            ++fuzzHost.privateFolders;
            fuzzHost.privateFolder = path;
            return CopyBounded(path, folder, size) != 0;
        }
    }
}

}  // namespace

HostServices& FuzzHostServices() {
    static FuzzHost host;
    return host;
}
