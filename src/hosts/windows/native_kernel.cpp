// kernel32 for the Windows host (see native_kernel.h).
#include "hosts/windows/native_kernel.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "hosts/windows/wide_text.h"
#include "platform/charsets.h"

namespace {

// A path of any length from a call that takes a buffer and answers the
// length it needs when the buffer is too small.
template <typename Call>
std::wstring GrowingPath(Call call) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        buffer.resize(static_cast<size_t>(length) + 1);
    }
}

}  // namespace

namespace native {

std::string OwnFileName() {
    const std::wstring path = GrowingPath([](wchar_t* buffer, DWORD size) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer, size);
        return length == size ? size : length;  // cut short: ask for more
    });
    if (WideFitsOem(path)) {
        return OemFromWide(path);
    }
    const std::wstring alias = GrowingPath([&](wchar_t* buffer, DWORD size) {
        return GetShortPathNameW(path.c_str(), buffer, size);
    });
    return OemFromWide(alias.empty() ? path : alias);
}

std::string EnvironmentBlock() {
    std::string block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
            if (entry[0] == L'=') {
                continue;  // Windows' own per-drive folders ("=C:=C:\...")
            }
            block += OemFromWide(entry);
            block += '\0';
        }
        FreeEnvironmentStringsW(strings);
    }
    block += '\0';
    return block;
}

std::string WindowsDirectory() {
    if (const char* setting = std::getenv("SFX_WINDIR"); setting && *setting) {
        return Utf8ToOem(setting);
    }
    return OemFromWide(GrowingPath([](wchar_t* buffer, DWORD size) {
        return GetWindowsDirectoryW(buffer, size);
    }));
}

uint32_t ExchangeErrorMode(uint32_t mode) {
    return SetErrorMode(mode);
}

bool FileInUse(const std::string& dosPath) {
    const std::wstring path = WideFromOem(dosPath);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    if (GetModuleHandleW(path.c_str()) != nullptr) {
        return true;
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool ProfileValue(const char* section, const char* key, std::string& ansiValue) {
    // A value is there when the call gives something other than a default
    // that no profile holds.
    static const wchar_t missing[] = L"\x1\x2";
    const std::wstring wideSection = WideFromAnsi(section);
    const std::wstring wideKey = WideFromAnsi(key);
    const char* privateFile = std::getenv("SFX_PROFILE");
    const std::wstring file = privateFile && *privateFile ? WideFromUtf8(privateFile) : std::wstring();
    wchar_t value[1024];
    if (file.empty()) {
        GetProfileStringW(wideSection.c_str(), wideKey.c_str(), missing, value, 1024);
    } else {
        GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), missing, value, 1024, file.c_str());
    }
    if (std::wcscmp(value, missing) == 0) {
        return false;
    }
    ansiValue = AnsiFromWide(value);
    return true;
}

uint16_t StartProgram(const std::string& ansiCommandLine, uint16_t showCommand) {
    std::wstring line = WideFromAnsi(ansiCommandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCommand;
    PROCESS_INFORMATION process{};
    if (line.empty() ||
        !CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        switch (line.empty() ? ERROR_FILE_NOT_FOUND : GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return 2;
        case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_DIRECTORY: return 3;
        case ERROR_ACCESS_DENIED: return 5;
        case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return 8;
        default: return 11;
        }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 33;
}

std::string CurrentDirectory() {
    return Utf8FromWide(GrowingPath([](wchar_t* buffer, DWORD size) {
        return GetCurrentDirectoryW(size, buffer);
    }));
}

}  // namespace native
