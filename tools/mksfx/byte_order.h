// Little-endian fields, as every number of the ZIP records and of the
// locator record is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline uint16_t Get16(const uint8_t* at) {
    return uint16_t(at[0] | at[1] << 8);
}

inline uint32_t Get32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

inline void Put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

inline void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = uint8_t(value >> (8 * i));
    }
}

inline void Append16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void Append32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

inline void AppendBytes(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) {
    out.insert(out.end(), bytes, bytes + count);
}
