// An installer's private folder on the POSIX host: made with mkdtemp (a new
// name, mode 0700, never a folder that was there) under TEMP, else TMPDIR,
// else /tmp, and removed afterwards with everything below it.
//
// The removal never follows a link: each folder is opened relative to its
// parent with O_NOFOLLOW, a link met on the way is unlinked as the name it
// is, and the top folder is taken only while it is the very folder that
// was made (the same device and inode), so a folder swapped in for it is
// left alone.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/posix/host_paths.h"
#include "hosts/posix/posix_host.h"
#include "platform/host_answers.h"

namespace {

struct PrivateFolder {
    std::string path;  // host form; empty when none was made
    dev_t device = 0;
    ino_t inode = 0;
};

PrivateFolder made;

std::string TemporaryBase() {
    for (const char* variable : {"TEMP", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return AbsoluteHostPath(value);
        }
    }
    return "/tmp";
}

// Removes everything in the folder open on fd (which it closes), depth
// first, never leaving the folder through a link. False when an entry
// could not be removed.
bool EmptyFolder(int fd) {
    fchmod(fd, S_IRWXU);  // a folder the setup made read-only is emptied too
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        close(fd);
        return false;
    }
    bool emptied = true;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat info;
        if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int child = openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            emptied = child >= 0 && EmptyFolder(child) && emptied;
            emptied = unlinkat(dirfd(listing), name, AT_REMOVEDIR) == 0 && emptied;
        } else {
            emptied = unlinkat(dirfd(listing), name, 0) == 0 && emptied;
        }
    }
    closedir(listing);
    return emptied;
}

}  // namespace

bool PosixHost::MakePrivateFolder(char* folder, int size) {
    std::string path = TemporaryBase() + "/sfx-install-XXXXXX";
    struct stat info;
    const bool ok = mkdtemp(path.data()) != nullptr && lstat(path.c_str(), &info) == 0;
    if (ok) {
        made = {path, info.st_dev, info.st_ino};
    }
    if (CopyBounded(DosPathFromHost(ok ? path : TemporaryBase()), folder, size) == 0 && ok) {
        rmdir(path.c_str());  // a name too long for the program is no folder for it
        made = {};
        return false;
    }
    return ok;
}

bool PosixHost::RemovePrivateFolder() {
    if (made.path.empty()) {
        return true;
    }
    AwaitHostWriters();
    const PrivateFolder folder = made;
    made = {};
    const int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_dev != folder.device || info.st_ino != folder.inode) {
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    const bool emptied = EmptyFolder(fd);
    return rmdir(folder.path.c_str()) == 0 && emptied;
}
