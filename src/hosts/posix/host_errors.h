// The DOS error code of a host failure (errno), for the POSIX host's DOS
// services.
#pragma once

#include <cstdint>
#include <string>

// The DOS code of errno error met on hostPath (empty: no path, or none
// that matters). ENOENT is "file not found" when the folder that should
// hold the name is there, "path not found" when it is not.
uint16_t DosErrorFromErrno(int error, const std::string& hostPath);
