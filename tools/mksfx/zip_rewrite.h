// Rewriting an archive for the self-extractor. The stub reads the archive
// strictly forward and knows only what each local header says, so every
// local header must carry the entry's real CRC-32 and sizes, no data
// descriptor may follow the data, and names must be in the DOS character
// set. Other ZIP tools keep reading the result through its central
// directory, whose offsets are moved to where the archive lies in the
// self-extractor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zip_directory.h"

struct RewrittenArchive {
    std::vector<uint8_t> bytes;
    uint32_t endRecordOffset;  // offset of the end record within bytes
};

// Refuses, naming every such entry, when an entry is encrypted, uses a
// method other than stored (0) and deflated (8), has a UTF-8 name with a
// character that the DOS set lacks, or is a folder entry with data.
void CheckEntriesForStub(const ZipDirectory& directory, const std::string& what);

// Lays the archive out anew, as it will lie from file offset `start` of the
// self-extractor: local headers with the central directory's CRC-32 and
// sizes, flag bit 3 cleared and the data descriptors dropped, folder entries
// without data, UTF-8 names converted to the DOS set with flag bit 11
// cleared, and the central directory and end record pointing at the new
// positions plus `start`. Names, extra fields and comments stay as they
// are. Run CheckEntriesForStub first.
RewrittenArchive RewriteForStub(const ZipDirectory& directory, uint32_t start, const std::string& what);
