#include "inflate/crc32.h"

#include "startup/extractor_state.h"

uint32_t CrcTable[256];

// Entry n is n put through eight steps of the reflected polynomial: shift
// right by one bit, and XOR with 0xEDB88320 when the bit shifted out was 1.
void BuildCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t value = n;
        for (int step = 0; step < 8; ++step) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        CrcTable[n] = value;
    }
}

// One table step per byte: the low byte of the running value, combined
// with the next input byte, selects what is folded into the rest.
void CrcAccumulate(const uint8_t* bytes, uint32_t count) {
    uint32_t crc = state.runningCrc;
    for (uint32_t i = 0; i < count; ++i) {
        crc = (crc >> 8) ^ CrcTable[(crc ^ bytes[i]) & 0xFF];
    }
    state.runningCrc = crc;
}
