// no-console: runs a program as Explorer or a shortcut starts one: with no
// console and no standard handles. Waits for it and exits with its exit
// code (255 when it could not be started).
//
//   no-console PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <string>

int main() {
    // The command line after this program's own name, as it was given.
    std::wstring line = GetCommandLineW();
    size_t at = 0;
    const bool quoted = !line.empty() && line[0] == L'"';
    at = quoted ? line.find(L'"', 1) + 1 : line.find(L' ');
    at = at == std::wstring::npos ? line.size() : line.find_first_not_of(L' ', at);
    std::wstring rest = at == std::wstring::npos ? L"" : line.substr(at);
    FreeConsole();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, rest.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &process)) {
        return 255;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
