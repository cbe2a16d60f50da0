#include "hosts/posix/new_files.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <linux/magic.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/written_files.h"

namespace {

int AccessFlags(uint8_t access) {
    return access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
}

// Whether no name of path is empty (but the root's, before a leading "/")
// or ".". The separators are found with memchr: this runs three times an
// entry.
bool SpelledByNames(std::string_view path) {
    const char* const begin = path.data();
    const char* const end = begin + path.size();
    for (const char* start = begin;;) {
        const auto left = static_cast<size_t>(end - start);
        const auto* slash = static_cast<const char*>(std::memchr(start, '/', left));
        const char* const stop = slash != nullptr ? slash : end;
        const auto length = static_cast<size_t>(stop - start);
        if ((length == 0 && stop != begin) || (length == 1 && *start == '.')) {
            return false;
        }
        if (slash == nullptr) {
            return true;
        }
        start = slash + 1;
    }
}

// hostPath by its names: "." and empty names left out, as the kernel
// leaves them out ("a//./b" is "a/b"); a leading "/" stays. ".." stays a
// name: below the unzip folder no way takes it, and the unzip folder's
// own spelling is the same in every path of an unzip. A path spelled so
// already (nearly every one) is its own answer; any other is spelled
// again in room.
std::string_view ByNames(std::string_view hostPath, std::string& room) {
    if (SpelledByNames(hostPath)) {
        return hostPath;
    }
    room.clear();
    if (!hostPath.empty() && hostPath[0] == '/') {
        room += '/';
    }
    size_t start = 0;
    for (size_t at = 0; at <= hostPath.size(); ++at) {
        if (at < hostPath.size() && hostPath[at] != '/') {
            continue;
        }
        const std::string_view name = hostPath.substr(start, at - start);
        start = at + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        if (!room.empty() && room.back() != '/') {
            room += '/';
        }
        room += name;
    }
    return room;
}

// Whether the file system of the folder open on fd (O_PATH) tells names
// apart byte for byte: tmpfs and ext2 to ext4 unless the folder folds
// case (FS_CASEFOLD_FL, which a folder made in one inherits), btrfs
// always. Any other file system may fold case or normalise names (vfat,
// exfat, a network share, XFS made case-insensitive, ZFS...).
bool ComparesNamesExactly(int fd) {
#ifdef __linux__
    struct statfs volume;
    if (fstatfs(fd, &volume) != 0) {
        return false;
    }
    const auto type = static_cast<unsigned long>(volume.f_type);
    if (type == BTRFS_SUPER_MAGIC) {
        return true;
    }
    if (type != TMPFS_MAGIC && type != EXT4_SUPER_MAGIC) {
        return false;
    }
    const int readable = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) {
        return false;
    }
    int flags = 0;
    const bool known = ioctl(readable, FS_IOC_GETFLAGS, &flags) == 0;
    const int error = errno;
    close(readable);
    if (known) {
        return (flags & FS_CASEFOLD_FL) == 0;
    }
    // A tmpfs without folder flags has no case folding either.
    return type == TMPFS_MAGIC && (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL);
#else
    (void)fd;
    return false;
#endif
}

}  // namespace

void NewFiles::Anchor(const std::string& hostFolder) {
    folders_.Anchor(hostFolder);
    madeFolders_.clear();
    madeElsewhere_ = false;
    look_ = Look{};
}

NewFiles::MadeFolder* NewFiles::MadeFolderOf(std::string_view names, std::string_view& name) {
    const size_t slash = names.find_last_of('/');
    if (slash == std::string::npos) {
        return nullptr;
    }
    name = names.substr(slash + 1);
    const auto made = madeFolders_.find(names.substr(0, slash));
    return made != madeFolders_.end() ? &made->second : nullptr;
}

bool NewFiles::SurelyNotMadeHere(const std::string& hostPath) {
    if (madeElsewhere_ || !folders_.Below(hostPath)) {
        return false;
    }
    std::string room;
    std::string_view name;
    MadeFolder* const made = MadeFolderOf(ByNames(hostPath, room), name);
    if (made == nullptr) {
        return false;
    }
    if (made->files.Empty()) {
        return true;
    }
    if (made->files.MayHold(name)) {
        return false;
    }
    if (made->names == NameMatch::NotKnown) {
        std::string last;
        bool kept;
        const FolderWay::Folder folder = folders_.FolderOf(hostPath, last, kept);
        if (!folder) {
            return false;  // not known yet: asked again next time
        }
        made->names = ComparesNamesExactly(folder->Fd()) ? NameMatch::Exact : NameMatch::Other;
    }
    return made->names == NameMatch::Exact;
}

