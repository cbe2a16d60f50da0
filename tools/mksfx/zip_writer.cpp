#include "zip_writer.h"

#include <libdeflate.h>

#include "byte_order.h"
#include "platform/charsets.h"
#include "formats/zip_records.h"
#include "refusal.h"

namespace {

constexpr uint64_t Max32 = 0xFFFFFFFF;

bool IsAscii(const std::string& name) {
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The Unicode path block: version 1, the CRC-32 of the header's name (by
// which a reader sees that the block still belongs to it), the name in UTF-8.
std::vector<uint8_t> UnicodePathBlock(const std::string& dosName) {
    const std::string utf8 = OemToUtf8(dosName);
    std::vector<uint8_t> block;
    Append16(block, UnicodePathExtraId);
    Append16(block, uint16_t(5 + utf8.size()));
    block.push_back(1);
    Append32(block, libdeflate_crc32(0, dosName.data(), dosName.size()));
    AppendBytes(block, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    return block;
}

// The run of fields that local and central headers share: method, time,
// date, CRC-32, both sizes, the lengths of the name and the extra field.
void AppendSharedFields(std::vector<uint8_t>& out, const EntryFields& fields, uint16_t time, uint16_t date,
                        size_t nameLength, size_t extraLength) {
    Append16(out, fields.method);
    Append16(out, time);
    Append16(out, date);
    Append32(out, fields.crc);
    Append32(out, fields.compressedSize);
    Append32(out, fields.uncompressedSize);
    Append16(out, uint16_t(nameLength));
    Append16(out, uint16_t(extraLength));
}

// The fixed part of the local header, signature included.
std::vector<uint8_t> LocalHeader(const EntryFields& fields, size_t nameLength, size_t extraLength) {
    std::vector<uint8_t> header;
    Append32(header, LocalHeaderSignature);
    Append16(header, fields.localVersionNeeded);
    Append16(header, fields.localFlags);
    AppendSharedFields(header, fields, fields.localTime, fields.localDate, nameLength, extraLength);
    return header;
}

}  // namespace

void ZipWriter::CheckFits(uint64_t end) const {
    if (end > Max32) {
        throw Refusal(what_ + ": the self-extractor would exceed 4 GiB, which needs Zip64");
    }
}

void ZipWriter::BeginEntry(const EntryFields& fields, const std::string& name, std::span<const uint8_t> localExtra,
                           std::span<const uint8_t> centralExtra, std::span<const uint8_t> comment) {
    fields_ = fields;
    std::vector<uint8_t> local(localExtra.begin(), localExtra.end());
    std::vector<uint8_t> central(centralExtra.begin(), centralExtra.end());
    if (utf8Names_) {
        fields_.flags |= FlagUtf8Name;
        fields_.localFlags |= FlagUtf8Name;
        if ((fields.versionMadeBy >> 8) == MadeOnMsDos && !IsAscii(name)) {
            fields_.versionMadeBy = uint16_t(MadeOnNtfs << 8 | (fields.versionMadeBy & 0xFF));
        }
    } else if (!IsAscii(name)) {
        fields_.versionMadeBy = uint16_t(MadeOnMsDos << 8 | (fields.versionMadeBy & 0xFF));
        fields_.externalAttributes &= 0xFFFF;
        const std::vector<uint8_t> block = UnicodePathBlock(name);
        local.insert(local.end(), block.begin(), block.end());
        central.insert(central.end(), block.begin(), block.end());
    }
    if (name.size() > 0xFFFF || local.size() > 0xFFFF || central.size() > 0xFFFF) {
        throw Refusal(what_ + ": \"" + (utf8Names_ ? name : OemToUtf8(name)) + "\" has a name or extra field too long for its header");
    }
    localOffset_ = out_.Position();
    const std::vector<uint8_t> header = LocalHeader(fields_, name.size(), local.size());
    CheckFits(localOffset_ + header.size() + name.size() + local.size());
    out_.Append(header);
    out_.Append(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    out_.Append(local);
    dataOffset_ = out_.Position();

    nameLength_ = uint16_t(name.size());
    centralExtraLength_ = uint16_t(central.size());
    commentLength_ = uint16_t(comment.size());
    centralTail_.assign(name.begin(), name.end());
    centralTail_.insert(centralTail_.end(), central.begin(), central.end());
    centralTail_.insert(centralTail_.end(), comment.begin(), comment.end());
}

void ZipWriter::AppendData(std::span<const uint8_t> data) {
    CheckFits(out_.Position() + data.size());
    out_.Append(data);
}

void ZipWriter::RestartData() {
    out_.CutTo(dataOffset_);
}

void ZipWriter::EndEntry(uint16_t method, uint32_t crc, uint32_t compressedSize, uint32_t uncompressedSize) {
    const bool changed = method != fields_.method || crc != fields_.crc || compressedSize != fields_.compressedSize ||
                         uncompressedSize != fields_.uncompressedSize;
    fields_.method = method;
    fields_.crc = crc;
    fields_.compressedSize = compressedSize;
    fields_.uncompressedSize = uncompressedSize;
    if (changed) {
        out_.WriteAt(localOffset_, LocalHeader(fields_, nameLength_, dataOffset_ - localOffset_ - LocalHeaderSize -
                                                                         nameLength_));
    }
    std::vector<uint8_t>& out = central_;
    Append32(out, CentralHeaderSignature);
    Append16(out, fields_.versionMadeBy);
    Append16(out, fields_.versionNeeded);
    Append16(out, fields_.flags);
    AppendSharedFields(out, fields_, fields_.time, fields_.date, nameLength_, centralExtraLength_);
    Append16(out, commentLength_);
    Append16(out, 0);  // disk number start
    Append16(out, fields_.internalAttributes);
    Append32(out, fields_.externalAttributes);
    Append32(out, uint32_t(localOffset_));
    out.insert(out.end(), centralTail_.begin(), centralTail_.end());
    ++entries_;
}

// The end record counts the entries in 16 bits. Past 65,535 entries the
// count is written modulo 65536, without Zip64 records: the stub's walk
// needs no count and would stop at a Zip64 end record as at any record it
// does not know, while unzip and bsdtar read the whole central directory by
// its size, which the end record gives in full (7z warns of the overflow).
//
// An archive without entries says that its central directory starts at 0,
// as an empty ZIP file does (and zip, when it deletes an archive's last
// entry behind a stub): unzip then takes the stub for bytes before the
// archive, with a warning, and the archive for an empty one, where the real
// offset, that of the end record itself, makes unzip and 7z look for a
// central directory there and call the file corrupt.
uint64_t ZipWriter::Finish(std::span<const uint8_t> comment) {
    const uint64_t centralOffset = out_.Position();
    const uint64_t endOffset = centralOffset + central_.size();
    CheckFits(endOffset + EndRecordSize + comment.size());
    out_.Append(central_);
    std::vector<uint8_t> end;
    const uint16_t count = uint16_t(entries_ & 0xFFFF);
    Append32(end, EndRecordSignature);
    Append16(end, 0);  // number of this disk
    Append16(end, 0);  // disk where the central directory starts
    Append16(end, count);
    Append16(end, count);
    Append32(end, uint32_t(central_.size()));
    Append32(end, entries_ == 0 ? 0 : uint32_t(centralOffset));
    Append16(end, uint16_t(comment.size()));
    AppendBytes(end, comment.data(), comment.size());
    out_.Append(end);
    return endOffset;
}
