// sleeper SECONDS [MARK]: a Windows program that stays running for a while,
// so that its file is a running program's image (the in-use check's case).
// Once running it makes the file MARK, so that a test knows when it is.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc > 2) {
        if (std::FILE* mark = std::fopen(argv[2], "wb")) {
            std::fclose(mark);
        }
    }
    Sleep(static_cast<DWORD>(argc > 1 ? std::atoi(argv[1]) : 60) * 1000);
    return 0;
}
