// The ZIP records as they lie in a file (the ZIP application note, 4.3):
// a 4-byte signature, a fixed part, then the variable fields (name, extra
// field, comment) whose lengths the fixed part gives. Numbers are
// little-endian (little_endian.h).
//
// The fixed parts are given twice, as packed structs of the part after the
// signature (the stub reads a signature, then the part in one read, on a
// little-endian machine) and as byte offsets from the record's first byte,
// signature included (for code that reads or writes the bytes one field at
// a time). The offsets are taken from the structs, so the two cannot differ.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the records are read into their structs as they lie in the file");

// The signatures, as a little-endian 32-bit number reads them: "PK" and two
// bytes that name the record.
constexpr uint32_t LocalHeaderSignature = 0x04034B50;
constexpr uint32_t CentralHeaderSignature = 0x02014B50;
constexpr uint32_t EndRecordSignature = 0x06054B50;
constexpr uint32_t Zip64EndRecordSignature = 0x06064B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr size_t SignatureSize = 4;

#pragma pack(push, 1)
// The fixed part of a local file header after its signature.
struct ZipLocalHeader {
    uint16_t versionNeeded;
    uint16_t flags;
    uint16_t method;
    uint16_t time;            // DOS packed time
    uint16_t date;            // DOS packed date
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
};

// The fixed part of a central directory header after its signature.
struct ZipCentralHeader {
    uint16_t versionMadeBy;   // high byte: the system that made it (3: Unix)
    uint16_t versionNeeded;
    uint16_t flags;
    uint16_t method;
    uint16_t time;
    uint16_t date;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t commentLength;
    uint16_t diskStart;
    uint16_t internalAttributes;
    uint32_t externalAttributes;
    uint32_t localHeaderOffset;
};

// The fixed part of the end of central directory record after its signature.
struct ZipEndRecord {
    uint16_t diskNumber;
    uint16_t directoryDisk;    // the disk where the central directory starts
    uint16_t diskEntries;
    uint16_t totalEntries;
    uint32_t directorySize;
    uint32_t directoryOffset;
    uint16_t commentLength;
};
#pragma pack(pop)
static_assert(sizeof(ZipLocalHeader) == 26);
static_assert(sizeof(ZipCentralHeader) == 42);
static_assert(sizeof(ZipEndRecord) == 18);

// Whole fixed sizes, signature included.
constexpr size_t LocalHeaderSize = SignatureSize + sizeof(ZipLocalHeader);      // 30
constexpr size_t CentralHeaderSize = SignatureSize + sizeof(ZipCentralHeader);  // 46
constexpr size_t EndRecordSize = SignatureSize + sizeof(ZipEndRecord);          // 22
// The Zip64 end record (its fixed part, without extensible data) and its
// locator, which lies right before the end record.
constexpr size_t Zip64EndRecordSize = 56;
constexpr size_t Zip64LocatorSize = 20;
// A data descriptor as the stub passes over it: signature, CRC-32, both
// sizes. (The signature is optional in the format; the stub's walk, like the
// archives it is built from, counts on it.)
constexpr size_t DataDescriptorSize = 16;

// Field offsets from the record's first byte.
namespace LocalHeaderAt {
constexpr size_t VersionNeeded = SignatureSize + offsetof(ZipLocalHeader, versionNeeded);
constexpr size_t Flags = SignatureSize + offsetof(ZipLocalHeader, flags);
constexpr size_t Method = SignatureSize + offsetof(ZipLocalHeader, method);
constexpr size_t Time = SignatureSize + offsetof(ZipLocalHeader, time);
constexpr size_t Date = SignatureSize + offsetof(ZipLocalHeader, date);
constexpr size_t Crc = SignatureSize + offsetof(ZipLocalHeader, crc32);
constexpr size_t CompressedSize = SignatureSize + offsetof(ZipLocalHeader, compressedSize);
constexpr size_t UncompressedSize = SignatureSize + offsetof(ZipLocalHeader, uncompressedSize);
constexpr size_t NameLength = SignatureSize + offsetof(ZipLocalHeader, nameLength);
constexpr size_t ExtraLength = SignatureSize + offsetof(ZipLocalHeader, extraLength);
}  // namespace LocalHeaderAt

