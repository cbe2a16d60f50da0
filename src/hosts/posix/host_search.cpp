#include "hosts/posix/host_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "formats/dos_path.h"
#include "hosts/posix/host_errors.h"
#include "hosts/posix/host_paths.h"
#include "hosts/posix/local_time.h"

namespace {

// The DOS packed date and time of a host time, in local time.
void DosDateTime(time_t when, uint16_t& date, uint16_t& time) {
    const struct tm local = LocalFields(when);
    const int year = local.tm_year + 1900 < 1980 ? 0 : local.tm_year + 1900 - 1980;
    date = static_cast<uint16_t>((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// A host time in both forms of the long-name find record.
DosFoundTime FoundTime(time_t when) {
    DosFoundTime found;
    DosDateTime(when, found.date, found.time);
    found.fileTime = (static_cast<uint64_t>(when) + 11644473600ull) * 10000000ull;
    return found;
}

// One entry that a search found.
struct FoundEntry {
    std::string name;  // DOS set
    uint8_t attributes = 0;
    struct stat info {};
};

// Whether a host entry exists for a search that allows these attributes:
// folders need the directory bit; entries that are neither plain files nor
// folders are never found.
bool Qualifies(const struct stat& info, uint8_t allowed, uint8_t& attributes) {
    if (S_ISDIR(info.st_mode)) {
        attributes = AttributeDirectory;
        return (allowed & AttributeDirectory) != 0;
    }
    if (S_ISLNK(info.st_mode)) {
        attributes = AttributeArchive;  // a write replaces the link itself
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        return false;
    }
    attributes = (info.st_mode & S_IWUSR) ? AttributeArchive : AttributeReadOnly | AttributeArchive;
    return true;
}

// What a search sees of a host entry: the entry itself (lstat), or, for a
// link that leads to a folder, that folder. False with errno set when there
// is no entry by that name.
bool EntryStatus(const std::string& hostPath, struct stat& info) {
    if (lstat(hostPath.c_str(), &info) != 0) {
        return false;
    }
    struct stat target;
    if (S_ISLNK(info.st_mode) && stat(hostPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        info = target;
    }
    return true;
}

// Searches for the first entry that matches a host path whose last
// component may hold the wildcards * and ?. Returns 0 or the DOS error.
uint16_t FindFirstEntry(const std::string& host, uint8_t allowed, FoundEntry& found) {
    const size_t slash = host.find_last_of('/');
    const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
    if (name.find_first_of("*?") == std::string::npos) {
        if (host.empty()) {
            return ErrorPathNotFound;
        }
        if (!EntryStatus(host, found.info)) {
            return DosErrorFromErrno(errno, host);
        }
        found.name = DosNameFromHost(name);
        return Qualifies(found.info, allowed, found.attributes) ? 0 : ErrorFileNotFound;
    }

    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    // "*.*" matches every name, also one without a dot, as on DOS.
    const std::string pattern = name == "*.*" ? "*" : name;
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        return errno == ENOENT ? ErrorPathNotFound : DosErrorFromErrno(errno, folder);
    }
    uint16_t result = ErrorNoMoreFiles;
    while (const dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            !MatchesWildcards(pattern, entry->d_name)) {
            continue;
        }
        const std::string path = folder + "/" + entry->d_name;
        if (EntryStatus(path, found.info) && Qualifies(found.info, allowed, found.attributes)) {
            found.name = DosNameFromHost(entry->d_name);
            result = 0;
            break;
        }
    }
    closedir(directory);
    return result;
}

}  // namespace

uint16_t FindHostEntry(const std::string& hostPath, uint8_t allowed, DosFoundEntry& found) {
    FoundEntry entry;
    if (const uint16_t error = FindFirstEntry(hostPath, allowed, entry)) {
        return error;
    }
    found.longName = entry.name;
    found.shortName = entry.name;
    found.attributes = entry.attributes;
    found.size = static_cast<uint64_t>(entry.info.st_size);
    found.creation = FoundTime(entry.info.st_mtime);
    found.access = FoundTime(entry.info.st_atime);
    found.write = found.creation;
    return 0;
}
