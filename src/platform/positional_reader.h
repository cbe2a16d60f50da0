// Reads of a file at given positions, from any thread: for decoders that
// work beside the program's own reads of its file and must not move them.
#pragma once

#include <cstdint>

class PositionalReader {
public:
    virtual ~PositionalReader() = default;
    // Reads up to size bytes at offset into buffer: the count read (less
    // than size only at the end of the file), or -1 on failure. May be
    // called from several threads at once.
    virtual int32_t ReadAt(uint64_t offset, void* buffer, uint32_t size) = 0;
};
