// A worker's decode of one entry.
//
// The walk's own decoder keeps, from one stream to the next, what the last
// streams left in its window: a damaged or crafted stream that reaches
// back before its own start reads those bytes. A worker's decoder holds
// other bytes there, so its output may differ from the walk's own for such
// a stream. The worker therefore fills its window with bytes of its own
// choice, never the same twice in a run of the program, and hands the
// entry over only when its output cannot depend on them:
//
// - when the entry ends within its first runs (held back until then), and
//   it was read whole and its CRC-32 is the local header's: a stream that
//   read the chosen bytes would not give that CRC;
// - or, for a longer one, when a second decode of its first window's worth
//   with a window of other bytes (each byte's complement) gives the same
//   32 KiB: every byte a stream ever copies from before its start is
//   copied while its first window fills, and would differ.
//
// Otherwise the walk decodes the entry itself, with its own window, as it
// would without workers. Workers decode deflated entries only (a stored
// one the walk copies itself, EntryJob::WalksOwn).
#pragma once

#include <cstdint>
#include <memory>

#include "parallel/entry_job.h"
#include "platform/positional_reader.h"

// A worker's decoders, stages and read-ahead, kept from one entry to the
// next.
class EntryDecoding {
public:
    // pattern: the worker's window bytes (WindowBufferSize of them).
    explicit EntryDecoding(const uint8_t* pattern);
    ~EntryDecoding();
    EntryDecoding(const EntryDecoding&) = delete;
    EntryDecoding& operator=(const EntryDecoding&) = delete;

    // Decodes job's entry from reader, queues its runs, says whose its
    // bytes are and finishes it; returns early when the job is cancelled.
    void Decode(EntryJob& job, EntryGroup& group, PositionalReader& reader);

private:
    struct Areas;
    std::unique_ptr<Areas> areas_;
};
