// sleeper SECONDS: a Windows program that stays running for a while, so that
// its file is a running program's image (the in-use check's case).
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    Sleep(static_cast<DWORD>(argc > 1 ? std::atoi(argv[1]) : 60) * 1000);
    return 0;
}
