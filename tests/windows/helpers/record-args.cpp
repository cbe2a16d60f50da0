// record-args ARGS...: writes the count of its arguments and each of them,
// one a line, to the file that ARGS_FILE names, as the test's shell script
// of the same name does on POSIX.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* path = std::getenv("ARGS_FILE");
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) {
        return 1;
    }
    std::fprintf(file, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i) {
        std::fprintf(file, "%s\n", argv[i]);
    }
    std::fclose(file);
    return 0;
}
