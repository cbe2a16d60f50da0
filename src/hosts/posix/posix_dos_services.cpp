// The DOS services on a POSIX host, as platform/dos_services.h says they
// answer. What is the POSIX host's own:
//
// Paths are mapped to host paths by host_paths.h (the drive names the root;
// names the DOS set cannot carry have aliases). There are no 8.3 names: the
// three forms of 7160h are the same.
// Long names are withdrawn by SFX_LONG_NAMES=0, read once (host_settings.h);
// the time zone is read once, at start-up (local_time.h).
// Searches see plain files and folders only; no host entry is hidden or
// system. A file without write permission has the read-only attribute,
// every other plain file the archive attribute. A symbolic link to a folder
// is that folder; any other link, a dangling one included, is a plain file
// by its own name.
// New files: a missing target is created exclusively (O_EXCL, O_NOFOLLOW);
// an existing one (a file, a link, a hard link, another user's file) stays
// while a new file, made the same way under a hidden temporary name beside
// it, is written, and takes its name by a rename at the close. A close that
// cannot rename it (a folder with the sticky bit, another user's file)
// fails, and the temporary goes.
// Folders: below the unzip folder, every folder on the way to a file or a
// folder made is opened relative to its parent without following links
// (folder_way.h).
// Read-only files are refused for writing even where the host would let the
// caller (root) write.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "formats/zip_records.h"
#include "platform/dos_protocol.h"
#include "platform/written_files.h"
#include "hosts/posix/folder_way.h"
#include "hosts/posix/host_paths.h"
#include "hosts/posix/host_settings.h"
#include "hosts/posix/local_time.h"
#include "hosts/posix/posix_host.h"
#include "hosts/posix/write_behind.h"
#include "posix/retry_interrupted.h"

