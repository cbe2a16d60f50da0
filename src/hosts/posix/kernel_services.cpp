// Kernel services on the host: version, error mode, the program's own file,
// the environment and the Windows directory.
//
// GetVersion: low word 0x5F03 (3.95: long names present) unless SFX_WINVER
// gives another number (decimal or 0x hex, e.g. 0x0A03); high word 0.
// GetWindowsDirectory: SFX_WINDIR, else $HOME, else the root, in DOS form.
// SetErrorMode with SEM_FAILCRITICALERRORS: a write past the file-size limit
// comes back as a failed write (SIGXFSZ ignored) instead of ending the
// process, so the program shows its message and its exit code.
#include <sys/auxv.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "hosts/posix/host_paths.h"
#include "hosts/posix/module_list.h"
#include "hosts/posix/posix_host.h"
#include "platform/charsets.h"
#include "platform/host_answers.h"

extern char** environ;

namespace {

UINT errorMode = 0;

// The longest path the DOS services take (260 bytes with the NUL): the own
// path is given aliases where it is longer, so the file layer can open it.
constexpr size_t DosPathLimit = 259;

// The running executable's file: what /proc says, else (no /proc, as in a
// bare chroot) the name it was started by, which the kernel keeps, made
// absolute against the current folder. The program asks at start-up,
// before it changes folders.
std::string OwnExecutable() {
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        return std::string(exe, static_cast<size_t>(length));
    }
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started == nullptr || *started == '\0') {
        return "";
    }
    if (*started == '/' || getcwd(exe, sizeof exe) == nullptr) {
        return started;
    }
    return std::string(exe) + "/" + started;
}

}  // namespace

DWORD PosixHost::Version() {
    return HostVersion();
}

UINT PosixHost::SetErrorMode(UINT mode) {
    const UINT previous = errorMode;
    errorMode = mode;
    std::signal(SIGXFSZ, (mode & SEM_FAILCRITICALERRORS) != 0 ? SIG_IGN : SIG_DFL);
    return previous;
}

// A module handle from GetModuleHandle gives that module's file in the
// spelling it was looked up with; any other handle is the program's own
// instance, whose file is the running executable.
int PosixHost::ModuleFileName(HMODULE module, char* fileName, int size) {
    if (const std::string* spelling = ModuleSpelling(module)) {
        return CopyBounded(*spelling, fileName, size);
    }
    const std::string exe = OwnExecutable();
    const size_t limit = size > 0 && static_cast<size_t>(size - 1) < DosPathLimit ? static_cast<size_t>(size - 1)
                                                                                   : DosPathLimit;
    return CopyBounded(exe.empty() ? "" : DosPathFromHost(exe, limit), fileName, size);
}

// The process environment in the DOS set: NUL-terminated strings, ended by
// an empty one. A value that names existing folders the sets cannot carry
// (TEMP under "Загрузки", say) comes with their aliases. The block stays
// valid until the next call.
const char* PosixHost::DosEnvironment() {
    static std::string block;
    block.clear();
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string_view::npos && equals + 1 < text.size() && text[equals + 1] == '/' &&
            !Utf8FitsOem(text)) {
            block += Utf8ToOem(std::string(text.substr(0, equals + 1)) + CarriedHostPath(text.substr(equals + 1)));
        } else {
            block += Utf8ToOem(text);
        }
        block += '\0';
    }
    block += '\0';
    return block.c_str();
}

UINT PosixHost::WindowsDirectory(char* buffer, UINT size) {
    const char* setting = std::getenv("SFX_WINDIR");
    const char* home = std::getenv("HOME");
    const std::string folder = DosPathFromHost(setting && *setting ? setting : home && *home ? home : "/");
    return AnswerWindowsDirectory(folder, buffer, size);
}

std::string PosixHost::CarriedPath(std::string_view utf8Path) {
    return CarriedHostPath(utf8Path);
}
