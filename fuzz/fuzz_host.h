// What the fuzz build's host answers, set by the harness before each run.
#pragma once

#include <string>

#include "memory_dos_services.h"
#include "platform/host_services.h"
#include "platform/win16.h"

// The program's own file, as GetModuleFileName names it.
constexpr char FuzzOwnPath[] = "C:\\SFX\\SETUP.EXE";

struct FuzzHostSettings {
    DWORD version = 0x5F03;             // GetVersion
    MemoryDosServices* files = nullptr;  // the file services under the harness's confinement
    int programsStarted = 0;             // WinExec calls
    int privateFolders = 0;              // installer folders made
    std::string privateFolder;           // the last one (DOS form)

    std::string currentFolder() const { return files ? files->CurrentFolder() : "/"; }
};

extern FuzzHostSettings fuzzHost;

// The kernel services that answer from fuzzHost; the harness installs them.
HostServices& FuzzHostServices();
