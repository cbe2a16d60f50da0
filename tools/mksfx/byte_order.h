// Little-endian fields (formats/little_endian.h), and the appending of raw
// bytes that the build step's writers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/little_endian.h"

inline void AppendBytes(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) {
    out.insert(out.end(), bytes, bytes + count);
}
