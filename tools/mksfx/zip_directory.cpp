#include "zip_directory.h"

#include <zlib.h>

#include <algorithm>

#include "byte_order.h"
#include "formats/dos_path.h"
#include "formats/utf8.h"
#include "formats/zip_records.h"
#include "platform/charsets.h"
#include "platform/shown_text.h"
#include "refusal.h"

namespace {

constexpr uint32_t Max32 = 0xFFFFFFFF;
constexpr uint16_t Max16 = 0xFFFF;

std::string Text(Bytes bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct Reader {
    const InputFile& file;
    const std::string& what;

    [[noreturn]] void Damaged(const std::string& why) const {
        throw Refusal(what + ": damaged ZIP archive: " + why);
    }
    [[noreturn]] void TooLarge(const std::string& why) const {
        throw Refusal(what + ": " + why + ", which needs Zip64: a self-extractor holds at most 4 GiB; " +
                      "put the files into several smaller archives");
    }
};

// The end record is searched from the end of the file backwards, over the
// largest comment it can carry. The record whose comment ends exactly at the
// end of the file is taken; failing that (bytes were appended after the
// archive), the last record whose comment fits in the file. Returns the
// offset in `tail`, or SIZE_MAX.
size_t FindEndRecord(Bytes tail) {
    constexpr size_t none = SIZE_MAX;
    if (tail.size() < EndRecordSize) {
        return none;
    }
    size_t fallback = none;
    for (size_t at = tail.size() - EndRecordSize + 1; at-- > 0;) {
        if (Get32(&tail[at]) != EndRecordSignature) {
            continue;
        }
        size_t end = at + EndRecordSize + Get16(&tail[at + EndRecordAt::CommentLength]);
        if (end == tail.size()) {
            return at;
        }
        if (end < tail.size() && fallback == none) {
            fallback = at;
        }
    }
    return fallback;
}

// What the end record (and, in a Zip64 archive, the Zip64 end record) says.
struct EndFields {
    uint64_t entries;       // in total
    bool entriesWrapped;    // counted in 16 bits only: the count modulo 65536
    uint64_t centralSize;
    uint64_t centralOffset;  // as stored, relative to the archive's base
    uint64_t centralEnd;     // file offset where the central directory ends
};

// The Zip64 end record lies right before its locator; the locator's own
// offset is used when the record there has extensible data (layouts:
// formats/zip_records.h).
EndFields ReadZip64End(const Reader& in, uint64_t locatorAt) {
    uint8_t locator[Zip64LocatorSize];
    in.file.ReadAt(locatorAt, locator);
    uint8_t record[Zip64EndRecordSize];
    uint64_t recordAt = locatorAt >= Zip64EndRecordSize ? locatorAt - Zip64EndRecordSize : 0;
    in.file.ReadAt(recordAt, record);
    if (Get32(record) != Zip64EndRecordSignature) {
        recordAt = Get64(locator + Zip64LocatorAt::RecordOffset);
        if (recordAt + Zip64EndRecordSize > locatorAt) {
            in.Damaged("no Zip64 end record where its locator places it");
        }
        in.file.ReadAt(recordAt, record);
        if (Get32(record) != Zip64EndRecordSignature) {
            in.Damaged("no Zip64 end record where its locator places it");
        }
    }
    if (Get32(locator + Zip64LocatorAt::RecordDisk) != 0 || Get32(locator + Zip64LocatorAt::DiskCount) > 1 ||
        Get32(record + Zip64EndRecordAt::DiskNumber) != 0 || Get32(record + Zip64EndRecordAt::DirectoryDisk) != 0 ||
        Get64(record + Zip64EndRecordAt::DiskEntries) != Get64(record + Zip64EndRecordAt::TotalEntries)) {
        throw Refusal(in.what + ": archives split over several disks are not supported");
    }
    EndFields end{Get64(record + Zip64EndRecordAt::TotalEntries), false,
                  Get64(record + Zip64EndRecordAt::DirectorySize),
                  Get64(record + Zip64EndRecordAt::DirectoryOffset), recordAt};
    if (end.centralOffset > Max32 || end.centralSize > Max32) {
        in.TooLarge("the archive is larger than 4 GiB");
    }
    return end;
}

EndFields ReadEnd(const Reader& in, const uint8_t* end, uint64_t endAt) {
    if (endAt >= Zip64LocatorSize) {
        uint8_t signature[4];
        in.file.ReadAt(endAt - Zip64LocatorSize, signature);
        if (Get32(signature) == Zip64LocatorSignature) {
            return ReadZip64End(in, endAt - Zip64LocatorSize);
        }
    }
    uint16_t disk = Get16(end + EndRecordAt::DiskNumber), centralDisk = Get16(end + EndRecordAt::DirectoryDisk);
    uint16_t entriesHere = Get16(end + EndRecordAt::DiskEntries), entriesTotal = Get16(end + EndRecordAt::TotalEntries);
    if (disk != 0 || centralDisk != 0 || entriesHere != entriesTotal) {
        throw Refusal(in.what + ": archives split over several disks are not supported");
    }
    return EndFields{entriesTotal, true, Get32(end + EndRecordAt::DirectorySize), Get32(end + EndRecordAt::DirectoryOffset),
                     endAt};
}

// The values of a Zip64 extra block that stand for the header's fields
// set to all ones, in the block's order: uncompressed size, compressed
// size, local header offset. Each must fit in 32 bits.
void ResolveZip64(const Reader& in, ZipEntry& entry, uint32_t& localOffset, bool diskIsMax) {
    const std::optional<Bytes> block = FindExtraRecord(entry.extra, Zip64ExtraId);
    entry.hasZip64Fields = block.has_value();
    if (!block) {
        if (entry.uncompressedSize == Max32 || entry.compressedSize == Max32 || localOffset == Max32) {
            in.Damaged("\"" + DisplayName(entry) + "\" has sizes or an offset set to FFFFFFFFh and no Zip64 field");
        }
        return;
    }
    size_t at = 0;
    for (uint32_t* field : {&entry.uncompressedSize, &entry.compressedSize, &localOffset}) {
        if (*field != Max32) {
            continue;
        }
        if (at + 8 > block->size()) {
            in.Damaged("the Zip64 field of \"" + DisplayName(entry) + "\" is cut short");
        }
        uint64_t value = Get64(block->data() + at);
        at += 8;
        if (value > Max32) {
            in.TooLarge("\"" + DisplayName(entry) + "\" is larger than 4 GiB or lies beyond it");
        }
        *field = uint32_t(value);
    }
    if (diskIsMax) {
        throw Refusal(in.what + ": archives split over several disks are not supported");
    }
}

// Parses one central directory header at `at` of the directory's bytes;
// returns the offset after it.
size_t ReadCentralHeader(const Reader& in, Bytes central, size_t at, uint64_t base, ZipEntry& entry) {
    if (at + CentralHeaderSize > central.size() || Get32(&central[at]) != CentralHeaderSignature) {
        in.Damaged("the central directory is cut short");
    }
    const uint8_t* header = &central[at];
    size_t nameLength = Get16(header + CentralHeaderAt::NameLength);
    size_t extraLength = Get16(header + CentralHeaderAt::ExtraLength);
    size_t commentLength = Get16(header + CentralHeaderAt::CommentLength);
    size_t next = at + CentralHeaderSize + nameLength + extraLength + commentLength;
    if (next > central.size()) {
        in.Damaged("the central directory is cut short");
    }
    entry.versionMadeBy = Get16(header + CentralHeaderAt::VersionMadeBy);
    entry.versionNeeded = Get16(header + CentralHeaderAt::VersionNeeded);
    entry.flags = Get16(header + CentralHeaderAt::Flags);
    entry.method = Get16(header + CentralHeaderAt::Method);
    entry.time = Get16(header + CentralHeaderAt::Time);
    entry.date = Get16(header + CentralHeaderAt::Date);
    entry.crc = Get32(header + CentralHeaderAt::Crc);
    entry.compressedSize = Get32(header + CentralHeaderAt::CompressedSize);
    entry.uncompressedSize = Get32(header + CentralHeaderAt::UncompressedSize);
    entry.internalAttributes = Get16(header + CentralHeaderAt::InternalAttributes);
    entry.externalAttributes = Get32(header + CentralHeaderAt::ExternalAttributes);
    entry.name = central.subspan(at + CentralHeaderSize, nameLength);
    entry.extra = central.subspan(at + CentralHeaderSize + nameLength, extraLength);
    entry.comment = central.subspan(at + CentralHeaderSize + nameLength + extraLength, commentLength);
    uint32_t localOffset = Get32(header + CentralHeaderAt::LocalHeaderOffset);
    ResolveZip64(in, entry, localOffset, Get16(header + CentralHeaderAt::DiskStart) == Max16);
    entry.localOffset = base + localOffset;
    return next;
}

// Reads the local header of an entry whose central header is parsed, and
// finds its data: right after the local header's own name and extra field,
// as long as the central directory's compressed size says. The data must
// end before the central directory starts.
void ReadLocalHeader(const Reader& in, ZipEntry& entry, uint64_t centralStart) {
    uint8_t header[LocalHeaderSize];
    uint64_t at = entry.localOffset;
    if (at + LocalHeaderSize > centralStart) {
        in.Damaged("no local header for \"" + DisplayName(entry) + "\" where the central directory places it");
    }
    in.file.ReadAt(at, header);
    if (Get32(header) != LocalHeaderSignature) {
        in.Damaged("no local header for \"" + DisplayName(entry) + "\" where the central directory places it");
    }
    size_t nameLength = Get16(header + LocalHeaderAt::NameLength);
    size_t extraLength = Get16(header + LocalHeaderAt::ExtraLength);
    entry.dataOffset = at + LocalHeaderSize + nameLength + extraLength;
    if (entry.dataOffset + entry.compressedSize > centralStart) {
        in.Damaged("the data of \"" + DisplayName(entry) + "\" runs into the central directory");
    }
    entry.localVersionNeeded = Get16(header + LocalHeaderAt::VersionNeeded);
    entry.localFlags = Get16(header + LocalHeaderAt::Flags);
    entry.localTime = Get16(header + LocalHeaderAt::Time);
    entry.localDate = Get16(header + LocalHeaderAt::Date);
    entry.localExtra.resize(extraLength);
    in.file.ReadAt(at + LocalHeaderSize + nameLength, entry.localExtra);
    entry.hasZip64Fields = entry.hasZip64Fields || FindExtraRecord(entry.localExtra, Zip64ExtraId).has_value();
}

// Each entry's local header and data must lie apart from every other's:
// an archive whose central records point into one another's data would
// make the self-extractor hold the same bytes many times over.
void CheckNoOverlap(const Reader& in, const std::vector<ZipEntry>& entries) {
    std::vector<const ZipEntry*> byOffset;
    byOffset.reserve(entries.size());
    for (const ZipEntry& entry : entries) {
        byOffset.push_back(&entry);
    }
    std::stable_sort(byOffset.begin(), byOffset.end(),
              [](const ZipEntry* a, const ZipEntry* b) { return a->localOffset < b->localOffset; });
    for (size_t i = 1; i < byOffset.size(); ++i) {
        const ZipEntry& before = *byOffset[i - 1];
        if (byOffset[i]->localOffset < before.dataOffset + before.compressedSize) {
            in.Damaged("the entries \"" + DisplayName(before) + "\" and \"" + DisplayName(*byOffset[i]) +
                       "\" overlap");
        }
    }
}

// Whether bytes are well-formed UTF-8 with at least one character beyond
// ASCII.
bool IsNonAsciiUtf8(Bytes bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool beyondAscii = false;
    for (size_t at = 0; at < text.size();) {
        const char32_t code = DecodeUtf8(text, at);
        if (code == Utf8Malformed) {
            return false;
        }
        beyondAscii |= code >= 0x80;
    }
    return beyondAscii;
}

}  // namespace

// An Info-ZIP Unicode path block (id 7075h) holds version 1, the CRC-32 of
// the header's name, then the name in UTF-8; a block whose CRC-32 does not
// match the header's name is out of date and ignored, as the block's
// definition asks.
std::optional<std::string> Utf8Name(const ZipEntry& entry, bool guessUtf8, NameReading* reading) {
    NameReading ignored;
    NameReading& how = reading ? *reading : ignored;
    how = NameReading::Given;
    if (entry.flags & FlagUtf8Name) {
        return Text(entry.name);
    }
    const std::optional<Bytes> block = FindExtraRecord(entry.extra, UnicodePathExtraId);
    if (block && block->size() >= 5 && (*block)[0] == 1 &&
        Get32(block->data() + 1) == crc32(0, entry.name.data(), static_cast<uInt>(entry.name.size()))) {
        return Text(block->subspan(5));
    }
    if (guessUtf8 && IsNonAsciiUtf8(entry.name)) {
        how = NameReading::Guessed;
        return Text(entry.name);
    }
    how = NameReading::Dos;
    return std::nullopt;
}

std::string DisplayName(const ZipEntry& entry) {
    const std::optional<std::string> utf8 = Utf8Name(entry);
    return OneLine(utf8 ? *utf8 : OemToUtf8(Text(entry.name)));
}

ZipDirectory ReadZipDirectory(const InputFile& file, const std::string& what) {
    Reader in{file, what};
    const uint64_t tailStart = file.Size() > EndRecordSize + 0xFFFF ? file.Size() - EndRecordSize - 0xFFFF : 0;
    const std::vector<uint8_t> tail = file.ReadUpTo(tailStart, file.Size() - tailStart);
    const size_t endInTail = FindEndRecord(tail);
    if (endInTail == SIZE_MAX) {
        throw Refusal(what + ": not a ZIP archive (no end of central directory record)");
    }
    const uint8_t* end = &tail[endInTail];
    const uint64_t endAt = tailStart + endInTail;
    const EndFields fields = ReadEnd(in, end, endAt);

    // The central directory ends where the end record starts (or the Zip64
    // end record); the offsets stored in the archive count from `base`,
    // which is 0 unless other bytes were put in front of the archive
    // without moving its offsets.
    if (fields.centralSize > fields.centralEnd || fields.centralOffset > fields.centralEnd - fields.centralSize) {
        in.Damaged("the central directory lies outside the file");
    }
    ZipDirectory directory;
    directory.centralOffset = fields.centralEnd - fields.centralSize;
    directory.endRecordOffset = endAt;
    const uint64_t base = directory.centralOffset - fields.centralOffset;
    const Bytes comment = Bytes(tail).subspan(endInTail + EndRecordSize, Get16(end + EndRecordAt::CommentLength));
    directory.comment.assign(comment.begin(), comment.end());
    directory.central = file.ReadUpTo(directory.centralOffset, fields.centralSize);

    for (size_t at = 0; at < directory.central.size();) {
        at = ReadCentralHeader(in, directory.central, at, base, directory.entries.emplace_back());
    }
    uint64_t found = directory.entries.size();
    if (fields.entriesWrapped ? (found & 0xFFFF) != fields.entries : found != fields.entries) {
        in.Damaged("the end record counts " + std::to_string(fields.entries) + " entries, the central directory holds " +
                   std::to_string(found));
    }
    for (ZipEntry& entry : directory.entries) {
        ReadLocalHeader(in, entry, directory.centralOffset);
    }
    CheckNoOverlap(in, directory.entries);
    return directory;
}

std::string ForwardWalkProblem(const InputFile& file, uint64_t at) {
    for (;;) {
        uint8_t record[CentralHeaderSize];
        if (at + 4 > file.Size()) {
            return "the archive ends before its end record";
        }
        file.ReadAt(at, std::span(record, 4));
        uint32_t signature = Get32(record);
        size_t fixed = signature == LocalHeaderSignature     ? LocalHeaderSize
                       : signature == CentralHeaderSignature ? CentralHeaderSize
                       : signature == EndRecordSignature     ? EndRecordSize
                                                             : 0;
        if (fixed == 0) {
            return "no record signature at offset " + std::to_string(at);
        }
        if (at + fixed > file.Size()) {
            return "the archive ends inside the record at offset " + std::to_string(at);
        }
        if (signature == EndRecordSignature) {
            return "";
        }
        file.ReadAt(at, std::span(record, fixed));
        if (signature == CentralHeaderSignature) {
            at += fixed + Get16(record + CentralHeaderAt::NameLength) + Get16(record + CentralHeaderAt::ExtraLength) +
                  Get16(record + CentralHeaderAt::CommentLength);
            continue;
        }
        uint64_t nameEnd = at + fixed + Get16(record + LocalHeaderAt::NameLength);
        bool folder = false;
        if (nameEnd > at + fixed && nameEnd <= file.Size()) {
            uint8_t last;
            file.ReadAt(nameEnd - 1, std::span(&last, 1));
            folder = IsSeparator(static_cast<char>(last));
        }
        at = nameEnd + Get16(record + LocalHeaderAt::ExtraLength);
        if (!folder) {
            at += Get32(record + LocalHeaderAt::CompressedSize) +
                  ((Get16(record + LocalHeaderAt::Flags) & FlagDataDescriptor) ? DataDescriptorSize : 0);
        }
    }
}
