// Reading a ZIP archive through its end record and central directory, and
// each entry's local header. Everything here refers into the bytes of the
// file read; nothing is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

using Bytes = std::span<const uint8_t>;

struct ZipEntry {
    // From the central directory header.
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
    Bytes name;
    Bytes extra;
    Bytes comment;
    // From the local header, found at the central header's offset.
    size_t localOffset;  // file offset of the local header
    uint16_t localVersionNeeded;
    uint16_t localFlags;
    uint16_t localTime;
    uint16_t localDate;
    Bytes localExtra;
    Bytes data;  // compressedSize bytes right after the local header's extra field
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;  // in central directory order
    Bytes comment;                  // the archive comment
    size_t endRecordOffset;         // file offset of the end record
};

constexpr uint16_t FlagEncrypted = 1 << 0;
constexpr uint16_t FlagDataDescriptor = 1 << 3;
constexpr uint16_t FlagUtf8Name = 1 << 11;

// Reads the directory of the archive held in file. The archive may follow
// other bytes (a stub, say): local-header and central-directory offsets are
// taken relative to where the central directory really lies. Throws Refusal
// naming `what` for anything that is not a sound single-disk ZIP archive,
// Zip64 archives included.
ZipDirectory ReadZipDirectory(Bytes file, const std::string& what);

// The entry's name in UTF-8 when the archive gives it so: flagged as UTF-8,
// carried in an up-to-date Unicode path extra block, or well-formed UTF-8
// from an archive made on Unix; otherwise nothing (the name is then in the
// DOS set).
std::optional<std::string> Utf8Name(const ZipEntry& entry);

// The entry's name as it may be shown on a UTF-8 terminal.
std::string DisplayName(const ZipEntry& entry);
