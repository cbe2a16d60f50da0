// The ZIP CRC-32: reflected polynomial 0xEDB88320, initial value all ones,
// final value complemented. Callers set the register (state.runningCrc, or
// a decoder's runningCrc) to 0xFFFFFFFF before the first byte and
// complement it after the last.
#pragma once

#include <cstdint>

// 256 entries in a 1 KiB block of its own.
extern uint32_t CrcTable[256];

// Builds CrcTable and the tables derived from it, the only tables that all
// decoders share: once, first thing at start-up, before any thread that
// decodes is started; they are only read afterwards. Building them again
// writes the same values.
void BuildCrcTable();

// Updates state.runningCrc in place for each of count bytes. The count is 32
// bits wide so that a header above 64 KiB is summed in one run.
void CrcAccumulate(const uint8_t* bytes, uint32_t count);

// The same step on the register crc.
void CrcAccumulate(uint32_t& crc, const uint8_t* bytes, uint32_t count);

// The register after first's bytes and then second's, where second is the
// register of secondBytes bytes summed from a register of 0: the CRC-32 is
// linear, so pieces summed apart (on other threads) join in order.
uint32_t CrcJoin(uint32_t first, uint32_t second, uint64_t secondBytes);
