// The searches of the POSIX host's DOS services (4Eh, 714Eh): the first
// host entry that a path names.
//
// Only plain files and folders exist for the searches; no host entry is
// hidden or system. A file without write permission has the read-only
// attribute, every other plain file the archive attribute. A symbolic link
// to a folder is that folder; any other link, a dangling one included, is a
// plain file by its own name (a write replaces the link itself). Wildcards
// match without regard to case, and "*.*" matches every name, also one
// without a dot, as on DOS.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_protocol.h"

// The first entry that matches a host path whose last component may hold
// the wildcards * and ?, among those the attributes allow: 0 with found
// filled in (its times from the host's, in local time), or the DOS error.
uint16_t FindHostEntry(const std::string& hostPath, uint8_t allowed, DosFoundEntry& found);
