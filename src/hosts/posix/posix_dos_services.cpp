// The DOS services on a POSIX host.
//
// Each service takes the registers that DOS defines for it and answers as
// DOS would: AX (and DX, CX) with carry clear, or carry set and the DOS
// error code in AX. Paths are DOS-form and mapped by host_paths.h.
//
// Handles: DOS handles 0-4 belong to the standard devices and are never
// given out; files get the lowest free number from 5 to 99, each mapped to a
// host descriptor. A 96th open file is refused with error 4.
// Long names: present unless the environment holds SFX_LONG_NAMES=0 (read
// once, host_settings.h); then every 71xxh service answers AX = 7100h with
// carry set.
// Dates: the time zone is read once, at start-up (local_time.h).
// Find: only plain files and folders exist for the searches; no host entry
// is hidden or system. A file without write permission has the read-only
// attribute, every other plain file the archive attribute. A symbolic link
// to a folder is that folder; any other link, a dangling one included, is a
// plain file by its own name.
// Links and writes: a write never goes through a link at the last component
// of its path. An open that creates or empties a file replaces a link by
// that name with a new file (the link itself goes, never what it points
// at); folders on the way are followed, links or not: they are the user's.
// Read-only files: an open for writing of a file with the read-only
// attribute is refused with access denied, as DOS refuses it, even where the
// host would let the caller (root) write.
// Names: a path whose names hold "?", "*" or ":" (beyond a leading drive)
// names nothing (error 3), as DOS refuses such names; only a search's last
// name may hold the wildcards.
// Files made ahead: the in-use check of a target that is not there yet
// (GetModuleHandle, module_list.cpp) makes the file with the create-new
// open that the target's creation would make, and the next open that
// creates that path takes it. Every other call that could see the name
// first takes the file back, and then none is made ahead until the next
// unzip begins; nor before a creation of the unzip has come here (services
// in front that make no files, as a test run's, would leave one behind).
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/dos_protocol.h"
#include "hosts/posix/host_paths.h"
#include "hosts/posix/host_settings.h"
#include "hosts/posix/local_time.h"
#include "hosts/posix/posix_host.h"
#include "hosts/posix/write_behind.h"
#include "hosts/posix/retry_interrupted.h"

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

// The last name of a host path.
std::string_view LastName(std::string_view hostPath) {
    const size_t slash = hostPath.find_last_of('/');
    return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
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

    // At the process's end, what handles still hold goes to their files,
    // and a file made ahead that no open took goes from the disk.
    ~PosixDosServices() override {
        SettleAll();
        TakeBackAhead();
    }

    // Makes the file at hostPath as the create-new open of a target's
    // creation would (read and write, mode 0666 less the umask), kept for
    // the next open that creates that path. True when nothing is there by
    // that name: the file was made, or a folder on the way is missing or
    // is no folder (ENOENT, ENOTDIR: a create-new open meets an existing
    // entry, a link included, as EEXIST, so these come from the folders,
    // which a look at the path would meet too). False when it cannot tell:
    // something is there, the file cannot be made now, or making ahead is
    // withdrawn.
    bool MakeAhead(const std::string& hostPath) {
        TakeBackAhead();
        if (!creationsReachHere_ || aheadWithdrawn_ || hostPath.find('/') == std::string::npos) {
            return false;
        }
        const int fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, AheadMode);
        if (fd < 0) {
            return errno == ENOENT || errno == ENOTDIR;
        }
        ahead_.fd = fd;
        ahead_.hostPath = hostPath;
        return true;
    }

    // An unzip begins: files are made ahead again, once one of its
    // creations has come to these services (and not to services in front
    // of them that make no files, as those of a test run).
    void ResumeAhead() {
        TakeBackAhead();
        aheadWithdrawn_ = false;
        creationsReachHere_ = false;
    }

    // The file made ahead goes from the disk (if its name still holds it)
    // and none is made ahead until the next unzip.
    void TakeBackAhead() {
        if (ahead_.fd < 0) {
            return;
        }
        struct stat made, there;
        if (fstat(ahead_.fd, &made) == 0 && lstat(ahead_.hostPath.c_str(), &there) == 0 &&
            made.st_dev == there.st_dev && made.st_ino == there.st_ino) {
            unlink(ahead_.hostPath.c_str());
        }
        close(ahead_.fd);
        ahead_ = FileAhead{};
        aheadWithdrawn_ = true;
    }

