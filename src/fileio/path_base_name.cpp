// PathBaseName: where the base name of a path starts.
#include "fileio/path_base_name.h"

#include <cstring>

#include "formats/dos_path.h"

// The scan runs from the last character back to the second: the first
// character is never a separator for this purpose, so "\NAME" is its own
// base name, and "DIR\" has an empty one.
const char* PathBaseName(const char* path) {
    for (size_t i = std::strlen(path); i-- > 1;) {
        if (IsSeparator(path[i])) {
            return path + i + 1;
        }
    }
    return path;
}

char* PathBaseName(char* path) {
    return const_cast<char*>(PathBaseName(static_cast<const char*>(path)));
}
