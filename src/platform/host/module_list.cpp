// GetModuleHandle on the host.
//
// A file is a loaded module when a running process has it mapped as code:
// the executable of /proc/PID/exe, or an executable mapping in
// /proc/PID/maps. The list is gathered lazily and kept for a few seconds
// (an unzip looks up every entry in a burst), or until RefreshModuleList.
// A look-up resolves its path to the canonical host path the kernel shows;
// the handle it returns gives back the spelling it was asked with, so that
// the caller's comparison of the two matches.
#include "platform/host/module_list.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "platform/host/host_paths.h"

namespace {

constexpr HMODULE FirstModuleHandle = 0x1000;
constexpr auto ListLifetime = std::chrono::seconds(5);

std::set<std::string> moduleFiles;
std::chrono::steady_clock::time_point gatheredAt;
bool gathered = false;
std::vector<std::string> spellings;  // handle - FirstModuleHandle -> spelling
std::map<std::string, HMODULE> handleOfSpelling;

void AddExecutableMappings(const std::string& mapsPath) {
    std::ifstream maps(mapsPath);
    std::string line;
    while (std::getline(maps, line)) {
        // address perms offset device inode path
        std::istringstream fields(line);
        std::string address, perms, offset, device, inode;
        fields >> address >> perms >> offset >> device >> inode;
        if (perms.size() < 3 || perms[2] != 'x') {
            continue;
        }
        std::string path;
        std::getline(fields >> std::ws, path);
        if (!path.empty() && path[0] == '/' && path.find(" (deleted)") == std::string::npos) {
            moduleFiles.insert(path);
        }
    }
}

void GatherModules() {
    moduleFiles.clear();
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
                continue;
            }
            const std::string base = std::string("/proc/") + entry->d_name;
            char exe[PATH_MAX];
            const ssize_t length = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
            if (length > 0) {
                moduleFiles.insert(std::string(exe, static_cast<size_t>(length)));
            }
            AddExecutableMappings(base + "/maps");
        }
        closedir(proc);
    }
    gatheredAt = std::chrono::steady_clock::now();
    gathered = true;
}

bool IsModuleFile(const std::string& hostPath) {
    char canonical[PATH_MAX];
    if (!realpath(hostPath.c_str(), canonical)) {
        return false;  // a file that is not there is nobody's module
    }
    if (!gathered || std::chrono::steady_clock::now() - gatheredAt > ListLifetime) {
        GatherModules();
    }
    return moduleFiles.count(canonical) != 0;
}

}  // namespace

void RefreshModuleList() {
    gathered = false;
}

const std::string* ModuleSpelling(HMODULE module) {
    if (module < FirstModuleHandle || module - FirstModuleHandle >= static_cast<int>(spellings.size())) {
        return nullptr;
    }
    return &spellings[module - FirstModuleHandle];
}

// moduleName: a DOS-form path in the DOS set. 0 when no module has it.
HMODULE GetModuleHandle(const char* moduleName) {
    if (!moduleName || !*moduleName || !IsModuleFile(HostPathFromDos(moduleName))) {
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
