// The attributes of the entries, from the central directory.
//
// The walk reads local headers only, and a local header carries no
// attributes: the Unix mode and the DOS attribute byte of an entry lie in
// its central directory header (external attributes, beside the system
// that made it). Before a walk, the central directory that the end record
// names is read once, bounded and checked, into a table of the entries
// whose attributes mean something (made on Unix with permission bits, or
// read-only, hidden or system), keyed by the position of their local
// header. A missing or damaged central directory leaves the table empty:
// every file then gets the host's default, and nothing else changes.
#pragma once

#include <cstdint>

// Reads the table afresh from the archive that starts at archiveStart and
// whose end record lies at endRecordOffset (the locator record's
// HeaderLength and EndRecordOffset); empty when the end record is not
// named (0), or the central directory is not sound.
void ReadEntryAttributes(uint32_t archiveStart, uint32_t endRecordOffset);
// Frees the table.
void ForgetEntryAttributes();
// Whether the table holds any entry (the walk then notes where each local
// header lies).
bool HasEntryAttributes();
// The local header at this position of the own file is the current entry.
void NoteEntryPosition(uint32_t localHeaderPosition);
// Hands the current entry's attributes, when the table has them, to the
// host for the file open on handle.
void ApplyEntryAttributes(int16_t handle);
