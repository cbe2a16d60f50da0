// The locator record as the build step sees it in the file: found by its
// signature, filled in, and covered by the header CRC-32. The record's
// layout is that of formats/locator_record.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/locator_record.h"
#include "formats/locator_signature.h"

constexpr size_t NoRecord = SIZE_MAX;

// The offset of the first whole signature in bytes at or after `from`, or
// NoRecord.
size_t FindLocatorSignature(std::span<const uint8_t> bytes, size_t from = 0);

// The CRC-32 of the header bytes with the four HeaderCrc bytes of the record
// at recordOffset taken as zero, and in a Windows image the fields that
// signing writes (formats/pe_layout.h). The record must lie wholly in the
// header.
uint32_t HeaderCrc(std::span<const uint8_t> header, size_t recordOffset);

// The record's fields as stored in the file at recordOffset.
LocatorRecord ReadLocatorRecord(std::span<const uint8_t> bytes, size_t recordOffset);

// Fills in the record at recordOffset of the header (the whole of
// [0, HeaderLength)): the three offsets first, the HeaderCrc over them last.
void FillLocatorRecord(std::span<uint8_t> header, size_t recordOffset, uint32_t settingsOffset,
                       uint32_t endRecordOffset);
