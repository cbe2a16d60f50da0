// kernel32 for the Windows host (see native_kernel.h).
#include "hosts/windows/native_kernel.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "formats/dos_path.h"
#include "hosts/windows/dos_form.h"
#include "hosts/windows/file_identity.h"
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

// The program a command line names: its first word, or the text between a
// leading pair of double quotes.
std::wstring ProgramName(const std::wstring& line) {
    const size_t start = line.find_first_not_of(L" \t");
    if (start == std::wstring::npos) {
        return {};
    }
    if (line[start] == L'"') {
        const size_t close = line.find(L'"', start + 1);
        return line.substr(start + 1, close == std::wstring::npos ? std::wstring::npos : close - start - 1);
    }
    return line.substr(start, line.find_first_of(L" \t", start) - start);
}

// A path that does not depend on the current folder: from the root of a
// drive ("C:\X"), of the current drive ("\X"), or a network share.
bool NamesFixedFolder(const std::wstring& path) {
    return (!path.empty() && IsSeparator(path[0])) ||
           (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]));
}

// The name with ".exe" appended when its last component has no extension,
// as CreateProcess completes a program's name.
std::wstring WithExtension(const std::wstring& name) {
    const size_t slash = name.find_last_of(L"\\/");
    const size_t dot = name.find_last_of(L'.');
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? name : name + L".exe";
}

bool IsPlainFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring FullPath(const std::wstring& path) {
    return GrowingPath([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
}

// Whether path is a plain file, no link, that this unzip wrote
// (written_files.h).
bool WrittenByThisUnzip(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    FileIdentity identity;
    const bool plain = GetFileInformationByHandle(file, &information) &&
                       (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    const bool ours = plain && IdentityOfHandle(file, identity) && WrittenHere(identity);
    CloseHandle(file);
    return ours;
}

// The folders where a bare program name is looked for: the system folders
// (System32, System, the Windows folder), then those of PATH that do not
// depend on the current folder. Never the program's own folder, never the
// current one.
std::vector<std::wstring> SearchFolders() {
    std::vector<std::wstring> folders;
    const std::wstring system = GrowingPath([](wchar_t* buffer, DWORD size) {
        return GetSystemDirectoryW(buffer, size);
    });
    const std::wstring windows = GrowingPath([](wchar_t* buffer, DWORD size) {
        return GetWindowsDirectoryW(buffer, size);
    });
    for (const std::wstring& folder : {system, windows.empty() ? windows : windows + L"\\System", windows}) {
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    const std::wstring path = GrowingPath([](wchar_t* buffer, DWORD size) {
        return GetEnvironmentVariableW(L"PATH", buffer, size);
    });
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(L';', start), path.size());
        std::wstring folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        if (NamesFixedFolder(folder)) {
            folders.push_back(folder);
        }
    }
    return folders;
}

// The file to start for a program name (with ".exe" completed): from the
// current folder only a file that this unzip wrote; a bare name else from
// the search folders; a name with a separator from a fixed folder as it
// stands. Empty, with WinExec's code, when there is none.
std::wstring FindProgram(const std::wstring& name, uint16_t& error) {
    error = 2;
    if (name.empty()) {
        return {};
    }
    const std::wstring program = WithExtension(name);
    const bool bare = program.find_first_of(L"\\/") == std::wstring::npos && program.find(L':') == std::wstring::npos;
    if (NamesFixedFolder(program)) {
        if (IsPlainFile(program)) {
            return program;
        }
    } else {
        const std::wstring here = FullPath(program);
        if (!here.empty() && WrittenByThisUnzip(here)) {
            return here;
        }
        if (bare) {
            for (const std::wstring& folder : SearchFolders()) {
                const std::wstring candidate = folder + (IsSeparator(folder.back()) ? L"" : L"\\") + program;
                if (IsPlainFile(candidate)) {
                    return candidate;
                }
            }
            return {};
        }
        if (IsPlainFile(program)) {
            error = 5;  // somebody else's file in the current folder
            return {};
        }
    }
    const size_t slash = program.find_last_of(L"\\/");
    const std::wstring folder = program.substr(0, slash == 0 ? 1 : slash);
    if (slash != std::wstring::npos && GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = 3;
    }
    return {};
}

// WinExec's code for a failed CreateProcess.
uint16_t ExecError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return 2;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_DIRECTORY: return 3;
    case ERROR_ACCESS_DENIED: return 5;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return 8;
    default: return 11;
    }
}

// The program's own standard streams, made inheritable for a child; null
// where the program has none.
struct InheritedStreams {
    InheritedStreams() {
        const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            const HANDLE own = GetStdHandle(which[i]);
            if (own != nullptr && own != INVALID_HANDLE_VALUE &&
                DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &streams[i], 0, TRUE,
                                DUPLICATE_SAME_ACCESS)) {
                any = true;
            } else {
                streams[i] = nullptr;
            }
        }
    }
    ~InheritedStreams() {
        for (HANDLE stream : streams) {
            if (stream != nullptr) {
                CloseHandle(stream);
            }
        }
    }
    InheritedStreams(const InheritedStreams&) = delete;
    InheritedStreams& operator=(const InheritedStreams&) = delete;

    HANDLE streams[3] = {};
    bool any = false;
};

HANDLE startedProcess = nullptr;  // the last program started and not waited for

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
    uint16_t error = 0;
    const std::wstring program = FindProgram(ProgramName(line), error);
    if (program.empty()) {
        return error;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCommand;
    const InheritedStreams inherited;
    if (inherited.any) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = inherited.streams[0];
        startup.hStdOutput = inherited.streams[1];
        startup.hStdError = inherited.streams[2];
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherited.any, 0, nullptr, nullptr,
                        &startup, &process)) {
        return ExecError(GetLastError());
    }
    CloseHandle(process.hThread);
    if (startedProcess != nullptr) {
        CloseHandle(startedProcess);
    }
    startedProcess = process.hProcess;
    return 33;
}

std::string CarriedPath(const std::string& utf8Path) {
    return CarriedFormOfGivenPath(WideFromUtf8(utf8Path));
}

bool WroteInThisUnzip(const std::string& dosPath) {
    return AnyFileWritten() && WrittenByThisUnzip(WideFromOem(dosPath));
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

bool WaitForStartedProgram(uint32_t& exitCode) {
    if (startedProcess == nullptr) {
        return false;
    }
    DWORD code = 0;
    const bool ended = WaitForSingleObject(startedProcess, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(startedProcess, &code);
    CloseHandle(startedProcess);
    startedProcess = nullptr;
    exitCode = code;
    return ended;
}

std::string CurrentDirectory() {
    return Utf8FromWide(GrowingPath([](wchar_t* buffer, DWORD size) {
        return GetCurrentDirectoryW(size, buffer);
    }));
}

}  // namespace native
