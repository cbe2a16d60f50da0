// touch FILE...: makes each file (empty) when it is missing, as the POSIX
// touch that the end-to-end tests' run-after commands name.
#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::FILE* file = std::fopen(argv[i], "ab")) {
            std::fclose(file);
        }
    }
    return 0;
}
