// The DOS services on Windows, over kernel32, as platform/dos_services.h
// says they answer. What is Windows' own:
//
// Paths are given to Windows as they stand (drives, "\" and "/", relative
// paths), converted to UTF-16 at this boundary; each drive has its own
// current folder, and 0Eh makes the drive the current one.
// Names: the classic searches and the short form of 7160h give the 8.3
// alias of each name; a name the DOS set cannot hold is found by its alias.
// Sharing: bits 4-6 of the access byte become Windows' share mode.
// New files: the temporary name is "~sfx" and four hex digits, an 8.3 name
// that fits wherever the target's fits; a reparse point (a symbolic link, a
// junction) at the target is replaced, never written through, and below the
// unzip folder the folders on the way are held while the unzip runs
// (FolderWay).
// Attributes: read-only and hidden from an entry's DOS attribute byte
// (5780h) are set after the close.
#include "hosts/windows/windows_dos_services.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/dos_path.h"
#include "hosts/windows/dos_form.h"
#include "hosts/windows/entry_names.h"
#include "hosts/windows/file_identity.h"
#include "hosts/windows/folder_way.h"
#include "hosts/windows/wide_text.h"
#include "platform/dos_protocol.h"

namespace {

// Windows' error codes below 32 are DOS's own; the rest are mapped to the
// DOS code of the same meaning.
uint16_t DosErrorFromWindows(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return ErrorFileNotFound;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME: case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE: case ERROR_INVALID_DRIVE: case ERROR_BAD_NETPATH:
        return ErrorPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return ErrorTooManyOpenFiles;
    case ERROR_ACCESS_DENIED: case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: case ERROR_DIR_NOT_EMPTY:
    case ERROR_WRITE_PROTECT: case ERROR_CANT_ACCESS_FILE: case ERROR_CANT_RESOLVE_FILENAME:
        return ErrorAccessDenied;
    case ERROR_INVALID_HANDLE: return ErrorInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return ErrorNotEnoughMemory;
    case ERROR_NOT_SAME_DEVICE: return ErrorNotSameDevice;
    case ERROR_NO_MORE_FILES: return ErrorNoMoreFiles;
    case ERROR_NEGATIVE_SEEK: case ERROR_SEEK: return ErrorSeek;
    case ERROR_SHARING_VIOLATION: return ErrorSharingViolation;
    case ERROR_LOCK_VIOLATION: return ErrorLockViolation;
    case ERROR_HANDLE_DISK_FULL: case ERROR_DISK_FULL: return ErrorDiskFull;
    default: return ErrorGeneralFailure;
    }
}

uint16_t LastDosErrorCode() {
    return DosErrorFromWindows(GetLastError());
}

bool LongNamesWithdrawn() {
    const char* setting = std::getenv("SFX_LONG_NAMES");
    return setting && std::strcmp(setting, "0") == 0;
}

// The wide form of a DOS-form path; empty (which every service answers with
// "path not found") when there is none or it names nothing.
std::wstring WidePath(const void* dosPath, bool search = false) {
    if (!dosPath || !NamesKeepRule(static_cast<const char*>(dosPath), search)) {
        return {};
    }
    return WideFromOem(static_cast<const char*>(dosPath));
}

// The DOS packed date and time (local time) of a file time.
void DosDateTime(const FILETIME& when, uint16_t& date, uint16_t& time) {
    FILETIME local;
    WORD dosDate = 0, dosTime = 0;
    if (!FileTimeToLocalFileTime(&when, &local) || !FileTimeToDosDateTime(&local, &dosDate, &dosTime)) {
        dosDate = 0x21;  // 1980-01-01
        dosTime = 0;
    }
    date = dosDate;
    time = dosTime;
}

// A file time in both forms of the long-name find record.
DosFoundTime FoundTime(const FILETIME& when) {
    DosFoundTime found;
    DosDateTime(when, found.date, found.time);
    found.fileTime = static_cast<uint64_t>(when.dwHighDateTime) << 32 | when.dwLowDateTime;
    return found;
}

