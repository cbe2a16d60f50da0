// The locator record's signature as a constant, for the build step, which
// searches a stub for it, and for the tests. The stub itself spells the
// bytes out only in its one record's initialiser (see locator_record.h), so
// no code of the stub includes this file.
#pragma once

#include <cstdint>

constexpr uint8_t LocatorSignature[8] = {'q', 'x', 'v', 0x01, 's', 'f', 'x', 0x02};
