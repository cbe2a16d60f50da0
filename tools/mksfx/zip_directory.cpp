#include "zip_directory.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "byte_order.h"
#include "formats/utf8.h"
#include "platform/charsets.h"
#include "refusal.h"

namespace {

constexpr uint32_t LocalHeaderSignature = 0x04034B50;
constexpr uint32_t CentralHeaderSignature = 0x02014B50;
constexpr uint32_t EndRecordSignature = 0x06054B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr size_t LocalHeaderSize = 30;
constexpr size_t CentralHeaderSize = 46;
constexpr size_t EndRecordSize = 22;
constexpr size_t Zip64LocatorSize = 20;
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t UnicodePathExtraId = 0x7075;

std::string Text(Bytes bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The end record is searched from the end of the file backwards, over the
// largest comment it can carry. The record whose comment ends exactly at the
// end of the file is taken; failing that (bytes were appended after the
// archive), the last record whose comment fits in the file.
size_t FindEndRecord(Bytes file) {
    constexpr size_t none = SIZE_MAX;
    if (file.size() < EndRecordSize) {
        return none;
    }
    size_t lowest = file.size() > EndRecordSize + 0xFFFF ? file.size() - EndRecordSize - 0xFFFF : 0;
    size_t fallback = none;
    for (size_t at = file.size() - EndRecordSize + 1; at-- > lowest;) {
        if (Get32(&file[at]) != EndRecordSignature) {
            continue;
        }
        size_t end = at + EndRecordSize + Get16(&file[at + 20]);
        if (end == file.size()) {
            return at;
        }
        if (end < file.size() && fallback == none) {
            fallback = at;
        }
    }
    return fallback;
}

// Whether an extra field holds a Zip64 block. An extra field is a run of
// blocks, each a 16-bit id, a 16-bit length and that many bytes.
// The data of the first extra-field block with this id, or nothing. A
// block is a 16-bit id, a 16-bit size and that many bytes of data.
std::optional<Bytes> FindExtraBlock(Bytes extra, uint16_t id) {
    for (size_t at = 0; at + 4 <= extra.size(); at += 4 + Get16(&extra[at + 2])) {
        const size_t size = Get16(&extra[at + 2]);
        if (Get16(&extra[at]) == id && at + 4 + size <= extra.size()) {
            return extra.subspan(at + 4, size);
        }
    }
    return std::nullopt;
}

bool HasZip64Block(Bytes extra) {
    return FindExtraBlock(extra, Zip64ExtraId).has_value();
}

struct Reader {
    Bytes file;
    const std::string& what;

    [[noreturn]] void Damaged(const std::string& why) const {
        throw Refusal(what + ": damaged ZIP archive: " + why);
    }
};

// Reads the local header of an entry whose central header is parsed, and
// finds its data: right after the local header's own name and extra field,
// as long as the central directory's compressed size says. The data must
// end before the central directory starts.
void ReadLocalHeader(const Reader& in, ZipEntry& entry, size_t centralStart) {
    const std::string name = DisplayName(entry);
    size_t at = entry.localOffset;
    if (at + LocalHeaderSize > centralStart || Get32(&in.file[at]) != LocalHeaderSignature) {
        in.Damaged("no local header for \"" + name + "\" where the central directory places it");
    }
    const uint8_t* header = &in.file[at];
    size_t nameLength = Get16(header + 26);
    size_t extraLength = Get16(header + 28);
    size_t dataStart = at + LocalHeaderSize + nameLength + extraLength;
    if (dataStart + entry.compressedSize > centralStart) {
        in.Damaged("the data of \"" + name + "\" runs into the central directory");
    }
    entry.localVersionNeeded = Get16(header + 4);
    entry.localFlags = Get16(header + 6);
    entry.localTime = Get16(header + 10);
    entry.localDate = Get16(header + 12);
    entry.localExtra = in.file.subspan(at + LocalHeaderSize + nameLength, extraLength);
    entry.data = in.file.subspan(dataStart, entry.compressedSize);
    if (HasZip64Block(entry.localExtra)) {
        throw Refusal(in.what + ": Zip64 archives are not supported (\"" + name + "\" has a Zip64 field)");
    }
}

// Parses one central directory header at `at`; returns the offset after it.
size_t ReadCentralHeader(const Reader& in, size_t at, size_t end, size_t base, ZipEntry& entry) {
    if (at + CentralHeaderSize > end || Get32(&in.file[at]) != CentralHeaderSignature) {
        in.Damaged("the central directory is cut short");
    }
    const uint8_t* header = &in.file[at];
    size_t nameLength = Get16(header + 28);
    size_t extraLength = Get16(header + 30);
    size_t commentLength = Get16(header + 32);
    size_t next = at + CentralHeaderSize + nameLength + extraLength + commentLength;
    if (next > end) {
        in.Damaged("the central directory is cut short");
    }
    entry.versionMadeBy = Get16(header + 4);
    entry.versionNeeded = Get16(header + 6);
    entry.flags = Get16(header + 8);
    entry.method = Get16(header + 10);
    entry.time = Get16(header + 12);
    entry.date = Get16(header + 14);
    entry.crc = Get32(header + 16);
    entry.compressedSize = Get32(header + 20);
    entry.uncompressedSize = Get32(header + 24);
    entry.internalAttributes = Get16(header + 36);
    entry.externalAttributes = Get32(header + 38);
    entry.localOffset = base + Get32(header + 42);
    entry.name = in.file.subspan(at + CentralHeaderSize, nameLength);
    entry.extra = in.file.subspan(at + CentralHeaderSize + nameLength, extraLength);
    entry.comment = in.file.subspan(at + CentralHeaderSize + nameLength + extraLength, commentLength);
    bool zip64 = entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF ||
                 Get32(header + 42) == 0xFFFFFFFF || HasZip64Block(entry.extra);
    if (zip64) {
        throw Refusal(in.what + ": Zip64 archives are not supported (\"" + DisplayName(entry) +
                      "\" has a Zip64 field)");
    }
    return next;
}

}  // namespace

namespace {

// Whether bytes are well-formed UTF-8 (formats/utf8.h) with at least one
// character beyond ASCII.
bool IsNonAsciiUtf8(Bytes text) {
    const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    return IsWellFormedUtf8(view) &&
           std::any_of(text.begin(), text.end(), [](uint8_t byte) { return byte >= 0x80; });
}

}  // namespace

// A name is UTF-8 when its flag says so; when an Info-ZIP Unicode path block
// (id 7075h: version 1, the CRC-32 of the header's name, then the name in
// UTF-8) goes with it, a block whose CRC-32 does not match the header's name
// being out of date and ignored, as the block's definition asks; or when the
// archive was made on Unix and the name is well-formed UTF-8 beyond ASCII:
// zip tools there store the file system's names, which are UTF-8, without
// saying so.
std::optional<std::string> Utf8Name(const ZipEntry& entry) {
    constexpr uint8_t MadeOnUnix = 3;
    if (entry.flags & FlagUtf8Name) {
        return Text(entry.name);
    }
    const std::optional<Bytes> block = FindExtraBlock(entry.extra, UnicodePathExtraId);
    if (block && block->size() >= 5 && (*block)[0] == 1 &&
        Get32(block->data() + 1) == crc32(0, entry.name.data(), static_cast<uInt>(entry.name.size()))) {
        return Text(block->subspan(5));
    }
    if ((entry.versionMadeBy >> 8) == MadeOnUnix && IsNonAsciiUtf8(entry.name)) {
        return Text(entry.name);
    }
    return std::nullopt;
}

std::string DisplayName(const ZipEntry& entry) {
    const std::optional<std::string> utf8 = Utf8Name(entry);
    return utf8 ? *utf8 : OemToUtf8(Text(entry.name));
}

ZipDirectory ReadZipDirectory(Bytes file, const std::string& what) {
    Reader in{file, what};
    size_t endAt = FindEndRecord(file);
    if (endAt == SIZE_MAX) {
        throw Refusal(what + ": not a ZIP archive (no end of central directory record)");
    }
    const uint8_t* end = &file[endAt];
    uint16_t disk = Get16(end + 4);
    uint16_t centralDisk = Get16(end + 6);
    uint16_t entriesHere = Get16(end + 8);
    uint16_t entriesTotal = Get16(end + 10);
    uint32_t centralSize = Get32(end + 12);
    uint32_t centralOffset = Get32(end + 16);
    bool zip64Locator = endAt >= Zip64LocatorSize && Get32(&file[endAt - Zip64LocatorSize]) == Zip64LocatorSignature;
    if (zip64Locator || disk == 0xFFFF || centralDisk == 0xFFFF || entriesHere == 0xFFFF ||
        entriesTotal == 0xFFFF || centralSize == 0xFFFFFFFF || centralOffset == 0xFFFFFFFF) {
        throw Refusal(what + ": Zip64 archives are not supported");
    }
    if (disk != 0 || centralDisk != 0 || entriesHere != entriesTotal) {
        throw Refusal(what + ": archives split over several disks are not supported");
    }
    // The central directory ends where the end record starts; the offsets
    // stored in the archive count from `base`, which is 0 unless other bytes
    // were put in front of the archive without moving its offsets.
    if (centralSize > endAt || centralOffset > endAt - centralSize) {
        in.Damaged("the central directory lies outside the file");
    }
    size_t centralStart = endAt - centralSize;
    size_t base = centralStart - centralOffset;

    ZipDirectory directory;
    directory.endRecordOffset = endAt;
    directory.comment = file.subspan(endAt + EndRecordSize, Get16(end + 20));
    directory.entries.resize(entriesTotal);
    size_t at = centralStart;
    for (ZipEntry& entry : directory.entries) {
        at = ReadCentralHeader(in, at, endAt, base, entry);
        ReadLocalHeader(in, entry, centralStart);
    }
    return directory;
}
