#include "stub/target_check.h"

#include <string>

#include "platform/dos_protocol.h"
#ifndef _WIN32
#include <climits>

#include "hosts/posix/host_paths.h"
#endif

namespace {

#ifndef _WIN32
// Whether a name of the host path is longer than a folder holds (the
// creation's ENAMETOOLONG).
bool HasOverlongName(const std::string& hostPath) {
    size_t start = 0;
    while (start <= hostPath.size()) {
        size_t end = hostPath.find('/', start);
        if (end == std::string::npos) {
            end = hostPath.size();
        }
        if (end - start > NAME_MAX) {
            return true;
        }
        start = end + 1;
    }
    return false;
}
#endif

}  // namespace

uint16_t TargetPathError(const char* dosPath) {
#ifndef _WIN32
    if (HostPathFromDos(dosPath != nullptr ? dosPath : "").empty()) {
        return ErrorPathNotFound;
    }
#else
    (void)dosPath;
#endif
    return 0;
}

bool HoldsNameTooLong(const char* dosPath) {
#ifndef _WIN32
    return HasOverlongName(HostPathFromDos(dosPath != nullptr ? dosPath : ""));
#else
    (void)dosPath;
    return false;
#endif
}
