#include "locator.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "formats/pe_layout.h"

size_t FindLocatorSignature(std::span<const uint8_t> bytes, size_t from) {
    // An iterator past the end would be invalid; from equal to the size is allowed and finds
    // nothing.
    if (from > bytes.size()) {
        return NoRecord;
    }
    auto found = std::search(bytes.begin() + from, bytes.end(), std::begin(LocatorSignature),
                             std::end(LocatorSignature));
    return found == bytes.end() ? NoRecord : size_t(found - bytes.begin());
}

uint32_t HeaderCrc(std::span<const uint8_t> header, size_t recordOffset) {
    std::vector<uint8_t> summed(header.begin(), header.end());
    std::fill_n(summed.begin() + recordOffset + LocatorCrcOffset, 4, 0);
    PeSigningFields fields;
    if (FindPeSigningFields(summed.data(), summed.size(), fields)) {
        std::fill_n(summed.begin() + fields.checksumOffset, 4, 0);
        if (fields.certificateOffset != 0) {
            std::fill_n(summed.begin() + fields.certificateOffset, 8, 0);
        }
    }
    return uint32_t(crc32_z(crc32(0, Z_NULL, 0), summed.data(), summed.size()));
}

LocatorRecord ReadLocatorRecord(std::span<const uint8_t> bytes, size_t recordOffset) {
    // No bounds are checked; the caller must make sure that the whole record lies in bytes.
    const uint8_t* at = bytes.data() + recordOffset;
    LocatorRecord record;
    std::memcpy(record.signature, at, sizeof record.signature);
    record.headerCrc = Get32(at + LocatorCrcOffset);
    record.headerLength = Get32(at + LocatorHeaderLengthOffset);
    record.settingsOffset = Get32(at + LocatorSettingsOffsetOffset);
    record.endRecordOffset = Get32(at + LocatorEndRecordOffsetOffset);
    return record;
}

void FillLocatorRecord(std::span<uint8_t> header, size_t recordOffset, uint32_t settingsOffset,
                       uint32_t endRecordOffset) {
    uint8_t* at = header.data() + recordOffset;
    Put32(at + LocatorHeaderLengthOffset, uint32_t(header.size()));
    Put32(at + LocatorSettingsOffsetOffset, settingsOffset);
    Put32(at + LocatorEndRecordOffsetOffset, endRecordOffset);
    // A header byte changed after this, other than in the CRC field, makes the stored CRC wrong.
    Put32(at + LocatorCrcOffset, HeaderCrc(header, recordOffset));
}
