// The locator record: the small record in the stub's initialised data that
// tells where the header ends, where the settings block starts and where
// the ZIP end record lies. The build step (mksfx) finds it in the stub's
// file by its signature and fills it in; the stub reads it from its own
// loaded data. Its numbers are little-endian.
//
// The stub spells the signature out in the initialiser of its one record
// (state/own_locator_record.cpp) and nowhere else: a second copy of the
// bytes, a constant array copied at run time say, would be a second match
// for the build step's search, and the build step (and the stub's own
// build, check_locator.cmake) refuse a stub in which the signature occurs
// more than once. The stub's header check takes the signature from the
// record itself. The signature as a constant, for the build step and the
// tests, is in locator_signature.h, which no code of the stub includes: some
// builds (the sanitizers') emit a namespace-scope constant in every file that
// includes its header, used or not.
#pragma once

#include <cstddef>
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

// Field offsets inside the record.
constexpr size_t LocatorCrcOffset = offsetof(LocatorRecord, headerCrc);
constexpr size_t LocatorHeaderLengthOffset = offsetof(LocatorRecord, headerLength);
constexpr size_t LocatorSettingsOffsetOffset = offsetof(LocatorRecord, settingsOffset);
constexpr size_t LocatorEndRecordOffsetOffset = offsetof(LocatorRecord, endRecordOffset);
