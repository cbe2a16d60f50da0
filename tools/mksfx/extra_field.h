// An entry's extra field, read as the run of records it should be: each a
// 16-bit id, a 16-bit size, then that many bytes. Writers leave other bytes
// there too: zipalign pads a local field with zero bytes (which read as
// records of id 0, and a tail too short for a record) so that the data after
// it starts aligned, and a damaged field may end inside its last record.
// mksfx never copies such bytes: a reader that meets them after a record
// mksfx adds misreads the whole field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using Bytes = std::span<const uint8_t>;

struct ExtraRecord {
    uint16_t id;
    Bytes data;  // refers into the field parsed
};

struct ExtraField {
    std::vector<ExtraRecord> records;  // the whole records, in their order, padding left out
    // Bytes after the last whole record that are not zero padding: a
    // record cut short, or bytes that form none.
    size_t strayBytes = 0;
};

// The field's whole records, without padding: records of id 0 (zero
// bytes) and Android's alignment records. Parsing stops at a record that
// runs past the field's end.
ExtraField ParseExtraField(Bytes extra);

// The data of the first record with this id, or nothing.
std::optional<Bytes> FindExtraRecord(Bytes extra, uint16_t id);

// The field's records without those of these ids, written out one after
// another: a well-formed field, with nothing after its last record.
std::vector<uint8_t> RebuiltExtraField(const ExtraField& field, std::span<const uint16_t> dropped);
