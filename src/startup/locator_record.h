// The locator record: the small record in the stub's initialised data that
// tells where the header ends, where the settings block starts and where the
// ZIP end record lies. The build step (mksfx) fills it in the file; the stub
// only reads it from its own loaded data.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct LocatorRecord {
    uint8_t signature[8];     // "qxv" 0x01 "sfx" 0x02
    uint32_t headerCrc;       // CRC-32 of [0, headerLength), these 4 bytes as zero
    uint32_t headerLength;    // file offset of the ZIP data
    uint32_t settingsOffset;  // file offset of the settings block, 0 when none
    uint32_t endRecordOffset; // file offset of the ZIP end record, 0: not probed
};
#pragma pack(pop)
static_assert(sizeof(LocatorRecord) == 24);

constexpr int LocatorCrcOffset = 8;  // where headerCrc lies inside the record

// The stub's own record. Read through a volatile view so that the compiler
// never folds the placeholder values into the code.
const volatile LocatorRecord& OwnLocatorRecord();
