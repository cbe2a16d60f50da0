#include "hosts/windows/folder_way.h"

#include <windows.h>

#include <cwchar>

namespace {

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.empty() ? L"." : path.c_str(), MAX_PATH, full, nullptr);
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(full, length);
}

// The folder that holds a full path ("C:\" for "C:\x"), or empty at a root.
std::wstring ParentOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == path.size()) {
        return {};
    }
    return path.substr(0, path.find(L'\\') == slash ? slash + 1 : slash);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && _wcsnicmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool IsReparsePoint(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

void FolderWay::Start(const std::wstring& folder) {
    LetGo();
    std::wstring base = FullPath(folder);
    while (base.size() > 3 && base.back() == L'\\') {
        base.pop_back();
    }
    while (!base.empty() && GetFileAttributesW(base.c_str()) == INVALID_FILE_ATTRIBUTES) {
        base = ParentOf(base);
    }
    base_ = base;
}

void FolderWay::LetGoFrom(size_t depth) {
    while (held_.size() > depth) {
        CloseHandle(held_.back().second);
        held_.pop_back();
    }
}

bool FolderWay::Plain(const std::wstring& path) {
    if (base_.empty()) {
        return true;
    }
    const std::wstring full = FullPath(path);
    const bool baseIsRoot = base_.back() == L'\\';
    if (full.size() <= base_.size() || _wcsnicmp(full.c_str(), base_.c_str(), base_.size()) != 0 ||
        (!baseIsRoot && full[base_.size()] != L'\\')) {
        return true;  // not below the unzip folder
    }
    size_t depth = 0;
    for (size_t slash = full.find(L'\\', base_.size() + (baseIsRoot ? 0 : 1)); slash != std::wstring::npos;
         slash = full.find(L'\\', slash + 1), ++depth) {
        const std::wstring folder = full.substr(0, slash);
        if (depth < held_.size() && SameName(held_[depth].first, folder)) {
            continue;
        }
        LetGoFrom(depth);
        if (IsReparsePoint(GetFileAttributesW(folder.c_str()))) {
            return false;
        }
        // Held without FILE_SHARE_DELETE: the folder can be neither renamed
        // nor removed while it is held, so what was checked is what is used.
        // (A handle that may only read attributes takes no part in sharing:
        // this one may list the folder.)
        const HANDLE handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return true;  // not there (or no folder): its creation says so
        }
        BY_HANDLE_FILE_INFORMATION information;
        if (!GetFileInformationByHandle(handle, &information) ||
            IsReparsePoint(information.dwFileAttributes) || IsReparsePoint(GetFileAttributesW(folder.c_str()))) {
            CloseHandle(handle);
            return false;
        }
        if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(handle);
            return true;  // a file on the way: the creation finds no folder
        }
        held_.emplace_back(folder, handle);
    }
    return true;
}