namespace CentralHeaderAt {
constexpr size_t VersionMadeBy = SignatureSize + offsetof(ZipCentralHeader, versionMadeBy);
constexpr size_t VersionNeeded = SignatureSize + offsetof(ZipCentralHeader, versionNeeded);
constexpr size_t Flags = SignatureSize + offsetof(ZipCentralHeader, flags);
constexpr size_t Method = SignatureSize + offsetof(ZipCentralHeader, method);
constexpr size_t Time = SignatureSize + offsetof(ZipCentralHeader, time);
constexpr size_t Date = SignatureSize + offsetof(ZipCentralHeader, date);
constexpr size_t Crc = SignatureSize + offsetof(ZipCentralHeader, crc32);
constexpr size_t CompressedSize = SignatureSize + offsetof(ZipCentralHeader, compressedSize);
constexpr size_t UncompressedSize = SignatureSize + offsetof(ZipCentralHeader, uncompressedSize);
constexpr size_t NameLength = SignatureSize + offsetof(ZipCentralHeader, nameLength);
constexpr size_t ExtraLength = SignatureSize + offsetof(ZipCentralHeader, extraLength);
constexpr size_t CommentLength = SignatureSize + offsetof(ZipCentralHeader, commentLength);
constexpr size_t DiskStart = SignatureSize + offsetof(ZipCentralHeader, diskStart);
constexpr size_t InternalAttributes =
    SignatureSize + offsetof(ZipCentralHeader, internalAttributes);
constexpr size_t ExternalAttributes =
    SignatureSize + offsetof(ZipCentralHeader, externalAttributes);
constexpr size_t LocalHeaderOffset = SignatureSize + offsetof(ZipCentralHeader, localHeaderOffset);
}  // namespace CentralHeaderAt

namespace EndRecordAt {
constexpr size_t DiskNumber = SignatureSize + offsetof(ZipEndRecord, diskNumber);
constexpr size_t DirectoryDisk = SignatureSize + offsetof(ZipEndRecord, directoryDisk);
constexpr size_t DiskEntries = SignatureSize + offsetof(ZipEndRecord, diskEntries);
constexpr size_t TotalEntries = SignatureSize + offsetof(ZipEndRecord, totalEntries);
constexpr size_t DirectorySize = SignatureSize + offsetof(ZipEndRecord, directorySize);
constexpr size_t DirectoryOffset = SignatureSize + offsetof(ZipEndRecord, directoryOffset);
constexpr size_t CommentLength = SignatureSize + offsetof(ZipEndRecord, commentLength);
}  // namespace EndRecordAt

// The high byte of "version made by": the system whose attributes (and,
// for the name, character set) the entry follows.
constexpr uint8_t MadeOnMsDos = 0;
constexpr uint8_t MadeOnUnix = 3;
constexpr uint8_t MadeOnNtfs = 10;  // attributes as on MS-DOS

// The Zip64 end record: signature, its own size (8 bytes), two versions,
// the disk numbers, then four 8-byte numbers.
namespace Zip64EndRecordAt {
constexpr size_t DiskNumber = 16;
constexpr size_t DirectoryDisk = 20;
constexpr size_t DiskEntries = 24;
constexpr size_t TotalEntries = 32;
constexpr size_t DirectorySize = 40;
constexpr size_t DirectoryOffset = 48;
}  // namespace Zip64EndRecordAt
static_assert(Zip64EndRecordAt::DirectoryOffset + 8 == Zip64EndRecordSize);

// The Zip64 end record's locator: signature, the record's disk, its offset
// (8 bytes), the count of disks.
namespace Zip64LocatorAt {
constexpr size_t RecordDisk = 4;
constexpr size_t RecordOffset = 8;
constexpr size_t DiskCount = 16;
}  // namespace Zip64LocatorAt
static_assert(Zip64LocatorAt::DiskCount + 4 == Zip64LocatorSize);

// General-purpose flag bits.
constexpr uint16_t FlagEncrypted = 1 << 0;
// Bit 3: the CRC-32 and sizes follow the data in a data descriptor (the
// local header may hold zeros for them).
constexpr uint16_t FlagDataDescriptor = 1 << 3;
// Bit 11: the name (and comment) are UTF-8.
constexpr uint16_t FlagUtf8Name = 1 << 11;

// Compression methods the stub extracts.
constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;

// Extra-field block ids. A block is a 16-bit id, a 16-bit size, then that
// many bytes.
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t UnicodePathExtraId = 0x7075;  // Info-ZIP: version, name CRC-32, UTF-8 name
// Android's alignment block: a 16-bit alignment, then zero bytes that make
// the entry's data start at a multiple of it.
constexpr uint16_t AlignmentExtraId = 0xD935;
