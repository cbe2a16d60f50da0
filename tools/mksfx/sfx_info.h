// mksfx --info: what a self-extractor holds and whether the stub will accept
// it.
#pragma once

#include <string>

// Prints the locator record's fields, the outcome of the stub's own checks
// (header CRC-32, end-record probe) and of a forward walk like the stub's,
// the settings and the entries. Returns 0 when every check passes, else 1.
int PrintSfxInfo(const std::string& path);
