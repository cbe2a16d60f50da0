// The fields of an entry that its local and central headers carry, beside
// its name, extra fields and comment.
#pragma once

#include <cstdint>

struct EntryFields {
    uint16_t versionMadeBy;
    uint16_t versionNeeded;
    uint16_t flags;
    uint16_t method;
    uint16_t time;  // DOS format
    uint16_t date;  // DOS format
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t internalAttributes;
    uint32_t externalAttributes;
    // The local header's own copies, which may differ from the central ones.
    uint16_t localVersionNeeded;
    uint16_t localFlags;
    uint16_t localTime;
    uint16_t localDate;
};
