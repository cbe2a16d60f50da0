// The Windows stub's console (see windows_console.h).
#ifdef _WIN32
#include "stub/windows_console.h"

#include <windows.h>

#include <cstdio>

#include "formats/utf16.h"

namespace {

// A standard handle that leads somewhere: a pipe, a file, a device (NUL),
// a console. A program of the Windows subsystem started from a console
// usually has none, and no console either until it attaches to its
// parent's.
bool Usable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

bool AttachParentConsole() {
    const bool input = Usable(STD_INPUT_HANDLE);
    const bool output = Usable(STD_OUTPUT_HANDLE);
    const bool error = Usable(STD_ERROR_HANDLE);
    if ((input && output && error) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return output || error;
    }
    if (!output) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!error) {
        std::freopen("CONOUT$", "w", stderr);
    }
    if (!input) {
        std::freopen("CONIN$", "r", stdin);
    }
    return true;
}

void ShowInMessageBox(const std::string& text, bool error) {
    MessageBoxW(nullptr, Utf16FromUtf8(text).c_str(), L"Orvane Self-Extractor",
                MB_OK | (error ? MB_ICONSTOP : MB_ICONINFORMATION));
}

#endif