// A name that is missing is "path not found" where its folder is missing
// too, whatever Windows says of it (wine tells the two apart for some calls
// only): error, or that.
uint16_t MissingNameError(const std::wstring& fullPath, uint16_t error) {
    const size_t slash = fullPath.find_last_of(L"\\/");
    if (error != ErrorFileNotFound || slash == std::wstring::npos) {
        return error;
    }
    const DWORD folder = GetFileAttributesW(fullPath.substr(0, slash).c_str());
    return folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY) ? error
                                                                                    : ErrorPathNotFound;
}

// Removes the link at path itself (never what it points to).
bool RemoveLink(const std::wstring& path, DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) != 0
                                                   : DeleteFileW(path.c_str()) != 0;
}

// Whether the file at path can be replaced now: where it could be emptied
// (opened for writing: not a running program, nor one another program
// holds without leave to write) and deleted (a rename over it needs that).
// It is opened, never written.
bool Replaceable(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// The attempt-th temporary name beside path: its folder and an 8.3 name,
// "~sfx" and four hex digits, so that it fits wherever the name it stands
// in for fits, classic services included.
std::wstring TemporaryBeside(const std::wstring& path, unsigned attempt) {
    static const unsigned start = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    const size_t slash = path.find_last_of(L"\\/:");
    wchar_t name[16];
    swprintf(name, 16, L"~sfx%04x.tmp", (start + attempt * 40503u) & 0xFFFF);
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + name;
}

// Gives the finished file at temporary the name target, over the file or
// link there. A rename cannot replace a link to a folder: that link itself
// is removed first. 0, or Windows' error.
DWORD PutInPlace(const std::wstring& temporary, const std::wstring& target) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return 0;
    }
    DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        RemoveLink(target, attributes)) {
        error = MoveFileExW(temporary.c_str(), target.c_str(), 0) ? 0 : GetLastError();
    }
    return error;
}

// One entry that a search found.
struct FoundEntry {
    std::string longName;   // DOS set
    std::string shortName;  // DOS set, the 8.3 alias (the long name when it is one)
    uint8_t attributes = 0;
    FILETIME creation{}, access{}, write{};
    uint64_t size = 0;
};

uint8_t DosAttributes(DWORD attributes) {
    uint8_t dos = 0;
    if (attributes & FILE_ATTRIBUTE_READONLY) dos |= AttributeReadOnly;
    if (attributes & FILE_ATTRIBUTE_HIDDEN) dos |= AttributeHidden;
    if (attributes & FILE_ATTRIBUTE_SYSTEM) dos |= AttributeSystem;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) dos |= AttributeDirectory;
    if (attributes & FILE_ATTRIBUTE_ARCHIVE) dos |= AttributeArchive;
    return dos;
}

// A search finds an entry only when its hidden, system and directory bits
// are all among the allowed ones, as on DOS.
bool Qualifies(uint8_t attributes, uint8_t allowed) {
    const uint8_t special = AttributeHidden | AttributeSystem | AttributeDirectory;
    return (attributes & special & ~allowed) == 0;
}

