// GetModuleHandle on the host.
//
// A file is a loaded module when a running process has it mapped as code:
// the executable of /proc/PID/exe, or an executable mapping in
// /proc/PID/maps. The list is gathered at the first look-up and kept until
// the next unzip begins (UnzipStarting) or RefreshModuleList: every entry
// of one unzip is checked against the same list.
// Modules are kept as file identities (device and inode), so a look-up costs
// one look at the path it is given (a link there is no module: a write
// replaces the link, never what it leads to), and a path that names no file
// costs no gathering at all. The look reaches the folders as the target's
// creation will, and the creation takes what it saw (TargetStatus). The handle
// it returns gives back the spelling it was asked with, so that the
// caller's comparison of the two matches.
#include "hosts/posix/module_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <utility>

#include "hosts/posix/host_paths.h"
#include "hosts/posix/posix_host.h"
#include "hosts/posix/text_lines.h"
#include "platform/host_answers.h"

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

std::set<FileIdentity> moduleFiles;
bool gathered = false;
ModuleSpellings spellings;

void AddModuleFile(const std::string& path, std::set<std::string>& seen) {
    struct stat info;
    if (seen.insert(path).second && stat(path.c_str(), &info) == 0) {
        moduleFiles.emplace(info.st_dev, info.st_ino);
    }
}

// The fields of a maps line are separated by runs of blanks.
size_t SkipField(const std::string& line, size_t at) {
    while (at < line.size() && line[at] != ' ') {
        ++at;
    }
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    return at;
}

void AddExecutableMappings(const std::string& mapsPath, std::set<std::string>& seen) {
    ForEachLine(mapsPath, SIZE_MAX, [&seen](std::string& line) {  // the kernel's own listing, unbounded
        // address perms offset device inode path
        const size_t perms = SkipField(line, 0);
        if (perms + 3 > line.size() || line[perms + 2] != 'x') {
            return true;
        }
        size_t pathStart = perms;
        for (int field = 0; field < 4; ++field) {
            pathStart = SkipField(line, pathStart);
        }
        const std::string path = line.substr(pathStart);
        if (!path.empty() && path[0] == '/' && path.find(" (deleted)") == std::string::npos) {
            AddModuleFile(path, seen);
        }
        return true;
    });
}

void GatherModules() {
    moduleFiles.clear();
    std::set<std::string> seen;  // mapped files stat'ed already
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
                continue;
            }
            const std::string base = std::string("/proc/") + entry->d_name;
            AddModuleFile(base + "/exe", seen);
            AddExecutableMappings(base + "/maps", seen);
        }
        closedir(proc);
    }
    gathered = true;
}

bool IsModuleFile(const std::string& hostPath) {
    struct stat info;
    if (!TargetStatus(hostPath, info) || !S_ISREG(info.st_mode)) {
        return false;  // a file that is not there is nobody's module
    }
    if (!gathered) {
        GatherModules();
    }
    return moduleFiles.count({info.st_dev, info.st_ino}) != 0;
}

}  // namespace

void RefreshModuleList() {
    gathered = false;
}

void PosixHost::UnzipStarting(const char* unzipFolder) {
    RefreshModuleList();
    AnchorHostFolders(*unzipFolder != 0 ? HostPathFromDos(unzipFolder) : std::string("."));
}

// The walk has ended: whatever comes next sees the files complete.
void PosixHost::UnzipEnded() {
    AwaitHostWriters();
}

void PosixHost::CompleteFilesBehind(unsigned count) {
    CompleteHostFilesBehind(count);
}

bool PosixHost::AwaitOutputFiles(LateFileFailure& failure) {
    return AwaitHostWriters(failure);
}

bool PosixHost::WroteInThisUnzip(const char* dosPath) {
    return WrittenByThisUnzip(HostPathFromDos(dosPath));
}

void PosixHost::FileAbandoned(uint16_t handle) {
    AbandonHostFile(handle);
}

void PosixHost::FileExpected(uint32_t size) {
    ExpectHostFile(size);
}

const std::string* ModuleSpelling(HMODULE module) {
    return spellings.SpellingOf(module);
}

// moduleName: a DOS-form path in the DOS set. 0 when no module has it.
HMODULE PosixHost::ModuleHandle(const char* moduleName) {
    if (!moduleName || !*moduleName || !IsModuleFile(HostPathFromDos(moduleName))) {
        return 0;
    }
    return spellings.HandleFor(moduleName);
}
