// The two checks the start-up makes on its own file before trusting it.
#pragma once

#include <cstdint>

#include "state/own_locator_record.h"

// Verifies the CRC-32 of [0, length) of the own file, with the HeaderCrc
// bytes of the first copy of the record's signature taken as zero. Returns
// 0, or calls HeaderCorrupt.
uint16_t CheckHeader(uint32_t length, uint32_t crc, const volatile LocatorRecord& record);

// When the record names an end-record offset, checks that the ZIP end record
// starts there; otherwise text slot 27 through FatalMessage.
void ProbeEndRecord();