// A name that the DOS set cannot hold is found by its 8.3 alias.
void FillFound(FoundEntry& found, const WIN32_FIND_DATAW& data) {
    found.shortName = data.cAlternateFileName[0] ? OemFromWide(data.cAlternateFileName) : OemFromWide(data.cFileName);
    found.longName = WideFitsOem(data.cFileName) ? OemFromWide(data.cFileName) : found.shortName;
    found.attributes = DosAttributes(data.dwFileAttributes);
    found.creation = data.ftCreationTime;
    found.access = data.ftLastAccessTime;
    found.write = data.ftLastWriteTime;
    found.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Searches for the first entry that matches a DOS-form path whose last
// component may hold the wildcards * and ?. Returns 0 or the DOS error.
// A name without wildcards is looked up directly, so that a drive's root
// (which no search lists) is found too; its 8.3 alias is asked for only
// when the search needs it (withAlias).
uint16_t FindFirstEntry(const void* dosPath, uint8_t allowed, FoundEntry& found, bool withAlias) {
    const std::wstring path = WidePath(dosPath, true);
    if (path.empty()) {
        return ErrorPathNotFound;
    }
    if (path.find_first_of(L"*?") == std::wstring::npos) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            return LastDosErrorCode();
        }
        const size_t slash = path.find_last_of(L"\\/:");
        const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
        wchar_t alias[MAX_PATH];
        const DWORD aliasLength =
            withAlias || !WideFitsOem(name) ? GetShortPathNameW(path.c_str(), alias, MAX_PATH) : 0;
        if (aliasLength > 0 && aliasLength < MAX_PATH) {
            const std::wstring shortPath(alias, aliasLength);
            const size_t aliasSlash = shortPath.find_last_of(L"\\/:");
            found.shortName = OemFromWide(aliasSlash == std::wstring::npos ? shortPath : shortPath.substr(aliasSlash + 1));
        } else {
            found.shortName = OemFromWide(name);
        }
        found.longName = WideFitsOem(name) ? OemFromWide(name) : found.shortName;
        found.attributes = DosAttributes(data.dwFileAttributes);
        found.creation = data.ftCreationTime;
        found.access = data.ftLastAccessTime;
        found.write = data.ftLastWriteTime;
        found.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        return Qualifies(found.attributes, allowed) ? 0 : ErrorFileNotFound;
    }
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? ErrorNoMoreFiles : DosErrorFromWindows(error);
    }
    uint16_t result = ErrorNoMoreFiles;
    do {
        if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0 ||
            !Qualifies(DosAttributes(data.dwFileAttributes), allowed)) {
            continue;
        }
        FillFound(found, data);
        result = 0;
        break;
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return result;
}

class WindowsDosServices : public DosProtocol {
public:
    WindowsDosServices() {
        for (HANDLE& file : files_) {
            file = INVALID_HANDLE_VALUE;
        }
    }

    ~WindowsDosServices() override {
        for (HANDLE& file : files_) {
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
            }
        }
    }

