#include "stub/target_check.h"

#include <string>

#include "formats/path_names.h"
#include "platform/dos_protocol.h"
#ifdef _WIN32
#include "hosts/windows/entry_names.h"
#include "hosts/windows/wide_text.h"
#else
#include <climits>

#include "hosts/posix/host_paths.h"
#endif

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
    // The creation's ENAMETOOLONG.
    const std::string hostPath = HostPathFromDos(dosPath != nullptr ? dosPath : "");
    return LongestName(std::string_view(hostPath), [](char c) { return c == '/'; }) > NAME_MAX;
#else
    return HoldsNameTooLongForWindows(WideFromOem(dosPath != nullptr ? dosPath : ""));
#endif
}
