// A raw deflate stream made by zlib, the oracle nobody here wrote: for the
// tests' images and settings blocks and for the fuzz harness, which packs
// settings as mksfx does. Level 0 gives stored blocks, which the decoder
// copies without building a single table.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& input, int level = Z_BEST_COMPRESSION) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(input.size())) + 16);
    z.next_in = const_cast<uint8_t*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
