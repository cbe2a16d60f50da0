// gate OPEN DONE: waits until the file OPEN exists (at most 20 s), then
// makes the file DONE, as the end-to-end tests' gate.sh does on POSIX.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    for (int i = 0; i < 200 && GetFileAttributesA(argv[1]) == INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(100);
    }
    if (std::FILE* done = std::fopen(argv[2], "wb")) {
        std::fclose(done);
    }
    return 0;
}