namespace {

// ENOENT means "file not found" when the folder that should hold the name
// exists, and "path not found" when it does not.
uint16_t MissingNameCode(const std::string& hostPath) {
    const size_t slash = hostPath.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat info;
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ErrorFileNotFound
                                                                        : ErrorPathNotFound;
}

uint16_t DosErrorFromErrno(int error, const std::string& hostPath) {
    switch (error) {
    case ENOENT: return hostPath.empty() ? ErrorPathNotFound : MissingNameCode(hostPath);
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return ErrorPathNotFound;
    case EMFILE: case ENFILE: return ErrorTooManyOpenFiles;
    case EACCES: case EPERM: case EEXIST: case EISDIR: case EROFS: case ETXTBSY:
    case EBUSY: case ENOTEMPTY: return ErrorAccessDenied;
    case EBADF: return ErrorInvalidHandle;
    case ENOMEM: return ErrorNotEnoughMemory;
    case EXDEV: return ErrorNotSameDevice;
    case ENOSPC: case EFBIG: case EDQUOT: return ErrorDiskFull;
    case EINVAL: return ErrorSeek;
    default: return ErrorGeneralFailure;
    }
}

// The DOS packed date and time of a host time, in local time.
void DosDateTime(time_t when, uint16_t& date, uint16_t& time) {
    struct tm local;
    localtime_r(&when, &local);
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
            fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0) {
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

class PosixDosServices : public DosProtocol {
public:
    PosixDosServices() { FixTimeZone(); }

    // At the process's end, what handles still hold goes to their files;
    // a replacement that was never closed goes, and its target stays.
    ~PosixDosServices() override {
        for (OpenFile& file : files_) {
            if (file.fd >= 0) {
                file.abandoned = file.abandoned || file.replacement.folder;
                FinishFile(file);
            }
        }
    }

    // An unzip begins with hostFolder as its unzip folder.
    void AnchorFolders(const std::string& hostFolder) {
        folders_.Anchor(hostFolder);
        madeFolders_.clear();
        look_ = Look{};
    }

    // The unzip gives up the file of handle: its close keeps what was there.
    void Abandon(uint16_t handle) {
        if (OpenFile* file = Lookup(handle)) {
            file->abandoned = true;
        }
    }

    // The next file a writing open creates or empties is to hold size
    // bytes (0: not known).
    void Expect(uint32_t size) {
        expected_ = size;
    }

    // What lstat(2) says of hostPath, its folders reached as a write
    // reaches them: false with errno set. In a folder that this unzip made
    // there is nothing to look at but what the unzip wrote there (new
    // files, nobody's module): nothing is looked at. What is seen is kept
    // for the target's creation, which comes next (Look).
    bool TargetStatus(const std::string& hostPath, struct stat& info) {
        look_ = Look{};
        const size_t slash = hostPath.find_last_of('/');
        if (slash != std::string::npos && madeFolders_.count(hostPath.substr(0, slash)) != 0) {
            errno = ENOENT;
            return false;
        }
        std::string name;
        bool kept;
        const FolderWay::Folder folder = hostPath.empty() ? nullptr : folders_.FolderOf(hostPath, name, kept);
        if (!folder || fstatat(folder->Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        look_ = Look{hostPath, info};
        return true;
    }

    // Whether hostPath, reached as a write reaches it, is a file that this
    // unzip wrote (written_files.h: by its identity, so that any name the
    // file system takes for that file is found). Nothing is looked at
    // before the first file is written.
    bool WroteInThisUnzip(const std::string& hostPath) {
        if (!AnyFileWritten() || hostPath.empty()) {
            return false;
        }
        std::string name;
        bool kept;
        const FolderWay::Folder folder = folders_.FolderOf(hostPath, name, kept);
        struct stat info;
        return folder && fstatat(folder->Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               WrittenHere({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
    }

private:
    // The in-use check's look at a target that is there, which its
    // creation takes instead of a create-new open that would fail and a
    // look of its own. It is a hint only: should the entry have changed
    // since, the new file that replaces it meets that at its close.
    struct Look {
        std::string hostPath;
        struct stat info {};
    };

    // A file written beside its target, to take the target's name at its
    // close: the folder of both, held, and the two names.
    struct Replacement {
        FolderWay::Folder folder;
        std::string temporary;
        std::string target;
    };

    // A handle opened for reading only keeps a read-ahead buffer, as a disk
    // cache would: the program reads its own file in pieces of 2 KiB and
    // skips fields with relative seeks, and the buffer turns most of those
    // calls into copies. Such a handle keeps its position itself and reads
    // with pread, so every result is the one the plain calls would give.
    // Handles that write hold their pieces back only where the file has
    // the space for them already (write_behind.h): a full disk must show on
    // the very write that meets it.
    struct OpenFile {
        int fd = -1;
        uint8_t access = 0;  // 0 read, 1 write, 2 read and write
        off_t position = 0;  // read-only handles: the file position
        std::unique_ptr<uint8_t[]> ahead;
        off_t aheadStart = 0;   // file offset of ahead[0]
        size_t aheadLength = 0; // valid bytes in ahead
        WriteBehind behind;     // handles that write
        Replacement replacement;
        bool abandoned = false;  // the unzip gave the file up
        bool hasMode = false;    // an entry's mode, given by 5780h, set at the close
        mode_t mode = 0;
        bool made = false;       // a new file, made by this open to be written
    };
    static constexpr size_t ReadAheadSize = 64 * 1024;

    // Before a search looks at files: the files of open handles as they
    // would stand without the write-behind.
    void SettleAll() {
        for (OpenFile& file : files_) {
            if (file.fd >= 0 && file.behind.Unsettled()) {
                file.behind.Settle(file.fd);
            }
        }
    }

    bool LongNamesPresent() override { return !LongNamesWithdrawn(); }

    // -------------------------------------------------------------- handles

    OpenFile* Lookup(uint16_t handle) {
        if (!FileHandleInRange(handle) || files_[handle].fd < 0) {
            return nullptr;
        }
        return &files_[handle];
    }

    // Gives the open host descriptor fd the DOS handle: the handle in AX.
    void Adopt(DosRegisters& r, uint16_t handle, int fd, uint8_t access, bool emptied) {
        files_[handle] = OpenFile{};
        files_[handle].fd = fd;
        files_[handle].access = access;
        // A file this open made or emptied may be written behind, into the
        // space of the size it is expected to hold. The expectation is for
        // this open only: an open that fails leaves it to the next attempt.
        files_[handle].behind = WriteBehind(access != 0 && emptied, expected_);
        files_[handle].made = access != 0 && emptied;
        expected_ = 0;
        Succeed(r, handle);
    }

    // Ends the file of a handle and closes its descriptor: 0 or the errno
    // of what failed. What the write-behind holds goes to the file, and a
    // replacement takes its target's name; an abandoned replacement goes
    // (its bytes are not settled), and so does one that cannot be put in
    // place, so that the target stays as it was.
    int FinishFile(OpenFile& file) {
        const Replacement& replacement = file.replacement;
        const bool discard = file.abandoned && replacement.folder;
        int error = discard || file.behind.Settle(file.fd) ? 0 : errno;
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

    static int AccessFlags(uint8_t access) {
        return access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    }

    // Calls attempt(folder, name) in the folder that holds host's last
    // name, reached as folder_way.h says, and returns what it returns (0 or
    // an errno). A kept folder that has gone since answers ENOENT: then the
    // way is opened afresh and attempt made once more.
    template <class Attempt>
    int InFolderOf(const std::string& host, Attempt attempt) {
        for (bool afresh = false;; afresh = true) {
            std::string name;
            bool kept;
            const FolderWay::Folder folder = folders_.FolderOf(host, name, kept);
            const int error = !folder ? errno : attempt(folder, name);
            if (error != ENOENT || !kept || afresh) {
                return error;
            }
            folders_.Forget();
        }
    }

    // A name for a new file beside its target: hidden, never taken (the
    // create-new open of it is tried again under another when it is).
    std::string TemporaryName() {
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
    // mode. 0 (the handle in AX, CX 3) or an errno.
    int OpenReplacement(DosRegisters& r, uint16_t handle, const FolderWay::Folder& folder,
                        const std::string& name, uint8_t access, mode_t mode) {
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
        Adopt(r, handle, fd, access, true);
        files_[handle].replacement = Replacement{folder, temporary, name};
        r.cx = 3;
        return 0;
    }

    // An open for writing (or one that may create) of name in folder; see
    // OpenFileByName. 0 with the answer in r, or an errno.
    int OpenInFolder(DosRegisters& r, uint16_t handle, const FolderWay::Folder& held, const std::string& name,
                     uint8_t access, bool create, uint16_t ifExists, mode_t mode, const struct stat* seen) {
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
                Adopt(r, handle, fd, access, true);
                r.cx = 2;
                return 0;
            }
            if (errno != EEXIST || ifExists == 0) {
                return errno;
            }
        }
        if (!seen && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno;
        }
        if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) ||
            (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)) {
            return EACCES;
        }
        if (ifExists == 2) {
            return OpenReplacement(r, handle, held, name, access, mode);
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
        Adopt(r, handle, fd, access, false);
        r.cx = 1;
        return 0;
    }

    // The open that every open service comes to: access 0 read, 1 write,
    // 2 both; create a missing file or not; ifExists 0 fail, 1 open, 2 open
    // and empty an existing file; mode for a new file. AX the handle, CX the
    // action taken (1 opened, 2 created, 3 replaced).
    //
    // An open that only reads takes the path as it is. Any other reaches
    // its folder as folder_way.h says and never follows a link at the last
    // component (O_NOFOLLOW): a missing file is created exclusively; an
    // existing one that is to be emptied is replaced by a new file
    // (OpenReplacement); one opened to be changed is opened in place, a
    // link there refused. A folder, a pipe, or a file with the read-only
    // attribute is not opened for writing, whoever runs the program (root
    // included), as DOS refuses it.
    void OpenFileByName(DosRegisters& r, const std::string& host, uint8_t access, bool create,
                        uint16_t ifExists, mode_t mode) {
        const uint16_t handle = FreeFileHandle(r, host.empty(), [&](uint16_t h) { return files_[h].fd >= 0; });
        if (handle == 0) {
            return;
        }
        if (access == 0 && !create && ifExists != 2) {
            const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info;
            if (fd < 0 || (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))) {
                const int error = fd < 0 ? errno : EISDIR;
                if (fd >= 0) {
                    close(fd);
                }
                Fail(r, DosErrorFromErrno(error, host));
                return;
            }
            Adopt(r, handle, fd, access, false);
            r.cx = 1;
            return;
        }
        const Look look = std::move(look_);
        look_ = Look{};
        const struct stat* seen = create && ifExists == 2 && look.hostPath == host ? &look.info : nullptr;
        const int error = InFolderOf(host, [&](const FolderWay::Folder& folder, const std::string& name) {
            return OpenInFolder(r, handle, folder, name, access, create, ifExists, mode, seen);
        });
        if (error != 0) {
            Fail(r, DosErrorFromErrno(error, host));
        }
    }

    // A new file's mode: the read-only attribute (CX of 3Ch and 716Ch)
    // makes it 0444.
    static mode_t NewFileMode(uint16_t attribute) {
        return (attribute & AttributeReadOnly) ? 0444 : 0666;
    }

    // 716Ch. The sharing bits mean nothing here.
    void ExtendedOpen(DosRegisters& r) override {
        const uint8_t access = r.bx & 7;
        const uint16_t ifExists = r.dx & 0x0F;
        const bool create = (r.dx & 0x10) != 0;
        if (access > 2 || ifExists > 2 || (ifExists == 0 && !create)) {
            Fail(r, access > 2 ? ErrorInvalidAccess : ErrorInvalidFunction);
            return;
        }
        const std::string host = HostPathFromDos(static_cast<const char*>(r.dsSi));
        OpenFileByName(r, host, access, create, ifExists, NewFileMode(r.cx));
    }

    void Create(DosRegisters& r) override {
        const std::string host = HostPathFromDos(static_cast<const char*>(r.dsDx));
        const uint16_t attribute = r.cx;
        OpenFileByName(r, host, 2, true, 2, NewFileMode(attribute));
        r.cx = attribute;
    }

    void Open(DosRegisters& r) override {
        const uint8_t access = r.ax & 7;
        if (access > 2) {
            Fail(r, ErrorInvalidAccess);
            return;
        }
        const std::string host = HostPathFromDos(static_cast<const char*>(r.dsDx));
        const uint16_t cx = r.cx;
        OpenFileByName(r, host, access, false, 1, 0);
        r.cx = cx;
    }

    // 3Eh. The file is ended as FinishFile says. A new file
    // that is put in place whole is remembered as written here, by its
    // identity (written_files.h), which its rename over the target keeps.
    void Close(DosRegisters& r) override {
        OpenFile* file = Lookup(r.bx);
        if (!file) {
            Fail(r, ErrorInvalidHandle);
            return;
        }
        struct stat made;
        const bool identified = file->made && !file->abandoned && fstat(file->fd, &made) == 0;
        const int error = FinishFile(*file);
        *file = OpenFile{};
        if (error != 0) {
            Fail(r, DosErrorFromErrno(error, ""));
            return;
        }
        if (identified) {
            RememberWrittenFile({static_cast<uint64_t>(made.st_dev), static_cast<uint64_t>(made.st_ino)});
        }
        Succeed(r, 0);
    }

    // 3Fh: a read-only handle reads ahead (ReadAhead); any other settles
    // its write-behind first.
    void Read(DosRegisters& r) override {
        OpenFile* file = Lookup(r.bx);
        if (!file || file->access == 1) {
            Fail(r, file ? ErrorAccessDenied : ErrorInvalidHandle);
            return;
        }
        auto* buffer = static_cast<uint8_t*>(r.dsDx);
        if (file->access == 0) {
            ReadAhead(r, *file, buffer);
            return;
        }
        if (!file->behind.Settle(file->fd)) {
            Fail(r, DosErrorFromErrno(errno, ""));
            return;
        }
        size_t done = 0;
        while (done < r.cx) {
            const ssize_t got =
                RetryInterrupted([&] { return read(file->fd, buffer + done, r.cx - done); });
            if (got < 0) {
                Fail(r, DosErrorFromErrno(errno, ""));
                return;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        file->behind.Moved(file->behind.Position() + static_cast<off_t>(done));
        Succeed(r, static_cast<uint16_t>(done));
    }

    // Reads count bytes at offset, fewer only at the end of the file; -1 on
    // failure with errno set.
    static ssize_t PreadFully(int fd, uint8_t* buffer, size_t count, off_t offset) {
        size_t done = 0;
        while (done < count) {
            const ssize_t got = RetryInterrupted([&] {
                return pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
            });
            if (got < 0) {
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        return static_cast<ssize_t>(done);
    }

    // The read of a read-only handle: from the buffer where it holds the
    // bytes, refilled at the position when it does not.
    void ReadAhead(DosRegisters& r, OpenFile& file, uint8_t* buffer) {
        size_t done = 0;
        while (done < r.cx) {
            const off_t at = file.position;
            if (at >= file.aheadStart && at < file.aheadStart + static_cast<off_t>(file.aheadLength)) {
                const size_t offset = static_cast<size_t>(at - file.aheadStart);
                const size_t piece = std::min<size_t>(r.cx - done, file.aheadLength - offset);
                std::memcpy(buffer + done, file.ahead.get() + offset, piece);
                done += piece;
                file.position += static_cast<off_t>(piece);
                continue;
            }
            if (!file.ahead) {
                file.ahead = std::make_unique<uint8_t[]>(ReadAheadSize);
            }
            const ssize_t got = PreadFully(file.fd, file.ahead.get(), ReadAheadSize, at);
            if (got < 0) {
                file.aheadLength = 0;
                Fail(r, DosErrorFromErrno(errno, ""));
                return;
            }
            file.aheadStart = at;
            file.aheadLength = static_cast<size_t>(got);
            if (got == 0) {
                break;  // the end of the file
            }
        }
        Succeed(r, static_cast<uint16_t>(done));
    }

    // 40h: through the write-behind (write_behind.h).
    void Write(DosRegisters& r) override {
        OpenFile* file = Lookup(r.bx);
        if (!file || file->access == 0) {
            Fail(r, file ? ErrorAccessDenied : ErrorInvalidHandle);
            return;
        }
        if (r.cx == 0) {
            const off_t position = file->behind.Settle(file->fd) ? lseek(file->fd, 0, SEEK_CUR) : -1;
            if (position < 0 || ftruncate(file->fd, position) != 0) {
                Fail(r, DosErrorFromErrno(errno, ""));
                return;
            }
            file->behind.Cut(position);
            Succeed(r, 0);
            return;
        }
        const ssize_t put = file->behind.Write(file->fd, static_cast<const uint8_t*>(r.dsDx), r.cx);
        if (put < 0) {
            Fail(r, DosErrorFromErrno(errno, ""));
            return;
        }
        Succeed(r, static_cast<uint16_t>(put));
    }

    // 42h: a read-only handle keeps its own position; any other settles
    // its write-behind and seeks the descriptor.
    void Seek(DosRegisters& r) override {
        OpenFile* file = Lookup(r.bx);
        const auto origin = static_cast<uint8_t>(r.ax & 0xFF);
        if (!file || origin > 2) {
            Fail(r, file ? ErrorInvalidFunction : ErrorInvalidHandle);
            return;
        }
        const auto bits = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
        const off_t offset = origin == 0 ? static_cast<off_t>(bits) : static_cast<off_t>(static_cast<int32_t>(bits));
        static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        off_t position = -1;
        if (file->access == 0) {
            position = SeekReadOnly(*file, offset, origin);
        } else if (file->behind.Settle(file->fd)) {
            position = lseek(file->fd, offset, whence[origin]);
        }
        if (position < 0) {
            Fail(r, DosErrorFromErrno(errno, ""));
            return;
        }
        if (position > static_cast<off_t>(0xFFFFFFFFu)) {
            Fail(r, ErrorSeek);
            return;
        }
        file->behind.Moved(position);
        r.dx = static_cast<uint16_t>(static_cast<uint32_t>(position) >> 16);
        Succeed(r, static_cast<uint16_t>(position));
    }

    // The seek of a read-only handle, which keeps its own position: the new
    // position, or -1 with errno set as lseek would.
    static off_t SeekReadOnly(OpenFile& file, off_t offset, uint8_t origin) {
        off_t base = 0;
        if (origin == 1) {
            base = file.position;
        } else if (origin == 2) {
            struct stat info;
            if (fstat(file.fd, &info) != 0) {
                return -1;
            }
            base = info.st_size;
        }
        if (base + offset < 0) {
            errno = EINVAL;
            return -1;
        }
        file.position = base + offset;
        return file.position;
    }

    // 5701h: the file's access and modification times both become that
    // moment.
    void SetDateTime(DosRegisters& r) override {
        OpenFile* file = Lookup(r.bx);
        if ((r.ax & 0xFF) != 0x01 || !file) {
            Fail(r, file ? ErrorInvalidFunction : ErrorInvalidHandle);
            return;
        }
        struct tm local {};
        local.tm_year = 80 + (r.dx >> 9);
        local.tm_mon = ((r.dx >> 5) & 0x0F) - 1;
        local.tm_mday = r.dx & 0x1F;
        local.tm_hour = r.cx >> 11;
        local.tm_min = (r.cx >> 5) & 0x3F;
        local.tm_sec = (r.cx & 0x1F) * 2;
        const time_t when = HostTimeOfLocal(local);
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        if (!file->behind.Settle(file->fd) || futimens(file->fd, times) != 0) {
            Fail(r, DosErrorFromErrno(errno, ""));
            return;
        }
        Succeed(r, 0);
    }

    // 5780h. An entry made on Unix gives the file its
    // permission bits, with the umask applied as tar and unzip apply it, at
    // the close; never setuid, setgid or sticky. A link's or a folder's
    // mode, and an entry from elsewhere, leave the default.
    void SetEntryAttributes(DosRegisters& r) override {
        OpenFile* file = Lookup(r.bx);
        if (!file || file->access == 0) {
            Fail(r, file ? ErrorAccessDenied : ErrorInvalidHandle);
            return;
        }
        const mode_t type = r.dx & S_IFMT;
        const mode_t permissions = r.dx & 0777;
        if ((r.cx & 0xFF) == MadeOnUnix && (type == 0 || type == S_IFREG) && permissions != 0) {
            file->hasMode = true;
            file->mode = permissions & ~ProcessUmask();
        }
        Succeed(r, 0);
    }

    // The umask, read once (reading it means setting it).
    static mode_t ProcessUmask() {
        static const mode_t mask = [] {
            const mode_t current = umask(0);
            umask(current);
            return current;
        }();
        return mask;
    }

    // ----------------------------------------------------------- folders

    // 39h and 7139h. Below the unzip folder the folder is made in its
    // parent, reached as a write reaches it.
    void MakeDirectory(DosRegisters& r) override {
        const std::string host = HostPathFromDos(static_cast<const char*>(r.dsDx));
        int error = 0;
        if (host.empty()) {
            Fail(r, ErrorPathNotFound);
            return;
        }
        if (folders_.Below(host)) {
            error = InFolderOf(host, [](const FolderWay::Folder& folder, const std::string& name) {
                return mkdirat(folder->Fd(), name.c_str(), 0777) == 0 ? 0 : errno;
            });
        } else if (mkdir(host.c_str(), 0777) != 0) {
            error = errno;
        }
        if (error != 0) {
            Fail(r, DosErrorFromErrno(error, host));
        } else {
            madeFolders_.insert(host);
            Succeed(r, 0);
        }
    }

    // 3Bh and 713Bh.
    void ChangeDirectory(DosRegisters& r) override {
        const std::string host = HostPathFromDos(static_cast<const char*>(r.dsDx));
        if (host.empty() || chdir(host.c_str()) != 0) {
            Fail(r, host.empty() || errno == ENOENT ? ErrorPathNotFound : DosErrorFromErrno(errno, host));
        } else {
            Succeed(r, 0);
        }
    }

    // ------------------------------------------------------------ searches

    // The searches see the files of open handles as they would stand
    // without the write-behind.
    uint16_t FindFirst(const char* dosPath, uint8_t allowed, bool, DosFoundEntry& found) override {
        SettleAll();
        const std::string host = HostPathFromDos(dosPath, WildcardsInName);
        FoundEntry entry;
        if (const uint16_t error = FindFirstEntry(host, allowed, entry)) {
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

    // 7160h: all three forms give the full DOS-form path.
    uint16_t FullPath(const char* dosPath, uint8_t form, std::string& answer) override {
        const std::string host = HostPathFromDos(dosPath);
        if (host.empty()) {
            return ErrorPathNotFound;
        }
        struct stat info;
        if (form != 0 && stat(host.c_str(), &info) != 0) {
            return DosErrorFromErrno(errno, host);
        }
        answer = DosPathFromHost(AbsoluteHostPath(host));
        return 0;
    }

    OpenFile files_[HandleSlots];
    FolderWay folders_;
    std::unordered_set<std::string> madeFolders_;  // by this unzip, host paths
    Look look_;
    uint64_t nameSeed_ = 0;  // the temporary names' sequence
    uint32_t expected_ = 0;  // the next created file's size, 0: not known
};

PosixDosServices& Services() {
    static PosixDosServices services;
    return services;
}

}  // namespace

DosServices& HostDosServices() {
    return Services();
}

void AnchorHostFolders(const std::string& hostFolder) {
    Services().AnchorFolders(hostFolder);
}

void AbandonHostFile(uint16_t handle) {
    Services().Abandon(handle);
}

void ExpectHostFile(uint32_t size) {
    Services().Expect(size);
}

bool TargetStatus(const std::string& hostPath, struct stat& info) {
    return Services().TargetStatus(hostPath, info);
}

bool WrittenByThisUnzip(const std::string& hostPath) {
    return Services().WroteInThisUnzip(hostPath);
}
