// Entries decoded ahead of the walk.
//
// The walk extracts its entries one by one, in archive order, and makes
// every decision and every file-layer call itself. A decoder installed
// here may decode the entries the walk is about to reach on other threads,
// ahead of it, and hand each one's bytes over when the walk gets there:
// only where an entry's decoded bytes come from changes. Nothing is
// installed unless the command line asks for it; the dialog and the
// headless mode always decode in the walk.
#pragma once

#include <cstdint>

#include "state/extractor_state.h"

// A run of an entry's decoded bytes: whole stages of StageChunk bytes, but
// for the entry's last run, which may end in the partial last stage.
struct DecodedRun {
    const uint8_t* bytes;
    uint32_t size;
    uint32_t inputRead;  // bytes of the entry's data read once the run was decoded
};

// The rest of an entry's stream, for the walk to decode itself from a block
// boundary inside it (InflateStreamFrom): the input from the entry's
// inputRead on (a multiple of StageChunk), its first skipBits bits before
// the boundary, and the window as the stream's decode holds it there.
struct DecodedRest {
    const uint8_t* window;  // WindowSize bytes, in their places in the window
    uint16_t windowPos;     // bytes of it since the last drain
    uint16_t skipBits;
};

// How an entry decoded ahead ended, once its last run has been taken.
struct DecodedEnd {
    bool readFailed;     // a read of its data failed where the walk's own read would
    uint32_t inputRead;  // bytes of its data read in all
    uint32_t wholeStagesCrc;  // running CRC-32 of its whole stages (the last, partial one not summed)
    // Set when the walk decodes the stream's rest (its runs end in a whole
    // window: the output stage stays empty); valid until the entry is
    // passed.
    const DecodedRest* rest = nullptr;
};

class DecodedEntry {
public:
    // Waits for the entry's next run; false when it has none left. The run
    // stays valid until the next call.
    virtual bool NextRun(DecodedRun& run) = 0;
    // After NextRun has said false.
    virtual DecodedEnd End() = 0;

protected:
    ~DecodedEntry() = default;
};

class EntriesAhead {
public:
    virtual ~EntriesAhead() = default;
    // A walk begins; its first record lies at archiveStart of the own file.
    virtual void WalkStarting(uint32_t archiveStart) = 0;
    // The walk has ended, whatever its outcome: nothing decoded ahead is
    // taken any more.
    virtual void WalkEnded() = 0;
    // The entry whose local header lies at headerOffset (header: its fixed
    // part as the walk read it) is extracted now: its decoded bytes, or
    // nullptr when they were not decoded ahead (the walk then decodes them
    // itself, and its decoder's window holds first what the streams before
    // left there, as if the walk had decoded them). Entries before it that
    // were not taken are passed over.
    virtual DecodedEntry* Take(uint32_t headerOffset, const LocalHeader& header) = 0;
};

// Installs ahead (not owned; nullptr: none) and returns the one before.
EntriesAhead* SetEntriesAhead(EntriesAhead* ahead);
EntriesAhead* InstalledEntriesAhead();

// The walk is at the local header at headerOffset (when a decoder is
// installed, it notes where each one lies).
void NoteLocalHeaderAt(uint32_t headerOffset);
// The current entry's decoded bytes from the installed decoder, for the
// local header the walk noted last; nullptr when there are none.
DecodedEntry* TakeDecodedAhead();
