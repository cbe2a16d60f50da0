// The DOS services on a POSIX host, as platform/dos_services.h says they
// answer: each service decoded and handed to the piece that does its job.
// - handle_table.h: the DOS handles and what each keeps of its file:
//   read_ahead.h for the handles that only read, write_behind.h (with the
//   space reserved for a file's expected size) for those that write, and
//   on the command line with threads writer_pool.h, whose writers complete
//   new output files behind the walk;
// - new_files.h: every open that may write (new files, replacements) and
//   the end of what it opened, and the folders made;
// - host_search.h: the searches; host_errors.h: errno as a DOS error;
// - host_paths.h: DOS-form paths as host paths. Drives name the root, names
//   the DOS set cannot carry have aliases, and there are no 8.3 names: the
//   three forms of 7160h are the same.
// Long names are withdrawn by SFX_LONG_NAMES=0, read once (host_settings.h);
// the time zone is read once, at start-up (local_time.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

#include "formats/zip_records.h"
#include "platform/dos_protocol.h"
#include "platform/written_files.h"
#include "hosts/posix/handle_table.h"
#include "hosts/posix/host_errors.h"
#include "hosts/posix/host_paths.h"
#include "hosts/posix/host_search.h"
#include "hosts/posix/host_settings.h"
#include "hosts/posix/local_time.h"
#include "hosts/posix/new_files.h"
#include "hosts/posix/posix_host.h"
#include "hosts/posix/writer_pool.h"
#include "posix/retry_interrupted.h"

namespace {

class PosixDosServices : public DosProtocol {
public:
    PosixDosServices() { FixTimeZone(); }

    // At the process's end, what handles still hold goes to their files;
    // a replacement that was never closed goes, and its target stays.
    ~PosixDosServices() override {
        handles_.ForEachOpen([](OpenFile& file) {
            file.abandoned = file.abandoned || file.replacement.folder;
            FinishFile(file);
        });
    }

    void AnchorFolders(const std::string& hostFolder) { newFiles_.Anchor(hostFolder); }

    // From now on, output files are completed by count writers
    // (writer_pool.h).
    void CompleteFilesBehind(unsigned count) {
        writers_.Start(count);
        if (writers_.Active()) {
            handles_.UseWriters(&writers_);
            newFiles_.UseWriters(&writers_);
        }
    }

    // Waits for the writers; false with failure filled in when a file they
    // completed failed (taken once).
    bool AwaitWriters(LateFileFailure& failure) { return !writers_.Active() || !writers_.TakeFailure(failure); }
    void AwaitWriters() {
        if (writers_.Active()) {
            writers_.AwaitAll();
        }
    }

    // The unzip gives up the file of handle: its close keeps what was there.
    void Abandon(uint16_t handle) {
        if (OpenFile* file = Lookup(handle)) {
            file->abandoned = true;
        }
    }

    // The host descriptor of handle, -1 when none is open on it.
    int Descriptor(uint16_t handle) {
        const OpenFile* file = Lookup(handle);
        return file != nullptr ? file->fd : -1;
    }

    void Expect(uint32_t size) { handles_.Expect(size); }

    bool TargetStatus(const std::string& hostPath, struct stat& info) {
        return newFiles_.TargetStatus(hostPath, info);
    }

    bool WroteInThisUnzip(const std::string& hostPath) { return newFiles_.WroteInThisUnzip(hostPath); }

private:
    bool LongNamesPresent() override { return !LongNamesWithdrawn(); }

    // -------------------------------------------------------------- handles

    OpenFile* Lookup(uint16_t handle) {
        return FileHandleInRange(handle) ? handles_.Lookup(handle) : nullptr;
    }

    // The open that every open service comes to: access 0 read, 1 write,
    // 2 both; create a missing file or not; ifExists 0 fail, 1 open, 2 open
    // and empty an existing file; mode for a new file. AX the handle, CX the
    // action taken (1 opened, 2 created, 3 replaced). An open that only
    // reads takes the path as it is; any other is NewFiles::Open's.
    void OpenFileByName(DosRegisters& r, const char* dosPath, uint8_t access, bool create, uint16_t ifExists,
                        mode_t mode) {
        const std::string host = HostPathFromDos(dosPath);
        const uint16_t handle =
            FreeFileHandle(r, host.empty(), [&](uint16_t h) { return handles_.InUse(h); });
        if (handle == 0) {
            return;
        }
        if (access == 0 && !create && ifExists != 2) {
            if (writers_.Active()) {
                writers_.AwaitAll();  // what is read may be a file in flight
            }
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
            handles_.Adopt(handle, fd, access, false);
            Succeed(r, handle);
            r.cx = 1;
            return;
        }
        Opened opened;
        if (const int error = newFiles_.Open(host, access, create, ifExists, mode, opened)) {
            Fail(r, DosErrorFromErrno(error, host));
            return;
        }
        handles_.Adopt(handle, opened.fd, access, opened.emptied, dosPath).replacement =
            std::move(opened.replacement);
        Succeed(r, handle);
        r.cx = opened.action;
    }

