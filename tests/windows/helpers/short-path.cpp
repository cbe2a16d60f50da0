// short-path PATH: prints the full path of an existing file or folder in
// its short form (each component's 8.3 alias), as the program hands its
// own path to the archive utility.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    wchar_t wide[MAX_PATH], full[MAX_PATH], alias[MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, wide, MAX_PATH) ||
        !GetFullPathNameW(wide, MAX_PATH, full, nullptr) || !GetShortPathNameW(full, alias, MAX_PATH)) {
        return 1;
    }
    char utf8[4 * MAX_PATH];
    WideCharToMultiByte(CP_UTF8, 0, alias, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s", utf8);
    return 0;
}
