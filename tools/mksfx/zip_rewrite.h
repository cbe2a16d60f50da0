// Rewriting an archive for the self-extractor. The stub reads the archive
// strictly forward and knows only what each local header says, so every
// local header must carry the entry's real CRC-32 and sizes, no data
// descriptor may follow the data, and names must be in the DOS character
// set. Other ZIP tools keep reading the result through its central
// directory, whose offsets are those of the self-extractor.
#pragma once

#include <string>
#include <vector>

#include "stub_names.h"
#include "zip_directory.h"
#include "zip_writer.h"

// Refuses, naming such entries, when an entry is encrypted, uses a method
// other than stored (0) and deflated (8), or is a folder entry with data.
// Warns of links, which the stub unzips as files that hold their targets.
void CheckEntriesForStub(const ZipDirectory& directory, const std::string& what);

// The entries' names as they came, for StubNames; unflagged names that are
// well-formed UTF-8 are read so when `guessUtf8`, and mksfx says so.
std::vector<NameSource> EntryNames(const ZipDirectory& directory, bool guessUtf8);

// Writes the entries anew, with their data copied from `input`: local
// headers with the central directory's CRC-32 and sizes, flag bits 3 and 11
// cleared and the data descriptors dropped, folder entries without data,
// the names given (in the DOS set), and extra fields rebuilt from their
// whole records, without padding, Zip64 and Unicode path records (mksfx
// notes bytes that form no record). Comments stay as they are. Run
// CheckEntriesForStub first.
void RewriteForStub(const ZipDirectory& directory, const std::vector<std::string>& names, const InputFile& input,
                    ZipWriter& writer);