    // A new file's mode: the read-only attribute (CX of 3Ch and 716Ch)
    // makes it 0444.
    static mode_t NewFileMode(uint16_t attribute) {
        return (attribute & AttributeReadOnly) ? 0444 : 0666;
    }

    // 716Ch. The sharing bits mean nothing here.
    void ExtendedOpen(DosRegisters& r, uint8_t access, bool create, uint16_t ifExists) override {
        OpenFileByName(r, static_cast<const char*>(r.dsSi), access, create, ifExists, NewFileMode(r.cx));
    }

    void Create(DosRegisters& r) override {
        const uint16_t attribute = r.cx;
        OpenFileByName(r, static_cast<const char*>(r.dsDx), 2, true, 2, NewFileMode(attribute));
        r.cx = attribute;
    }

    void Open(DosRegisters& r, uint8_t access) override {
        const uint16_t cx = r.cx;
        OpenFileByName(r, static_cast<const char*>(r.dsDx), access, false, 1, 0);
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
        struct stat made {};
        const bool identified = file->made && !file->abandoned &&
                                (file->behind.Identity(made.st_dev, made.st_ino) || fstat(file->fd, &made) == 0);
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
            const ssize_t got = file->ahead.Read(file->fd, buffer, r.cx);
            if (got < 0) {
                Fail(r, DosErrorFromErrno(errno, ""));
            } else {
                Succeed(r, static_cast<uint16_t>(got));
            }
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

    // 40h: through the write-behind (write_behind.h). A date that waits
    // for the close is set first: the write comes after it.
    void Write(DosRegisters& r) override {
        OpenFile* file = Lookup(r.bx);
        if (!file || file->access == 0) {
            Fail(r, file ? ErrorAccessDenied : ErrorInvalidHandle);
            return;
        }
        if (file->hasTimes) {
            file->hasTimes = false;
            if (!file->behind.Settle(file->fd) || futimens(file->fd, file->times) != 0) {
                Fail(r, DosErrorFromErrno(errno, ""));
                return;
            }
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
            position = file->ahead.Seek(file->fd, offset, origin);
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

    // 5701h: the file's access and modification times both become that
    // moment. With writers, a new file's date waits for its close (a later
    // write sets it first), where its writer sets it after the last write.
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
        if (writers_.Active() && file->made && !file->replacement.folder) {
            file->hasTimes = true;
            file->times[0] = times[0];
            file->times[1] = times[1];
            Succeed(r, 0);
            return;
        }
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

    // 39h and 7139h (NewFiles::MakeFolder).
    void MakeDirectory(DosRegisters& r) override {
        const std::string host = HostPathFromDos(static_cast<const char*>(r.dsDx));
        if (host.empty()) {
            Fail(r, ErrorPathNotFound);
        } else if (const int error = newFiles_.MakeFolder(host)) {
            Fail(r, DosErrorFromErrno(error, host));
        } else {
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
    // without the write-behind, and a file found as it stands once no file
    // is in flight (a folder is made by the walk itself).
    uint16_t FindFirst(const char* dosPath, uint8_t allowed, bool, DosFoundEntry& found) override {
        handles_.SettleAll();
        const std::string host = HostPathFromDos(dosPath, WildcardsInName);
        const uint16_t error = FindHostEntry(host, allowed, found);
        if (error != 0 || (found.attributes & AttributeDirectory) != 0 || !writers_.Active() ||
            !writers_.InFlight()) {
            return error;
        }
        writers_.AwaitAll();
        return FindHostEntry(host, allowed, found);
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

    WriterPool writers_;  // last to go: the handles' closes may hand it jobs
    HandleTable handles_;
    NewFiles newFiles_;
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

void CompleteHostFilesBehind(unsigned count) {
    Services().CompleteFilesBehind(count);
}

bool AwaitHostWriters(LateFileFailure& failure) {
    return Services().AwaitWriters(failure);
}

void AwaitHostWriters() {
    Services().AwaitWriters();
}

void AbandonHostFile(uint16_t handle) {
    Services().Abandon(handle);
}

int HostDescriptorOf(uint16_t handle) {
    return Services().Descriptor(handle);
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
