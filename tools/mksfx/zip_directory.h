// Reading a ZIP archive through its end record and central directory, and
// each entry's local header, with positioned reads of the file: the central
// directory is held in memory, the entries' data stay in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "entry_fields.h"
#include "extra_field.h"
#include "file_io.h"

// The fields from both headers (Zip64 fields resolved), and:
struct ZipEntry : EntryFields {
    Bytes name;     // these three refer into ZipDirectory::central
    Bytes extra;
    Bytes comment;
    bool hasZip64Fields;  // a Zip64 block, in either header, all of whose values fit
    uint64_t localOffset;  // file offset of the local header
    std::vector<uint8_t> localExtra;
    uint64_t dataOffset;  // file offset of the compressedSize bytes of data
};

struct ZipDirectory {
    ZipDirectory() = default;
    ZipDirectory(ZipDirectory&&) = default;
    ZipDirectory& operator=(ZipDirectory&&) = default;
    ZipDirectory(const ZipDirectory&) = delete;  // the entries refer into `central`

    std::vector<uint8_t> central;  // the central directory's bytes
    std::vector<ZipEntry> entries;  // in central directory order
    std::vector<uint8_t> comment;   // the archive comment
    uint64_t centralOffset = 0;     // file offset of the central directory
    uint64_t endRecordOffset = 0;   // file offset of the end record
};

// Reads the directory of the archive in `file`. The archive may follow
// other bytes (a stub, say): local-header and central-directory offsets are
// taken relative to where the central directory really lies. Zip64 records
// are read as long as every value in them fits in 32 bits (counts of entries
// excepted). Throws Refusal naming `what` for anything that is not a sound
// single-disk ZIP archive, entries whose data overlap included.
ZipDirectory ReadZipDirectory(const InputFile& file, const std::string& what);

// How an entry's name came to be read as UTF-8, if it was.
enum class NameReading {
    Dos,      // in the DOS set: not flagged, no Unicode path block, not read as UTF-8
    Given,    // flagged as UTF-8, or carried in an up-to-date Unicode path block
    Guessed,  // not flagged, but well-formed UTF-8 beyond ASCII
};

// The entry's name in UTF-8 when the archive gives it so: flagged as UTF-8,
// or carried in an up-to-date Unicode path extra block; or, when
// `guessUtf8`, when it is well-formed UTF-8 beyond ASCII, as zip tools that
// store the file system's names without saying so write them (the DOS set
// seldom makes such a run). Otherwise nothing: the name is in the DOS set.
std::optional<std::string> Utf8Name(const ZipEntry& entry, bool guessUtf8 = true, NameReading* reading = nullptr);

// The entry's name in UTF-8, as well as it can be told, on one line (OneLine).
std::string DisplayName(const ZipEntry& entry);

// Where a forward walk like the stub's, from file offset `start`, stops
// short of the end record: "" when it reaches it, else what stopped it.
// Local headers are passed by their own sizes (folder entries without
// their data), a 16-byte data descriptor after data with flag bit 3, then
// central headers, up to the end record.
std::string ForwardWalkProblem(const InputFile& file, uint64_t start);