private:
    // A file made ahead of its open, and its host path.
    struct FileAhead {
        int fd = -1;
        std::string hostPath;
    };
    static constexpr mode_t AheadMode = 0666;

    // Before a call that looks at hostPath: the file made ahead is taken
    // back when the call could see it, by its name or in a listing of its
    // folder (a search with wildcards).
    void TakeBackAheadSeenBy(const std::string& hostPath) {
        if (ahead_.fd >= 0 && (hostPath.find_first_of("*?") != std::string::npos ||
                               strcasecmp(std::string(LastName(hostPath)).c_str(),
                                          std::string(LastName(ahead_.hostPath)).c_str()) == 0)) {
            TakeBackAhead();
        }
    }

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

    // Opens hostPath with the host flags and gives it a DOS handle: the
    // handle in AX, or the DOS error (and the host's errno in *error). A
    // folder cannot be opened: for writing the host refuses it itself.
    bool OpenHandle(DosRegisters& r, const std::string& hostPath, int flags, mode_t mode, uint8_t access,
                    int* error = nullptr) {
        const uint16_t handle = FreeFileHandle(r, hostPath.empty(), [&](uint16_t h) { return files_[h].fd >= 0; });
        if (handle == 0) {
            return false;
        }
        const int fd = open(hostPath.c_str(), flags | O_CLOEXEC, mode);
        if (fd < 0) {
            if (error) {
                *error = errno;
            }
            Fail(r, DosErrorFromErrno(errno, hostPath));
            return false;
        }
        // A file made here is a plain file; an existing one opened for
        // writing must not be a pipe, which would take the data and answer
        // as a file does.
        struct stat info;
        const bool madeHere = (flags & O_EXCL) != 0;
        if (!madeHere && fstat(fd, &info) == 0 && (access == 0 ? S_ISDIR(info.st_mode) : S_ISFIFO(info.st_mode))) {
            close(fd);
            Fail(r, ErrorAccessDenied);
            return false;
        }
        const bool emptied = (flags & O_TRUNC) != 0 || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
        Adopt(r, handle, fd, access, emptied);
        return true;
    }

    // Gives the open host descriptor fd the DOS handle: the handle in AX.
    void Adopt(DosRegisters& r, uint16_t handle, int fd, uint8_t access, bool emptied) {
        files_[handle] = OpenFile{};
        files_[handle].fd = fd;
        files_[handle].access = access;
        // A file this open made or emptied may be written behind.
        files_[handle].behind = WriteBehind(access != 0 && emptied);
        Succeed(r, handle);
    }

    // An open that creates host with mode for a new file: when the file
    // made ahead is that one, the open takes it, as made by its own
    // create-new open (CX 2), and true is returned with the answer in r
    // (which is "too many open files" when no handle is free; the file
    // is then taken back). Any other open takes back a file made ahead.
    bool TakeAhead(DosRegisters& r, const std::string& host, uint8_t access, mode_t mode) {
        if (ahead_.fd < 0) {
            return false;
        }
        if (host != ahead_.hostPath || mode != AheadMode) {
            TakeBackAhead();
            return false;
        }
        const uint16_t handle = FreeFileHandle(r, false, [&](uint16_t h) { return files_[h].fd >= 0; });
        if (handle == 0) {
            TakeBackAhead();
            return true;
        }
        Adopt(r, handle, ahead_.fd, access, true);
        ahead_ = FileAhead{};
        r.cx = 2;
        return true;
    }

    static int AccessFlags(uint8_t access) {
        return access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    }

    // The open that every open service comes to: access 0 read, 1 write,
    // 2 both; create a missing file or not; ifExists 0 fail, 1 open, 2 open
    // and empty an existing file; mode for a new file. AX the handle, CX the
    // action taken (1 opened, 2 created, 3 replaced).
    //
    // An open for writing never follows a link at the last component
    // (O_NOFOLLOW): one that empties the file removes the link and creates
    // a file in its place; any other is refused. A file with the read-only
    // attribute is not opened for writing, nor is a pipe: an open for
    // writing of an existing entry does not wait (O_NONBLOCK), so a pipe
    // there, even one put in place after the look, is refused rather than
    // waited on.
    void OpenFileByName(DosRegisters& r, const std::string& host, uint8_t access, bool create,
                        uint16_t ifExists, mode_t mode) {
        const int flags = AccessFlags(access) | (access != 0 ? O_NOFOLLOW : 0);
        if (!create) {
            TakeBackAhead();
        } else if (TakeAhead(r, host, access, mode)) {
            return;
        }
        creationsReachHere_ = creationsReachHere_ || create;
        if (create) {
            // Most opens that may create make a new file: try that first,
            // and look at the existing entry only when there is one.
            int error = 0;
            if (OpenHandle(r, host, flags | O_CREAT | O_EXCL, mode, access, &error)) {
                r.cx = 2;
                return;
            }
            if (error != EEXIST || ifExists == 0) {
                return;
            }
        }
        struct stat info;
        if (access != 0 && !host.empty() && lstat(host.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) {
                if (ifExists != 2 || unlink(host.c_str()) != 0) {
                    Fail(r, ErrorAccessDenied);
                } else if (OpenHandle(r, host, flags | O_CREAT | O_EXCL, mode, access)) {
                    r.cx = 3;
                }
                return;
            }
            if (S_ISFIFO(info.st_mode) || (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)) {
                Fail(r, ErrorAccessDenied);
                return;
            }
        }
        const int existing = access != 0 ? O_NONBLOCK : 0;
        if (OpenHandle(r, host, flags | existing | (ifExists == 2 ? O_TRUNC : 0), mode, access)) {
            r.cx = ifExists == 2 ? 3 : 1;
        }
    }

    static mode_t NewFileMode(uint16_t attribute) {
        return (attribute & AttributeReadOnly) ? 0444 : 0666;
    }

    // 716Ch: BX access (bits 0-2) and sharing, CX attribute of a new file,
    // DX action (bits 0-3: 0 fail, 1 open, 2 open and empty an existing
    // file; bit 4: create a missing one), DS:SI path. AX handle, CX the
    // action taken (1 opened, 2 created, 3 replaced).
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

    // 3Ch: CX attribute, DS:DX path; creates or empties the file and opens
    // it for reading and writing.
    void Create(DosRegisters& r) override {
        const std::string host = HostPathFromDos(static_cast<const char*>(r.dsDx));
        const uint16_t attribute = r.cx;
        OpenFileByName(r, host, 2, true, 2, NewFileMode(attribute));
        r.cx = attribute;
    }

    // 3Dh: AL access mode (bits 0-2) and sharing, DS:DX path.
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

    // 3Eh: BX handle.
    void Close(DosRegisters& r) override {
        OpenFile* file = Lookup(r.bx);
        if (!file) {
            Fail(r, ErrorInvalidHandle);
            return;
        }
        const bool settled = file->behind.Settle(file->fd);
        const int settleError = errno;
        const int result = close(file->fd);
        *file = OpenFile{};
        if (!settled || (result != 0 && errno != EINTR)) {
            Fail(r, DosErrorFromErrno(settled ? errno : settleError, ""));
            return;
        }
        Succeed(r, 0);
    }

    // 3Fh: BX handle, CX count, DS:DX buffer. AX bytes read, fewer than CX
    // only at the end of the file.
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

    // 40h: BX handle, CX count, DS:DX buffer. AX bytes written; a full disk
    // shows as fewer bytes than CX with carry clear. CX = 0 sets the file's
    // length to the current position.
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

    // 42h: AL origin (0 start, 1 current, 2 end), BX handle, CX:DX offset,
    // unsigned from the start (a position up to 4 GiB - 1), signed from the
    // current position or the end. DX:AX new position. A position beyond
    // 4 GiB - 1 cannot be answered and is refused.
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

    // 5701h: BX handle, CX time, DX date (DOS packed format, local time).
    // The file's access and modification times both become that moment.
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

    // ----------------------------------------------------------- folders

    // 39h and 7139h: DS:DX path. An existing name answers access denied.
    void MakeDirectory(DosRegisters& r) override {
        const std::string host = HostPathFromDos(static_cast<const char*>(r.dsDx));
        TakeBackAheadSeenBy(host);
        if (host.empty()) {
            Fail(r, ErrorPathNotFound);
        } else if (mkdir(host.c_str(), 0777) != 0) {
            Fail(r, DosErrorFromErrno(errno, host));
        } else {
            Succeed(r, 0);
        }
    }

    // 3Bh and 713Bh: DS:DX path. A missing folder is "path not found".
    void ChangeDirectory(DosRegisters& r) override {
        const std::string host = HostPathFromDos(static_cast<const char*>(r.dsDx));
        TakeBackAheadSeenBy(host);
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
        TakeBackAheadSeenBy(host);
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

    // 7160h: the host has no 8.3 names: all three forms give the full
    // DOS-form path; the short and long forms need the name to exist.
    uint16_t FullPath(const char* dosPath, uint8_t form, std::string& answer) override {
        const std::string host = HostPathFromDos(dosPath);
        TakeBackAheadSeenBy(host);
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
    FileAhead ahead_;
    bool aheadWithdrawn_ = false;     // a file made ahead was taken back in this unzip
    bool creationsReachHere_ = false; // a creation of this unzip came to these services
};

PosixDosServices& Services() {
    static PosixDosServices services;
    return services;
}

}  // namespace

DosServices& HostDosServices() {
    return Services();
}

bool MakeFileAhead(const std::string& hostPath) {
    return Services().MakeAhead(hostPath);
}

void TakeBackFileAhead() {
    Services().TakeBackAhead();
}

void ResumeFilesAhead() {
    Services().ResumeAhead();
}
