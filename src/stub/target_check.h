// What an unzip's creation of a file or folder would meet for its path
// alone, asked by the sinks of --list and --test, which create nothing and
// must still refuse every entry that an unzip would refuse.
#pragma once

#include <cstdint>

// 0 when the host would make a file or folder by this DOS-form path, else
// the DOS error its creation would meet: 3 (path not found) for a name
// that the host refuses (a ":" past the drive or a wildcard, on a POSIX
// host; Windows passes such entries over before their creation).
uint16_t TargetPathError(const char* dosPath);

// Whether a name on this DOS-form path is longer than a host folder holds
// (on a POSIX host, NAME_MAX bytes in the host's form; on Windows, the 255
// UTF-16 units that the Windows host refuses beyond): an unzip's creation
// of the file or folder fails there, as at a path too long for the file
// layer.
bool HoldsNameTooLong(const char* dosPath);
