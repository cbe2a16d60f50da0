// Whole-file reads and the all-or-nothing write of the output.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

// The file's bytes; refuses (naming the file and the cause) when it cannot
// be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Writes the pieces one after the other to a temporary file beside path,
// makes it executable (0755 less the umask) and renames it into place, so
// that a failure leaves no output file and no temporary one.
void WriteExecutable(const std::string& path, std::initializer_list<std::span<const uint8_t>> pieces);

// Whether both paths name one existing file (same device and inode).
bool IsSameFile(const std::string& first, const std::string& second);
