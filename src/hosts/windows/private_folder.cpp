// An installer's private folder on the Windows host: a new folder with a
// name of its own under TEMP, else the user's temporary folder, made with CreateDirectoryW, which fails on a name
// that is there, so it is never a folder that was; and its removal with
// everything below it afterwards.
//
// The removal never follows a link: a reparse point (a junction, a symbolic
// link) met on the way is removed as the name it is, not entered, and the
// top folder is taken only while it is the very folder that was made (the
// same volume and file index), so a folder swapped in for it is left alone.
#include <windows.h>

#include <string>

#include "hosts/windows/dos_form.h"
#include "hosts/windows/native_kernel.h"

namespace {

struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct PrivateFolder {
    std::wstring path;  // empty when none was made
    FileIdentity identity;
};

PrivateFolder made;

// The identity of the folder at path itself (a reparse point is not
// followed); false when it cannot be opened.
bool IdentityOf(const std::wstring& path, FileIdentity& identity) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return known && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Removes everything in the folder at path, depth first; false when an
// entry could not be removed. Read-only entries lose that attribute first.
bool EmptyFolder(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    bool emptied = true;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring full = path + L"\\" + name;
        const DWORD attributes = found.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(full.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        }
        const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (isFolder && !isLink) {
            emptied = EmptyFolder(full) && emptied;
        }
        emptied = (isFolder ? RemoveDirectoryW(full.c_str()) : DeleteFileW(full.c_str())) != 0 && emptied;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return emptied;
}

}  // namespace

namespace native {

bool MakePrivateFolder(std::string& dosPath) {
    // TEMP first, as the dialog proposes it; else what Windows takes for
    // the user's temporary folder (TMP, TEMP, the profile).
    wchar_t base[MAX_PATH + 1];
    DWORD length = GetEnvironmentVariableW(L"TEMP", base, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        length = GetTempPathW(MAX_PATH + 1, base);
    }
    if (length == 0 || length >= MAX_PATH) {
        dosPath = "C:\\";
        return false;
    }
    std::wstring folder(base, length);
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[32];
        const unsigned long long tag =
            GetTickCount64() * 2654435761ULL ^ (unsigned long long)GetCurrentProcessId() << 20 ^ attempt;
        swprintf(name, 32, L"sfx-install-%08llx", tag & 0xFFFFFFFFULL);
        std::wstring path = folder + name;
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            FileIdentity identity;
            if (!IdentityOf(path, identity)) {
                RemoveDirectoryW(path.c_str());
                break;
            }
            made = {path, identity};
            dosPath = DosFormOfPath(path);
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    dosPath = DosFormOfPath(folder.substr(0, folder.size() - 1));
    return false;
}

bool RemovePrivateFolder() {
    if (made.path.empty()) {
        return true;
    }
    const PrivateFolder folder = made;
    made = {};
    FileIdentity identity;
    if (!IdentityOf(folder.path, identity) || !(identity == folder.identity)) {
        return false;
    }
    // The command ran from the folder, and Windows removes no folder that
    // is a current folder: the program steps out to its parent first.
    SetCurrentDirectoryW(folder.path.substr(0, folder.path.find_last_of(L'\\')).c_str());
    // A program that has ended may still hold the folder for a moment (its
    // current folder is let go of after its end is signalled): the removal
    // is tried again for up to two seconds while the folder is in use.
    bool emptied = EmptyFolder(folder.path);
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (RemoveDirectoryW(folder.path.c_str())) {
            return emptied;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_DIR_NOT_EMPTY) {
            return false;
        }
        Sleep(100);
        emptied = EmptyFolder(folder.path);
    }
    return false;
}

}  // namespace native
