// Where the walk's next entries lie, read ahead of it.
//
// The walk reads the archive strictly forward; where each record begins
// follows from the one before it. The planner follows the same rules on
// its own reads: a local header's data begin after its name and extra
// field; a folder entry ends there (nothing of it is skipped); a file's
// data are followed by its data descriptor when its flags say so; any
// other record ends the plan. Where an entry's data end depends on its
// decode (a stream that ends before its compressed size), the walk goes on
// elsewhere than planned, and the plan is made again from there: a plan is
// a guess that the walk confirms entry by entry, never a decision.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/zip_records.h"
#include "platform/positional_reader.h"

// An entry worth decoding ahead: a file of a stored or deflated method,
// with a name the walk reads whole.
struct PlannedEntry {
    uint32_t headerOffset;  // its local header's signature
    uint32_t dataOffset;
    ZipLocalHeader header;
};

class EntryPlanner {
public:
    explicit EntryPlanner(PositionalReader& reader);

    // The next record lies at offset.
    void Restart(uint32_t offset);

    // The next entry worth decoding ahead; false once the records that the
    // plan can follow have ended (a record that is no local header, a read
    // that fails, an offset past 4 GiB).
    bool Next(PlannedEntry& entry);
    // Whether Next has said false since the last Restart.
    bool Ended() const { return ended_; }

private:
    bool Read(uint64_t offset, void* into, uint32_t size);

    PositionalReader& reader_;
    uint64_t next_ = 0;
    bool ended_ = true;
    std::vector<uint8_t> cache_;
    uint64_t cacheAt_ = 0;
    uint32_t cached_ = 0;
};