void NewFiles::NoteFileMade(const std::string& host) {
    if (!folders_.Below(host)) {
        madeElsewhere_ = true;
        return;
    }
    std::string room;
    std::string_view name;
    if (MadeFolder* const made = MadeFolderOf(ByNames(host, room), name)) {
        made->files.Mark(name);
    }
}

bool NewFiles::TargetStatus(const std::string& hostPath, struct stat& info) {
    look_ = Look{};
    std::string room;
    std::string_view last;
    if (MadeFolderOf(ByNames(hostPath, room), last) != nullptr) {
        errno = ENOENT;
        return false;
    }
    std::string name;
    bool kept;
    const FolderWay::Folder folder = hostPath.empty() ? nullptr : folders_.FolderOf(hostPath, name, kept);
    if (!folder) {
        return false;
    }
    if (fstatat(folder->Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            look_ = Look{hostPath, {}, true};
        }
        return false;
    }
    // What is there may be a file still in flight: its size, times and mode
    // are those it has once the writers are done.
    if (writers_ != nullptr && writers_->InFlight()) {
        writers_->AwaitAll();
        if (fstatat(folder->Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
    }
    look_ = Look{hostPath, info};
    return true;
}

bool NewFiles::WroteInThisUnzip(const std::string& hostPath) {
    if (!AnyFileWritten() || hostPath.empty() || SurelyNotMadeHere(hostPath)) {
        return false;
    }
    if (look_.hostPath == hostPath) {
        // The in-use check looked at this target a moment ago, and the walk
        // has made nothing but folders on its way since.
        return !look_.missing && WrittenHere({static_cast<uint64_t>(look_.info.st_dev),
                                              static_cast<uint64_t>(look_.info.st_ino)});
    }
    std::string name;
    bool kept;
    const FolderWay::Folder folder = folders_.FolderOf(hostPath, name, kept);
    struct stat info;
    return folder && fstatat(folder->Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           WrittenHere({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
}

// Calls attempt(folder, name) in the folder that holds host's last
// name, reached as folder_way.h says, and returns what it returns (0 or
// an errno). A kept folder that has gone since answers ENOENT: then the
// way is opened afresh and attempt made once more. A full descriptor
// table while files are in flight (writer_pool.h), whose descriptors the
// writers give back as they complete them, is waited out once.
template <class Attempt>
int NewFiles::InFolderOf(const std::string& host, Attempt attempt) {
    for (bool afresh = false, awaited = false;;) {
        std::string name;
        bool kept;
        const FolderWay::Folder folder = folders_.FolderOf(host, name, kept);
        const int error = !folder ? errno : attempt(folder, name);
        if ((error == EMFILE || error == ENFILE) && !awaited && writers_ != nullptr && writers_->InFlight()) {
            writers_->AwaitAll();  // the files in flight give their descriptors back
            awaited = true;
            continue;
        }
        if (error != ENOENT || !kept || afresh) {
            return error;
        }
        folders_.Forget();
        afresh = true;
    }
}

// A name for a new file beside its target: hidden, never taken (the
// create-new open of it is tried again under another when it is).
std::string NewFiles::TemporaryName() {
    if (nameSeed_ == 0) {
        nameSeed_ = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(time(nullptr)) ^
                    reinterpret_cast<uintptr_t>(this);
    }
    nameSeed_ = nameSeed_ * 6364136223846793005ull + 1442695040888963407ull;
    char name[32];
    std::snprintf(name, sizeof name, ".sfx-%012llx.tmp",
                  static_cast<unsigned long long>(nameSeed_ >> 16) & 0xFFFFFFFFFFFFull);
    return name;
}

// The new file that replaces the entry name of folder: created beside
// it under a temporary name, exclusively, with the handle's access and
// mode. 0 or an errno.
int NewFiles::OpenReplacement(const FolderWay::Folder& folder, const std::string& name, uint8_t access,
                              mode_t mode, Opened& opened) {
    static constexpr int Tries = 16;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < Tries && fd < 0; ++attempt) {
        temporary = TemporaryName();
        fd = openat(folder->Fd(), temporary.c_str(),
                    AccessFlags(access) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    opened = Opened{fd, 3, true, Replacement{folder, temporary, name}};
    return 0;
}

// An open for writing (or one that may create) of name in folder; see
// Open. 0 or an errno.
int NewFiles::OpenInFolder(const FolderWay::Folder& held, const std::string& name, uint8_t access,
                           bool create, uint16_t ifExists, mode_t mode, const struct stat* seen,
                           Opened& opened) {
    const int folder = held->Fd();
    const int flags = AccessFlags(access) | O_NOFOLLOW | O_CLOEXEC;
    struct stat info;
    if (seen) {
        info = *seen;
    } else if (create) {
        // Most opens that may create make a new file: try that first,
        // and look at the existing entry only when there is one.
        const int fd = openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            opened = Opened{fd, 2, true, {}};
            return 0;
        }
        if (errno != EEXIST || ifExists == 0) {
            return errno;
        }
    }
    // An existing file is looked at or opened: none may be in flight.
    if (!seen && writers_ != nullptr) {
        writers_->AwaitAll();
    }
    if (!seen && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) ||
        (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)) {
        return EACCES;
    }
    if (ifExists == 2) {
        return OpenReplacement(held, name, access, mode, opened);
    }
    if (S_ISLNK(info.st_mode)) {
        return EACCES;
    }
    // An existing file opened to be changed in place: such an open does
    // not wait (O_NONBLOCK), so a pipe put there after the look is
    // refused rather than waited on.
    const int fd = openat(folder, name.c_str(), flags | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
        close(fd);
        return EACCES;
    }
    opened = Opened{fd, 1, false, {}};
    return 0;
}

int NewFiles::Open(const std::string& host, uint8_t access, bool create, uint16_t ifExists, mode_t mode,
                   Opened& opened) {
    const Look look = std::move(look_);
    look_ = Look{};
    const struct stat* seen =
        create && ifExists == 2 && !look.missing && look.hostPath == host ? &look.info : nullptr;
    const int error = InFolderOf(host, [&](const FolderWay::Folder& folder, const std::string& name) {
        return OpenInFolder(folder, name, access, create, ifExists, mode, seen, opened);
    });
    if (error == 0 && opened.emptied) {
        NoteFileMade(host);
    }
    return error;
}

int NewFiles::MakeFolder(const std::string& host) {
    int error = 0;
    if (folders_.Below(host)) {
        error = InFolderOf(host, [](const FolderWay::Folder& folder, const std::string& name) {
            return mkdirat(folder->Fd(), name.c_str(), 0777) == 0 ? 0 : errno;
        });
    } else if (mkdir(host.c_str(), 0777) != 0) {
        error = errno;
    }
    if (error == 0) {
        std::string room;
        madeFolders_.emplace(ByNames(host, room), MadeFolder{});
    }
    return error;
}

int FinishFile(OpenFile& file) {
    const Replacement& replacement = file.replacement;
    if (!file.abandoned && !replacement.folder && file.behind.CompletesBehind(file.fd)) {
        file.behind.Finish(file.hasTimes ? file.times : nullptr, file.hasMode ? &file.mode : nullptr);
        return 0;
    }
    const bool discard = file.abandoned && replacement.folder;
    int error = discard || file.behind.Settle(file.fd) ? 0 : errno;
    if (error == 0 && !discard && file.hasTimes) {
        futimens(file.fd, file.times);  // as 5701h: a date that cannot be set is passed over
    }
    if (error == 0 && !discard && file.hasMode && fchmod(file.fd, file.mode) != 0) {
        error = errno;
    }
    if (replacement.folder) {
        const int folder = replacement.folder->Fd();
        if (error == 0 && !discard &&
            renameat(folder, replacement.temporary.c_str(), folder, replacement.target.c_str()) != 0) {
            error = errno;
        }
        if (error != 0 || discard) {
            unlinkat(folder, replacement.temporary.c_str(), 0);
        }
    }
    if (close(file.fd) != 0 && errno != EINTR && error == 0) {
        error = errno;
    }
    return error;
}
