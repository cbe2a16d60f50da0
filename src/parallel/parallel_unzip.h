// The unzip's entries decoded on several threads, ahead of the walk.
//
// The walk stays on the program's thread and does everything it does
// without workers: every record read, every decision, every call of the
// file layer, every message, in archive order. What changes is where an
// entry's bytes come from: workers, each with its own decoder, stages and
// window, take whole entries from a plan of the records ahead (entry_plan.h),
// read their data with reads of their own (PositionalReader), and queue
// the decoded bytes (entry_job.h); the walk writes them as it reaches each
// entry. At most one entry per worker is in flight, each with a bounded
// queue. An entry the walk passes over is dropped; one whose decode could
// differ from the walk's own is decoded by the walk (entry_decode.h); a
// failure stops the walk where it would stop anyway, and what workers
// decoded beyond it is never written. One large deflated entry is decoded
// in chunks on as many threads when the walk reaches it (chunked_entry.h).
#pragma once

#include <memory>

#include "archive/entries_ahead.h"

class ParallelUnzip final : public EntriesAhead {
public:
    // workers: the number of decoding threads (2 or more to be of use).
    // Unless asked (asked: the user named the number), an archive that is
    // all one small group of entries is decoded by the walk alone, faster
    // than a worker starts.
    ParallelUnzip(unsigned workers, bool asked);
    ~ParallelUnzip() override;
    ParallelUnzip(const ParallelUnzip&) = delete;
    ParallelUnzip& operator=(const ParallelUnzip&) = delete;

    void WalkStarting(uint32_t archiveStart) override;
    void WalkEnded() override;
    DecodedEntry* Take(uint32_t headerOffset, const LocalHeader& header) override;

private:
    struct Pool;
    // The groups of entries in flight at most.
    size_t InFlight() const;
    const unsigned workers_;
    const bool asked_;
    std::unique_ptr<Pool> pool_;
};
