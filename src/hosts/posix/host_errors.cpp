#include "hosts/posix/host_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos_codes.h"

namespace {

uint16_t MissingNameCode(const std::string& hostPath) {
    const size_t slash = hostPath.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat info;
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ErrorFileNotFound
                                                                        : ErrorPathNotFound;
}

}  // namespace

uint16_t DosErrorFromErrno(int error, const std::string& hostPath) {
    switch (error) {
    case ENOENT: return hostPath.empty() ? ErrorPathNotFound : MissingNameCode(hostPath);
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return ErrorPathNotFound;
    case EMFILE: case ENFILE: return ErrorTooManyOpenFiles;
    case EACCES: case EPERM: case EEXIST: case EISDIR: case EROFS: case ETXTBSY:
    case EBUSY: case ENOTEMPTY: return ErrorAccessDenied;
    case EBADF: return ErrorInvalidHandle;
    case ENOMEM: return ErrorNotEnoughMemory;
    case EXDEV: return ErrorNotSameDevice;
    case ENOSPC: case EFBIG: case EDQUOT: return ErrorDiskFull;
    case EINVAL: return ErrorSeek;
    default: return ErrorGeneralFailure;
    }
}
