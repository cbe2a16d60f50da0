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
// Which file is started: the current directory is the unzip-to folder,
// often a shared temporary folder, where anyone may have left a file by the
// name of the archive's own program or of a common one. So a program is
// taken from there only when this process wrote that very file
// (written_files.h: the same device and inode, a plain file, the process's
// user its owner), and then it is made executable (x where r is, less the
// umask; no set-id bit), whatever modes its archive gave it:
// - a bare name ("setup.sh") is that file in the current directory, else
//   the first plain file of that name in the absolute folders of PATH
//   (empty and relative folders of PATH stand for none);
// - a relative name with a separator ("./setup.sh", "bin/install") must
//   be such a file; any other file there is refused (access denied);
// - an absolute name is taken as it stands.
// The child gets the full path, the environment, and the standard streams;
// SIGXFSZ, which the program may ignore, is back at its default in the
// child. It is not waited for; WaitForStartedProgram waits for the last
// one started.
// Results: 33 and more on success; 2 file not found, 3 path not found, 5
// access denied, 8 out of memory, 11 not an executable format.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/charsets.h"
#include "hosts/posix/host_paths.h"
#include "hosts/posix/posix_host.h"
#include "posix/retry_interrupted.h"
#include "platform/platform_events.h"
#include "platform/win16.h"
#include "platform/written_files.h"

extern char** environ;

namespace {

pid_t started = -1;  // the last program started and not waited for

// From the start of the program until the end of its wait, a SIGTERM or
// SIGHUP sent to this process alone is passed on to it, so that it ends and
// the wait ends with it (what follows the wait, an installer's clean-up,
// still runs); Ctrl-C reaches it from the terminal by itself, and here it is
// ignored. The two signals are held back while the program is started, so
// that none falls between its start and the handlers.
volatile std::sig_atomic_t passedTo = 0;
struct sigaction handlersBefore[3];
const int PassedSignals[3] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void PassSignalOn(int signal) {
    if (passedTo > 0) {
        kill(static_cast<pid_t>(passedTo), signal);
    }
}

void PassSignalsTo(pid_t child) {
    const bool passing = passedTo > 0;
    passedTo = child;
    if (passing) {
        return;  // the handlers are in place already
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) {
        action.sa_handler = PassedSignals[i] == SIGINT ? SIG_IGN : PassSignalOn;
        sigaction(PassedSignals[i], &action, &handlersBefore[i]);
    }
}

void StopPassingSignals() {
    for (int i = 0; i < 3; ++i) {
        sigaction(PassedSignals[i], &handlersBefore[i], nullptr);
    }
    passedTo = 0;
}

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

// Whether the file at path (relative to the current directory) is a plain
// file that this process wrote: not a link, owned by the process's user
// (an inode that was freed and taken again by someone else's file is not
// ours), of an identity that the DOS services remembered. info: its status.
bool WrittenByThisProcess(const std::string& path, struct stat& info) {
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           WrittenHere({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
}

// Makes a file of ours executable: x where r is, less the umask; the
// set-id and sticky bits go.
void MakeExecutable(const std::string& path, const struct stat& info) {
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = (info.st_mode & 0777) | (((info.st_mode & 0444) >> 2) & ~mask);
    if (mode != (info.st_mode & 07777)) {
        chmod(path.c_str(), mode);
    }
}

// The full path of a file named relative to the current directory.
std::string FullPath(const std::string& relative) {
    char directory[4096];
    if (getcwd(directory, sizeof directory) == nullptr) {
        return relative;
    }
    return std::string(directory) + (relative.rfind("./", 0) == 0 ? relative.substr(1) : "/" + relative);
}

// The folder of PATH where a bare name is found: the first absolute one
// that holds a plain file of that name; empty when none does.
std::string SearchPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t colon = folders.find(':', start);
        const std::string folder =
            folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        start = colon == std::string::npos ? folders.size() + 1 : colon + 1;
        const std::string candidate = folder + "/" + program;
        if (folder.starts_with('/') && IsRegularFile(candidate)) {
            return candidate;
        }
    }
    return "";
}

// The file to start for a program name (host form), or empty with the
// error code.
std::string FindProgram(const std::string& program, UINT& error) {
    error = ExecFileNotFound;
    struct stat info;
    const bool bare = program.find('/') == std::string::npos;
    if (!program.starts_with('/') && WrittenByThisProcess(program, info)) {
        MakeExecutable(program, info);
        return FullPath(program);
    }
    if (bare) {
        return SearchPath(program);
    }
    if (IsRegularFile(program)) {
        if (!program.starts_with('/')) {
            error = ExecAccessDenied;  // somebody else's file in the current folder
            return "";
        }
        return program;
    }
    const std::string folder = program.substr(0, program.find_last_of('/'));
    if (!folder.empty() && stat(folder.c_str(), &info) != 0) {
        error = ExecPathNotFound;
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
    sigset_t held, mask;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, &mask);
    posix_spawnattr_t attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child;
    const int result = posix_spawn(&child, file.c_str(), nullptr, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result == 0) {
        PassSignalsTo(child);
        started = child;
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (result != 0) {
        return ExecErrorFromErrno(result);
    }
    return static_cast<UINT>(33 + child % (0x10000 - 33));
}

}  // namespace

// The program sees the unzip's files complete.
UINT PosixHost::Exec(const char* commandLine, UINT /*showCommand*/) {
    AwaitHostWriters();
    const UINT result = StartProgram(commandLine);
    char directory[4096];
    PlatformNotifyExec(commandLine ? commandLine : "", getcwd(directory, sizeof directory) ? directory : "",
                       result);
    return result;
}

bool PosixHost::WaitForStartedProgram(int& exitCode) {
    if (started < 0) {
        return false;
    }
    int status = 0;
    const pid_t ended = RetryInterrupted([&] { return waitpid(started, &status, 0); });
    StopPassingSignals();
    started = -1;
    if (ended < 0) {
        return false;
    }
    exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return true;
}
