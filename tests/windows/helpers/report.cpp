// report CODE ARGS...: prints "program of FOLDER ran in CURRENT with:
// CODE ARGS..." (FOLDER the last name of the folder of its own file,
// CURRENT that of the current folder) and exits with CODE, as the
// end-to-end tests' setup.sh does on POSIX.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The last name of a path, up to its last separator (or the end).
std::string LastName(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
        path.pop_back();
    }
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // lines end in a line feed, as on POSIX
    char own[MAX_PATH], current[MAX_PATH];
    GetModuleFileNameA(nullptr, own, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, current);
    std::string folder = own;
    folder = folder.substr(0, folder.find_last_of("\\/"));
    std::printf("program of %s ran in %s with:", LastName(folder).c_str(), LastName(current).c_str());
    for (int i = 1; i < argc; ++i) {
        std::printf(" %s", argv[i]);
    }
    std::printf("\n");
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
