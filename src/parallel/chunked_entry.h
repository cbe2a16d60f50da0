// One large deflated entry decoded on several threads (chunked_inflate.h),
// its bytes handed to the walk in order as each chunk is proven.
//
// Workers read the entry's compressed data chunk by chunk, each chunk with
// a margin after it, and decode it from a block boundary found in it; the
// walk's thread chains the chunks in order (a chunk must begin where the
// one before ended, or it is decoded again from there), takes each one's
// window from the one before (the first one's is the walk's decoder's
// window as the entry begins) and lets a worker resolve it; it writes each
// resolved chunk as it comes. Only bytes up to the last whole window of the
// chain are handed over. Where the chain stops (the chunk of the final
// block, a chunk that does not decode, a read that came short), the walk's
// own decoder decodes the rest of the stream from the last proven block
// boundary, with the window the chain gives there (DecodedRest): how the
// stream ends, what a damaged one writes before it fails, the input read,
// a read that fails, are the walk's own, as without workers.
//
// Memory: at most InFlightPerThread chunks a thread stand decoded or being
// decoded at once, each with its compressed bytes (ChunkInputBytes and its
// margin) and its symbols (2 bytes a decoded byte, at most ChunkSymbols),
// resolved in place: about 13 MB a chunk of text deflated to a fifth, and
// 34 MB at most (8 threads: about 105 MB, 270 MB at most; a second chunk
// a thread doubled that and gained nothing measurable). The bytes of
// the walk's runs are the chunks' own; only a window is carried between
// chunks. The CRC-32 of a chunk's bytes is summed by the worker that
// resolves it, and joined in order (CrcJoin).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/entries_ahead.h"
#include "parallel/chunked_inflate.h"
#include "parallel/entry_plan.h"

// The compressed bytes of a chunk, and half as many read after them (at
// least MarginBytes: the blocks of common compressors are shorter) for the
// block that runs over the chunk's end.
constexpr uint32_t ChunkInputBytes = 1 << 20;
constexpr uint32_t MarginBytes = 64 << 10;
// The symbols a chunk holds at most: a chunk that decodes to more leaves
// the rest of the stream to the walk's decoder.
constexpr size_t ChunkSymbols = 16 << 20;
constexpr unsigned InFlightPerThread = 1;

// The entries taken: deflated ones whose local header gives at least
// ChunkedEntryBytes of compressed data, with ChunkedThreads threads or
// more. (Measured on text deflated to a fifth: 8 MB of compressed data
// lose to the walk's own decode, 15 MB gain 10%, 30 MB 1.4x with 4
// threads; 2 threads gain nothing, 3 up to 1.3x.) An entry whose header
// says it decodes to less than 9/8 of its compressed size is mostly
// stored blocks, which the walk copies faster than chunks are searched
// and chained (200 MB of random bytes: 0.11 s on the walk, 0.14 s in
// chunks). The sizes only choose the path: the walk checks them as ever.
constexpr uint32_t ChunkedEntryBytes = 16 << 20;
constexpr unsigned ChunkedThreads = 4;

class ChunkedEntry final : public DecodedEntry {
public:
    // Whether an entry is decoded in chunks on so many threads.
    static bool Takes(const ZipLocalHeader& header, unsigned threads);

    // Starts the decode of plan's entry through reader on threads workers;
    // window: the walk's decoder's window as the entry begins (WindowSize
    // bytes, copied). chunkBytes (a multiple of StageChunk): the compressed
    // bytes of a chunk; its symbols are at most ChunkSymbols in proportion.
    ChunkedEntry(const PlannedEntry& plan, PositionalReader& reader, const uint8_t* window, unsigned threads,
                 uint32_t chunkBytes = ChunkInputBytes);
    ~ChunkedEntry();
    ChunkedEntry(const ChunkedEntry&) = delete;
    ChunkedEntry& operator=(const ChunkedEntry&) = delete;

    // The walk's side (DecodedEntry); the walk's thread only.
    bool NextRun(DecodedRun& run) override;
    DecodedEnd End() override;

private:
    struct Slot;
    enum class Stage { Free, Decoding, Decoded, Resolving, Resolved };

    // The workers end (after the chunk each is at).
    void Stop();
    void Work();
    void DecodeChunk(size_t index, Slot& slot);
    Slot& SlotOf(size_t index) { return *slots_[index % slots_.size()]; }
    size_t StopBitOf(size_t index) const;
    // Chains the chunk at chainAt_ (waiting for its decode); false once the
    // chain has stopped.
    bool ChainNext();
    void StopChain();
    void Release(size_t index);

    const PlannedEntry plan_;
    PositionalReader& reader_;
    const uint32_t chunkBytes_;
    const uint32_t marginBytes_;
    const size_t chunkCount_;
    std::vector<std::unique_ptr<Slot>> slots_;

    // The walk's thread's own.
    size_t chainAt_ = 0;         // the next chunk to chain
    size_t expectedBit_ = 0;     // where it must begin
    std::unique_ptr<ResolveTable> window_;  // the window before it
    bool chainStopped_ = false;
    uint64_t provenBytes_ = 0;   // the chained chunks' bytes
    size_t emitAt_ = 0;          // the chunk whose bytes are handed over next
    size_t emitOffset_ = 0;      // bytes of it handed over (or carried)
    std::vector<uint8_t> carry_;  // bytes after the last whole window handed over
    std::vector<uint8_t> carried_;  // a run made of carried bytes
    uint32_t crc_ = 0xFFFFFFFF;  // of the bytes handed over
    std::vector<uint8_t> restWindow_;
    DecodedRest rest_{};
    uint32_t restInput_ = 0;     // where the walk's decode of the rest reads on

    // Shared with the workers, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;  // a chunk decoded or resolved
    std::condition_variable work_;     // a slot freed, a chunk to resolve, stopping
    size_t nextDecode_ = 0;            // the next chunk to decode
    size_t released_ = 0;              // the chunks before it hold no slot
    std::vector<size_t> toResolve_;
    bool stopping_ = false;
    std::atomic<bool> abandoned_{false};  // the chunks not started yet are not needed
    std::vector<std::thread> threads_;
};
