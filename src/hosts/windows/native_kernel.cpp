// kernel32 for the Windows host (see native_kernel.h).
#include "hosts/windows/native_kernel.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <vector>

#include "hosts/windows/dos_form.h"
#include "hosts/windows/wide_text.h"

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

// The folder of the program a command line names (its first word, or the
// text between a leading pair of double quotes), or empty when the name
// holds no separator.
std::wstring ProgramFolder(const std::wstring& line) {
    const size_t start = line.find_first_not_of(L" \t");
    if (start == std::wstring::npos) {
        return {};
    }
    std::wstring program;
    if (line[start] == L'"') {
        const size_t close = line.find(L'"', start + 1);
        program = line.substr(start + 1, close == std::wstring::npos ? std::wstring::npos : close - start - 1);
    } else {
        program = line.substr(start, line.find_first_of(L" \t", start) - start);
    }
    const size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash == 0 ? 1 : slash);
}

// WinExec's code for a failed CreateProcess. Windows answers "file not
// found" also when the program's folder is missing; WinExec says "path not
// found" then.
uint16_t ExecError(DWORD error, const std::wstring& line) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: {
        const std::wstring folder = ProgramFolder(line);
        return !folder.empty() && GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES ? 3 : 2;
    }
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_DIRECTORY: return 3;
    case ERROR_ACCESS_DENIED: return 5;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return 8;
    default: return 11;
    }
}

}  // namespace

namespace native {

std::string OwnFileName() {
    const std::wstring path = GrowingPath([](wchar_t* buffer, DWORD size) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer, size);
        return length == size ? size : length;  // cut short: ask for more
    });
    const std::string dos = DosFormOfPath(path);
    if (dos.size() < MAX_PATH) {
        return dos;
    }
    // Longer than the file layer's paths hold: the 8.3 aliases of every
    // component, asked for in the form that lifts the limit on the path.
    const std::wstring prefix = L"\\\\?\\";
    const std::wstring aliases = GrowingPath([&](wchar_t* buffer, DWORD size) {
        return GetShortPathNameW((prefix + path).c_str(), buffer, size);
    });
    return aliases.rfind(prefix, 0) == 0 ? DosFormOfPath(aliases.substr(prefix.size())) : dos;
}

std::string EnvironmentBlock() {
    std::string block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
            if (entry[0] == L'=') {
                continue;  // Windows' own per-drive folders ("=C:=C:\...")
            }
            // A value the DOS set cannot hold is taken for a path (TEMP,
            // say): its folders by their aliases, never by a best fit.
            const std::wstring_view text(entry);
            const size_t equals = text.find(L'=');
            block += equals == std::wstring_view::npos || WideFitsOem(text)
                         ? OemFromWide(text)
                         : OemFromWide(text.substr(0, equals + 1)) + DosFormOfPath(std::wstring(text.substr(equals + 1)));
            block += '\0';
        }
        FreeEnvironmentStringsW(strings);
    }
    block += '\0';
    return block;
}

std::string WindowsDirectory() {
    if (const char* setting = std::getenv("SFX_WINDIR"); setting && *setting) {
        return DosFormOfPath(WideFromUtf8(setting));
    }
    return DosFormOfPath(GrowingPath([](wchar_t* buffer, DWORD size) {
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
    // A private profile is named by its full path: a bare name would be
    // looked for in the Windows directory.
    const char* privateFile = std::getenv("SFX_PROFILE");
    const std::wstring file = privateFile && *privateFile ? GrowingPath([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(WideFromUtf8(privateFile).c_str(), size, buffer, nullptr);
    }) : std::wstring();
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
    const std::wstring given = line;  // CreateProcessW may change its copy
    if (line.empty()) {
        return 2;
    }
    // Windows' own search order, without the current folder: the unzip-to
    // folder may be a shared one, where anyone can leave a program by the
    // name of a system one. NoDefaultCurrentDirectoryInExePath is Windows'
    // switch for that; it is set for this one search only.
    SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"1");
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    const DWORD error = GetLastError();
    SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", nullptr);
    if (!started) {
        return ExecError(error, given);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 33;
}

std::string CarriedPath(const std::string& utf8Path) {
    return CarriedFormOfGivenPath(WideFromUtf8(utf8Path));
}

std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            arguments.push_back(Utf8FromWide(words[i]));
        }
        LocalFree(words);
    }
    return arguments;
}

std::string CurrentDirectory() {
    return Utf8FromWide(GrowingPath([](wchar_t* buffer, DWORD size) {
        return GetCurrentDirectoryW(size, buffer);
    }));
}

}  // namespace native