private:
    bool LongNamesPresent() override { return !LongNamesWithdrawn(); }

    // -------------------------------------------------------------- handles

    HANDLE Lookup(uint16_t handle) const {
        if (!FileHandleInRange(handle) || files_[handle] == INVALID_HANDLE_VALUE) {
            return INVALID_HANDLE_VALUE;
        }
        return files_[handle];
    }

    // The file of handle BX when it was opened for what the call does:
    // refusedAccess is the access mode that cannot do it (1, write only,
    // for a read; 0, read only, for a write). Otherwise the call fails, 6
    // for a handle not open and 5 for the wrong access, and the answer is
    // INVALID_HANDLE_VALUE.
    HANDLE FileOpenFor(DosRegisters& r, uint8_t refusedAccess) {
        const HANDLE file = Lookup(r.bx);
        if (file == INVALID_HANDLE_VALUE || access_[r.bx] == refusedAccess) {
            Fail(r, file == INVALID_HANDLE_VALUE ? ErrorInvalidHandle : ErrorAccessDenied);
            return INVALID_HANDLE_VALUE;
        }
        return file;
    }

    // Sharing bits 4-6 of a DOS access byte: 1 deny all, 2 deny write,
    // 3 deny read, 4 deny none; 0, compatibility mode, denies nothing here.
    static DWORD ShareMode(uint16_t accessByte) {
        switch ((accessByte >> 4) & 7) {
        case 1: return 0;
        case 2: return FILE_SHARE_READ;
        case 3: return FILE_SHARE_WRITE;
        default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
        }
    }

    static DWORD DesiredAccess(uint8_t access) {
        return access == 0 ? GENERIC_READ : access == 1 ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
    }

    // Opens path with CreateFileW and gives it a DOS handle: the handle in
    // AX, or the DOS error (and Windows' error in *error). A folder cannot
    // be opened.
    bool OpenHandle(DosRegisters& r, const std::wstring& path, uint8_t access, DWORD share, DWORD disposition,
                    DWORD attributes, DWORD* error = nullptr) {
        const uint16_t handle =
            FreeFileHandle(r, path.empty(), [&](uint16_t h) { return files_[h] != INVALID_HANDLE_VALUE; });
        if (handle == 0) {
            return false;
        }
        const HANDLE file = CreateFileW(path.c_str(), DesiredAccess(access), share, nullptr, disposition,
                                        attributes, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD cause = GetLastError();
            if (error) {
                *error = cause;
            }
            Fail(r, DosErrorFromWindows(cause));
            return false;
        }
        if (GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);  // a device (CON, NUL, ...) is no file
            Fail(r, ErrorAccessDenied);
            return false;
        }
        files_[handle] = file;
        access_[handle] = access;
        made_[handle] = access != 0 && disposition == CREATE_NEW;
        Succeed(r, handle);
        return true;
    }

    // A name to be opened for writing as it stands must not lie behind a
    // link below the unzip folder (path not found), and must not be a link,
    // nor a file with the read-only attribute (access denied, as DOS refuses
    // it, also where the system would let the caller write). Returns false
    // (with the error set) when the open must not happen.
    bool WritableTarget(DosRegisters& r, const std::wstring& path) {
        if (!way_.Plain(path)) {
            Fail(r, ErrorPathNotFound);
            return false;
        }
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return true;  // a missing name: the open says what it finds
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))) {
            Fail(r, ErrorAccessDenied);
            return false;
        }
        return true;
    }

    // An emptying open for writing: a new file. A missing name is created
    // at once (CREATE_NEW follows no link; mayCreate says whether it may
    // be). An existing one is replaced: a folder, a file with the read-only
    // attribute, or one that cannot be replaced now (held open by a program
    // that withholds the right to delete it) is refused as the open of it
    // would be; a link, a hard link or any other file gets a new file under a
    // temporary name beside it, which takes the name at its close. Where no
    // temporary name can be made there (the path would be too long), the old
    // name is removed and the new file created exclusively in its place.
    // A name longer than Windows' folders hold is refused first (path not
    // found), on any file system. CX: 2 created, 3 replaced.
    void OpenNewFile(DosRegisters& r, const std::wstring& path, uint8_t access, DWORD share, DWORD attributes,
                     bool mayCreate) {
        if (!way_.Plain(path) || HoldsNameTooLongForWindows(path)) {
            Fail(r, ErrorPathNotFound);
            return;
        }
        if (mayCreate) {
            DWORD error = 0;
            if (OpenHandle(r, path, access, share, CREATE_NEW, attributes, &error)) {
                names_[r.ax] = path;
                r.cx = 2;
                return;
            }
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return;
            }
        }
        // A name that is there for a creation but not for a look is a link
        // that leads nowhere (so wine shows one).
        const DWORD existing = GetFileAttributesW(path.c_str());
        if (existing == INVALID_FILE_ATTRIBUTES && !mayCreate) {
            Fail(r, LastDosErrorCode());  // nothing to empty
            return;
        }
        const bool link = existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_REPARSE_POINT);
        if (!link && (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
            Fail(r, ErrorAccessDenied);
            return;
        }
        if (existing != INVALID_FILE_ATTRIBUTES && !Replaceable(path)) {
            Fail(r, LastDosErrorCode());
            return;
        }
        DWORD error = ERROR_FILE_EXISTS;
        for (unsigned attempt = 0; attempt < 64 && error == ERROR_FILE_EXISTS; ++attempt) {
            const std::wstring temporary = TemporaryBeside(path, attempt);
            error = 0;
            if (OpenHandle(r, temporary, access, share, CREATE_NEW, attributes, &error)) {
                names_[r.ax] = path;
                temporaries_[r.ax] = temporary;
                r.cx = 3;
                return;
            }
            if (error == ERROR_ALREADY_EXISTS) {
                error = ERROR_FILE_EXISTS;
            }
        }
        if (error == 0) {
            return;  // no handle free: OpenHandle has said so
        }
        if (!(link ? RemoveLink(path, existing == INVALID_FILE_ATTRIBUTES ? 0 : existing)
                   : DeleteFileW(path.c_str()) != 0)) {
            Fail(r, LastDosErrorCode());
            return;
        }
        if (OpenHandle(r, path, access, share, CREATE_NEW, attributes)) {
            names_[r.ax] = path;
            r.cx = 3;
        }
    }

    // 716Ch. An emptying open for writing makes a new file (OpenNewFile).
    void ExtendedOpen(DosRegisters& r, uint8_t access, bool create, uint16_t ifExists) override {
        const std::wstring path = WidePath(r.dsSi);
        const DWORD share = ShareMode(r.bx);
        const DWORD attributes = (r.cx & AttributeReadOnly) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
        if (access != 0 && ifExists == 2) {
            OpenNewFile(r, path, access, share, attributes, create);
            return;
        }
        if (access != 0 && !WritableTarget(r, path)) {
            return;
        }
        if (create) {
            if (HoldsNameTooLongForWindows(path)) {
                Fail(r, ErrorPathNotFound);
                return;
            }
            // Most opens that may create make a new file: try that first,
            // and open the existing file only when there is one.
            DWORD error = 0;
            if (OpenHandle(r, path, access, share, CREATE_NEW, attributes, &error)) {
                r.cx = 2;
                return;
            }
            if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || ifExists == 0) {
                return;
            }
        }
        if (OpenHandle(r, path, access, share, ifExists == 2 ? TRUNCATE_EXISTING : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL)) {
            r.cx = ifExists == 2 ? 3 : 1;  // an emptying open of a file to read only
        }
    }

    // 3Ch: a new file either way (OpenNewFile).
    void Create(DosRegisters& r) override {
        OpenNewFile(r, WidePath(r.dsDx), 2, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    (r.cx & AttributeReadOnly) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL, true);
    }

    void Open(DosRegisters& r, uint8_t access) override {
        const std::wstring path = WidePath(r.dsDx);
        if (access != 0 && !WritableTarget(r, path)) {
            return;
        }
        OpenHandle(r, path, access, ShareMode(r.ax), OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    }

    // 3Eh. A new file that replaces one takes its name now; one given up
    // is dropped, and the old file stays. A new file put in place
    // whole is remembered as written here, by its identity (written_files.h),
    // which its rename keeps, and gets the entry's attributes (5780h).
    void Close(DosRegisters& r) override {
        const HANDLE file = Lookup(r.bx);
        if (file == INVALID_HANDLE_VALUE) {
            Fail(r, ErrorInvalidHandle);
            return;
        }
        FileIdentity identity;
        const bool identified = made_[r.bx] && !abandoned_[r.bx] && IdentityOfHandle(file, identity);
        files_[r.bx] = INVALID_HANDLE_VALUE;
        DWORD error = CloseHandle(file) ? 0 : GetLastError();
        if (!temporaries_[r.bx].empty()) {
            if (error == 0 && !abandoned_[r.bx]) {
                error = PutInPlace(temporaries_[r.bx], names_[r.bx]);
            }
            if (error != 0 || abandoned_[r.bx]) {
                DeleteFileW(temporaries_[r.bx].c_str());
            }
            temporaries_[r.bx].clear();
        }
        if (error == 0 && !abandoned_[r.bx] && entryAttributes_[r.bx] != 0) {
            // The file is there whatever comes of its attributes, as
            // unzip leaves it.
            const DWORD now = GetFileAttributesW(names_[r.bx].c_str());
            if (now != INVALID_FILE_ATTRIBUTES) {
                SetFileAttributesW(names_[r.bx].c_str(), (now & ~FILE_ATTRIBUTE_NORMAL) | entryAttributes_[r.bx]);
            }
        }
        names_[r.bx].clear();
        entryAttributes_[r.bx] = 0;
        abandoned_[r.bx] = false;
        if (error != 0) {
            Fail(r, DosErrorFromWindows(error));
            return;
        }
        if (identified) {
            RememberWrittenFile(identity);
        }
        Succeed(r, 0);
    }

    void Read(DosRegisters& r) override {
        const HANDLE file = FileOpenFor(r, 1);
        if (file == INVALID_HANDLE_VALUE) {
            return;
        }
        auto* buffer = static_cast<uint8_t*>(r.dsDx);
        DWORD done = 0;
        while (done < r.cx) {
            DWORD got = 0;
            if (!ReadFile(file, buffer + done, r.cx - done, &got, nullptr)) {
                Fail(r, LastDosErrorCode());
                return;
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        Succeed(r, static_cast<uint16_t>(done));
    }

    // 40h. Windows fails a write that meets a full disk: it is answered as
    // the bytes written before it.
    void Write(DosRegisters& r) override {
        const HANDLE file = FileOpenFor(r, 0);
        if (file == INVALID_HANDLE_VALUE) {
            return;
        }
        if (r.cx == 0) {
            if (!SetEndOfFile(file)) {
                Fail(r, LastDosErrorCode());
                return;
            }
            Succeed(r, 0);
            return;
        }
        const auto* buffer = static_cast<const uint8_t*>(r.dsDx);
        DWORD done = 0;
        while (done < r.cx) {
            DWORD put = 0;
            if (!WriteFile(file, buffer + done, r.cx - done, &put, nullptr)) {
                const DWORD error = GetLastError();
                if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
                    break;
                }
                Fail(r, DosErrorFromWindows(error));
                return;
            }
            if (put == 0) {
                break;
            }
            done += put;
        }
        Succeed(r, static_cast<uint16_t>(done));
    }

    void Seek(DosRegisters& r) override {
        const HANDLE file = Lookup(r.bx);
        const auto origin = static_cast<uint8_t>(r.ax & 0xFF);
        if (file == INVALID_HANDLE_VALUE || origin > 2) {
            Fail(r, file == INVALID_HANDLE_VALUE ? ErrorInvalidHandle : ErrorInvalidFunction);
            return;
        }
        const auto bits = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
        static constexpr DWORD method[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
        LARGE_INTEGER distance, position;
        distance.QuadPart = origin == 0 ? static_cast<LONGLONG>(bits) : static_cast<int32_t>(bits);
        if (!SetFilePointerEx(file, distance, &position, method[origin])) {
            Fail(r, LastDosErrorCode());
            return;
        }
        if (position.QuadPart > 0xFFFFFFFFll) {
            Fail(r, ErrorSeek);
            return;
        }
        const auto at = static_cast<uint32_t>(position.QuadPart);
        r.dx = static_cast<uint16_t>(at >> 16);
        Succeed(r, static_cast<uint16_t>(at));
    }

    // 5701h: local time with the time zone's rule for that date. The
    // file's access and modification times both become that moment.
    void SetDateTime(DosRegisters& r) override {
        const HANDLE file = Lookup(r.bx);
        if ((r.ax & 0xFF) != 0x01 || file == INVALID_HANDLE_VALUE) {
            Fail(r, file == INVALID_HANDLE_VALUE ? ErrorInvalidHandle : ErrorInvalidFunction);
            return;
        }
        SYSTEMTIME local{};
        local.wYear = static_cast<WORD>(1980 + (r.dx >> 9));
        local.wMonth = static_cast<WORD>((r.dx >> 5) & 0x0F);
        local.wDay = static_cast<WORD>(r.dx & 0x1F);
        local.wHour = static_cast<WORD>(r.cx >> 11);
        local.wMinute = static_cast<WORD>((r.cx >> 5) & 0x3F);
        local.wSecond = static_cast<WORD>((r.cx & 0x1F) * 2);
        SYSTEMTIME universal;
        FILETIME when;
        if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
            !SystemTimeToFileTime(&universal, &when)) {
            Fail(r, ErrorInvalidFunction);  // no such date or time
            return;
        }
        if (!SetFileTime(file, nullptr, &when, &when)) {
            Fail(r, LastDosErrorCode());
            return;
        }
        Succeed(r, 0);
    }

    // 5780h. The read-only and hidden bits of the DOS
    // attribute byte (SI's low byte) are given to a new file at its close,
    // after its date and time, as unzip gives them on Windows; the rest
    // leave the default.
    void SetEntryAttributes(DosRegisters& r) override {
        const HANDLE file = FileOpenFor(r, 0);
        if (file == INVALID_HANDLE_VALUE) {
            return;
        }
        entryAttributes_[r.bx] = ((r.si & AttributeReadOnly) ? FILE_ATTRIBUTE_READONLY : 0) |
                                 ((r.si & AttributeHidden) ? FILE_ATTRIBUTE_HIDDEN : 0);
        Succeed(r, 0);
    }

    // ----------------------------------------------------------- folders

    // 39h and 7139h. A name longer than Windows' folders hold is refused
    // (path not found), on any file system.
    void MakeDirectory(DosRegisters& r) override {
        const std::wstring path = WidePath(r.dsDx);
        if (path.empty() || !way_.Plain(path) || HoldsNameTooLongForWindows(path)) {
            Fail(r, ErrorPathNotFound);
        } else if (!CreateDirectoryW(path.c_str(), nullptr)) {
            Fail(r, LastDosErrorCode());
        } else {
            Succeed(r, 0);
        }
    }

    // 3Bh and 713Bh.
    void ChangeDirectory(DosRegisters& r) override {
        const std::wstring path = WidePath(r.dsDx);
        if (path.empty() || !SetCurrentDirectoryW(path.c_str())) {
            const uint16_t error = path.empty() ? ErrorPathNotFound : LastDosErrorCode();
            Fail(r, error == ErrorFileNotFound ? ErrorPathNotFound : error);
        } else {
            Succeed(r, 0);
        }
    }

    // 0Eh: the drive becomes the current one, at its own current folder,
    // when it exists.
    void SelectDisk(DosRegisters& r) override {
        if ((r.dx & 0xFF) < 26) {
            const wchar_t drive[] = {static_cast<wchar_t>(L'A' + (r.dx & 0xFF)), L':', L'\0'};
            SetCurrentDirectoryW(drive);
        }
        Succeed(r, static_cast<uint16_t>((r.ax & 0xFF00) | 26));
    }

    // ------------------------------------------------------------ searches

    // The classic searches give the 8.3 alias of each name.
    uint16_t FindFirst(const char* dosPath, uint8_t allowed, bool classic, DosFoundEntry& found) override {
        FoundEntry entry;
        if (const uint16_t error = FindFirstEntry(dosPath, allowed, entry, classic)) {
            return error;
        }
        found.longName = entry.longName;
        found.shortName = entry.shortName;
        found.attributes = entry.attributes;
        found.size = entry.size;
        found.creation = FoundTime(entry.creation);
        found.access = FoundTime(entry.access);
        found.write = FoundTime(entry.write);
        return 0;
    }

    // 7160h: the short form has the 8.3 alias of every component.
    uint16_t FullPath(const char* dosPath, uint8_t form, std::string& answer) override {
        const std::wstring path = WidePath(dosPath);
        if (path.empty()) {
            return ErrorPathNotFound;
        }
        wchar_t full[MAX_PATH];
        DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
        if (length == 0 || length >= MAX_PATH) {
            return length == 0 ? LastDosErrorCode() : ErrorPathNotFound;
        }
        wchar_t formed[MAX_PATH];
        if (form != 0) {
            length = form == 1 ? GetShortPathNameW(full, formed, MAX_PATH) : GetLongPathNameW(full, formed, MAX_PATH);
            if (length == 0 || length >= MAX_PATH) {
                return length == 0 ? MissingNameError(full, LastDosErrorCode()) : ErrorPathNotFound;
            }
        }
        answer = DosFormOfPath(form != 0 ? formed : full);
        return 0;
    }

public:
    void UnzipStarting(const char* dosFolder) { way_.Start(WideFromOem(dosFolder)); }
    void LetGoOfFolders() { way_.LetGo(); }

    void FileAbandoned(uint16_t handle) {
        if (Lookup(handle) != INVALID_HANDLE_VALUE) {
            abandoned_[handle] = true;
        }
    }

    HANDLE FileOf(uint16_t handle) const { return Lookup(handle); }

private:
    HANDLE files_[HandleSlots] = {};
    uint8_t access_[HandleSlots] = {};
    bool made_[HandleSlots] = {};  // the open created the file, for writing
    // A new file: its name (which one that replaces another takes at its
    // close), the temporary name it has until then, whether it was given
    // up, and the attributes it gets at its close.
    std::wstring names_[HandleSlots];
    std::wstring temporaries_[HandleSlots];
    bool abandoned_[HandleSlots] = {};
    DWORD entryAttributes_[HandleSlots] = {};
    FolderWay way_;
};

WindowsDosServices& Services() {
    static WindowsDosServices services;
    return services;
}

}  // namespace

DosServices& HostDosServices() {
    return Services();
}

void HostDosUnzipStarting(const char* dosFolder) {
    Services().UnzipStarting(dosFolder);
}

void HostDosLetGoOfFolders() {
    Services().LetGoOfFolders();
}

void HostDosFileAbandoned(uint16_t handle) {
    Services().FileAbandoned(handle);
}

void* HostFileHandleOf(uint16_t handle) {
    const HANDLE file = Services().FileOf(handle);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}
