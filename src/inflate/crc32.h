// The ZIP CRC-32: reflected polynomial 0xEDB88320, initial value all ones,
// final value complemented. Callers set state.runningCrc to 0xFFFFFFFF
// before the first byte and complement it after the last.
#pragma once

#include <cstdint>

// 256 entries in a 1 KiB block of its own; built once, first thing at start-up.
extern uint32_t CrcTable[256];

void BuildCrcTable();

// Updates state.runningCrc in place for each of count bytes. The count is 32
// bits wide so that a header above 64 KiB is summed in one run.
void CrcAccumulate(const uint8_t* bytes, uint32_t count);
