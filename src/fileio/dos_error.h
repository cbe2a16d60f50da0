// What the file-layer operations share: the error translation and the
// private path copies.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets LastErrno from LastDosError and returns the operation's result:
// 0 -> 0 and 0; 2, 3 -> ENOENT (2); 4 -> EMFILE (24); any other -> EACCES
// (13); -1 for every error.
int16_t TranslateDosError();

// The private copy every path operation hands to the services.
constexpr size_t PrivatePathSize = 260;  // 259 characters and the NUL

// Copies path into copy. A longer path is not cut (that would name another
// file): the copy fails, LastDosError becomes 3 (path not found) and the
// caller reports it through TranslateDosError without calling a service.
bool CopyPathPrivately(char (&copy)[PrivatePathSize], const char* path);
