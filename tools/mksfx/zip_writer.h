// Writing the self-extractor's archive, entry by entry, into the output
// file: each local header and its data as they come, the central directory
// kept in memory until Finish writes it and the end record.
//
// Every name is in the set the stub reads. In a classic file that is the
// DOS set, and a name beyond ASCII is marked for other ZIP tools, which read
// the DOS set only where the entry says it was made on MS-DOS: its "version
// made by" names MS-DOS (whose attributes are the low 16 bits of the
// external ones), and both headers carry an Info-ZIP Unicode path block
// (7075h) with the name in UTF-8. In a UTF-8 file every entry carries the
// UTF-8 flag (bit 11) in both headers and keeps its "version made by" and
// attributes, Unix modes included, but for one case: unzip reads the local
// name of an entry made on MS-DOS in the DOS set, flag or no flag, and then
// finds that it differs from the central one, so a name beyond ASCII made on
// MS-DOS is marked as made on NTFS, whose attributes are the same.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "entry_fields.h"
#include "file_io.h"


class ZipWriter {
  public:
    // `what` names the output in refusals; `utf8Names` says the names are
    // UTF-8 (else in the DOS set).
    ZipWriter(OutputFile& out, const std::string& what, bool utf8Names)
        : out_(out), what_(what), utf8Names_(utf8Names) {}

    // Writes the local header. The method, CRC-32 and sizes may be settled
    // only by EndEntry.
    void BeginEntry(const EntryFields& fields, const std::string& name, std::span<const uint8_t> localExtra,
                    std::span<const uint8_t> centralExtra, std::span<const uint8_t> comment);
    void AppendData(std::span<const uint8_t> data);
    // Drops the data appended since BeginEntry, to append it anew.
    void RestartData();
    // Settles the entry's method, CRC-32 and sizes (the local header is
    // written again if they changed) and adds its central header.
    void EndEntry(uint16_t method, uint32_t crc, uint32_t compressedSize, uint32_t uncompressedSize);

    // Writes the central directory and the end record with the archive
    // comment; returns the end record's offset in the output file.
    uint64_t Finish(std::span<const uint8_t> comment);

  private:
    void CheckFits(uint64_t end) const;

    OutputFile& out_;
    std::string what_;
    bool utf8Names_;
    std::vector<uint8_t> central_;
    uint64_t entries_ = 0;
    // The entry begun: its fields, where its local header lies, where its
    // data starts, and its central header's variable part.
    EntryFields fields_{};
    uint64_t localOffset_ = 0;
    uint64_t dataOffset_ = 0;
    std::vector<uint8_t> centralTail_;  // name, extra field, comment
    uint16_t centralExtraLength_ = 0;
    uint16_t nameLength_ = 0;
    uint16_t commentLength_ = 0;
};
