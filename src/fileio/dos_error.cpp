// The file layer's error variables, its error translation and its private
// path copies.
#include "fileio/dos_error.h"

#include <cstring>

#include "fileio/file_layer.h"
#include "platform/dos_codes.h"
#include "platform/process_globals.h"

uint16_t LastDosError = 0;
int16_t LastErrno = 0;

namespace {

const GlobalsReset globalsReset([] {
    LastDosError = 0;
    LastErrno = 0;
});

}  // namespace

int16_t TranslateDosError() {
    switch (LastDosError) {
    case 0:
        LastErrno = 0;
        return 0;
    case ErrorFileNotFound:
    case ErrorPathNotFound:
        LastErrno = 2;  // ENOENT
        break;
    case ErrorTooManyOpenFiles:
        LastErrno = 24;  // EMFILE
        break;
    default:
        LastErrno = 13;  // EACCES
        break;
    }
    return -1;
}

bool CopyPathPrivately(char (&copy)[PrivatePathSize], const char* path) {
    const size_t length = std::strlen(path);
    if (length >= PrivatePathSize) {
        LastDosError = ErrorPathNotFound;
        return false;
    }
    std::memcpy(copy, path, length + 1);
    return true;
}
