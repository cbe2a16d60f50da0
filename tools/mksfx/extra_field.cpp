#include "extra_field.h"

#include <algorithm>

#include "byte_order.h"
#include "formats/zip_records.h"

namespace {

constexpr size_t RecordHeaderSize = 4;  // id, size

constexpr uint16_t PaddingId = 0x0000;  // zero bytes, read as records

bool AllZero(Bytes bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte == 0; });
}

}  // namespace

ExtraField ParseExtraField(Bytes extra) {
    ExtraField field;
    size_t at = 0;
    while (at + RecordHeaderSize <= extra.size()) {
        const uint16_t id = Get16(&extra[at]);
        const size_t size = Get16(&extra[at + 2]);
        if (at + RecordHeaderSize + size > extra.size()) {
            break;
        }
        if (id != PaddingId && id != AlignmentExtraId) {
            field.records.push_back({id, extra.subspan(at + RecordHeaderSize, size)});
        }
        at += RecordHeaderSize + size;
    }
    const Bytes rest = extra.subspan(at);
    field.strayBytes = AllZero(rest) ? 0 : rest.size();
    return field;
}

std::optional<Bytes> FindExtraRecord(Bytes extra, uint16_t id) {
    for (const ExtraRecord& record : ParseExtraField(extra).records) {
        if (record.id == id) {
            return record.data;
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> RebuiltExtraField(const ExtraField& field, std::span<const uint16_t> dropped) {
    std::vector<uint8_t> out;
    for (const ExtraRecord& record : field.records) {
        if (std::find(dropped.begin(), dropped.end(), record.id) == dropped.end()) {
            Append16(out, record.id);
            Append16(out, uint16_t(record.data.size()));
            AppendBytes(out, record.data.data(), record.data.size());
        }
    }
    return out;
}
