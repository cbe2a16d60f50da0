// WinExec on the host: starts a program without a shell.
//
// The command line (Windows set) is split as Windows splits one: the
// program is the text up to the first blank, or the text between a leading
// pair of double quotes; the arguments follow the usual rules (blanks
// separate them, double quotes group, 2n backslashes before a quote give n
// and the quote delimits, 2n+1 give n and a literal quote, other
// backslashes are literal). The program name and every argument that is an
// absolute DOS path (a drive letter, a colon and a separator) are turned
// into host paths; other arguments are passed as they stand. No shell sees
// the line: ";", "$(...)" and backquotes are ordinary characters.
//
// A program name without a separator is looked for in each folder of PATH
// only, never in the current directory: that is the unzip-to folder, often a
// shared temporary folder where anyone may have left a program by the name
// of a common one. A name with a separator ("./setup.sh", "bin/install", an
// absolute path) is taken as it stands, relative to the current directory:
// that is how an archive's own program is run. An empty folder in PATH
// stands for no folder. The child is not waited for.
// Results: 33 and more on success; 2 file not found, 3 path not found, 5
// access denied, 8 out of memory, 11 not an executable format.
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/charsets.h"
#include "hosts/posix/host_paths.h"
#include "hosts/posix/posix_host.h"
#include "platform/platform_events.h"
#include "platform/win16.h"

extern char** environ;

namespace {

constexpr UINT ExecFileNotFound = 2;
constexpr UINT ExecPathNotFound = 3;
constexpr UINT ExecAccessDenied = 5;
constexpr UINT ExecOutOfMemory = 8;
constexpr UINT ExecBadFormat = 11;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits a command line into the program and its arguments.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    if (i == line.size()) {
        return words;
    }
    // The program: quotes only group, backslashes are literal.
    std::string program;
    if (line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        program = line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !IsBlank(line[i])) {
            program += line[i++];
        }
    }
    words.push_back(program);

    while (true) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    word += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    word += '"';  // "" inside quotes stands for one quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                word.append(backslashes, '\\');
                if (i < line.size() && (quoted || !IsBlank(line[i]))) {
                    word += line[i++];
                }
            }
        }
        words.push_back(word);
    }
    return words;
}

bool IsAbsoluteDosPath(const std::string& word) {
    return word.size() >= 3 && std::isalpha(static_cast<unsigned char>(word[0])) && word[1] == ':' &&
           (word[2] == '\\' || word[2] == '/');
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file to start for a program name, or empty with the error code.
std::string FindProgram(const std::string& program, UINT& error) {
    error = ExecFileNotFound;
    if (program.find('/') != std::string::npos) {
        if (IsRegularFile(program)) {
            return program;
        }
        const std::string folder = program.substr(0, program.find_last_of('/'));
        struct stat info;
        if (!folder.empty() && stat(folder.c_str(), &info) != 0) {
            error = ExecPathNotFound;
        }
        return "";
    }
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t colon = folders.find(':', start);
        std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        start = colon == std::string::npos ? folders.size() + 1 : colon + 1;
        const std::string candidate = folder + "/" + program;
        if (!folder.empty() && IsRegularFile(candidate)) {
            return candidate;
        }
    }
    return "";
}

UINT ExecErrorFromErrno(int error) {
    switch (error) {
    case ENOENT: return ExecFileNotFound;
    case ENOTDIR: return ExecPathNotFound;
    case EACCES: case EPERM: return ExecAccessDenied;
    case ENOMEM: case EAGAIN: return ExecOutOfMemory;
    default: return ExecBadFormat;
    }
}

UINT StartProgram(const char* commandLine) {
    std::vector<std::string> words = SplitCommandLine(AnsiToUtf8(commandLine ? commandLine : ""));
    if (words.empty() || words[0].empty()) {
        return ExecFileNotFound;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        if (i == 0 || IsAbsoluteDosPath(words[i])) {
            words[i] = HostPathFromUtf8DosForm(words[i]);
        }
    }
    UINT error;
    const std::string file = FindProgram(words[0], error);
    if (file.empty()) {
        return error;
    }
    if (access(file.c_str(), X_OK) != 0) {
        return ExecAccessDenied;
    }
    std::vector<char*> arguments;
    for (auto& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    pid_t child;
    const int result = posix_spawn(&child, file.c_str(), nullptr, nullptr, arguments.data(), environ);
    if (result != 0) {
        return ExecErrorFromErrno(result);
    }
    return static_cast<UINT>(33 + child % (0x10000 - 33));
}

}  // namespace

UINT PosixHost::Exec(const char* commandLine, UINT /*showCommand*/) {
    const UINT result = StartProgram(commandLine);
    char directory[4096];
    PlatformNotifyExec(commandLine ? commandLine : "", getcwd(directory, sizeof directory) ? directory : "",
                       result);
    return result;
}
