#include "parallel/chunked_entry.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "formats/zip_records.h"
#include "inflate/crc32.h"

static_assert(ChunkInputBytes % StageChunk == 0);

// A chunk's place in the ring of slots: its compressed bytes, its decode,
// the table it is resolved through.
struct ChunkedEntry::Slot {
    std::vector<uint8_t> input;
    StreamView view;
    ChunkDecode decode;
    std::unique_ptr<ResolveTable> table;
    Stage stage = Stage::Free;
    // The bytes of the chunk handed over straight from it (whole windows
    // after those that fill the window carried into it) and their CRC-32
    // from a register of 0, summed as it is resolved.
    size_t directFrom = 0;
    size_t directBytes = 0;
    uint32_t directCrc = 0;
};

bool ChunkedEntry::Takes(const ZipLocalHeader& header, unsigned threads) {
    const uint64_t compressed = header.compressedSize;
    return header.method == MethodDeflated && compressed >= ChunkedEntryBytes && threads >= ChunkedThreads &&
           uint64_t{header.uncompressedSize} * 8 >= compressed * 9;
}

ChunkedEntry::ChunkedEntry(const PlannedEntry& plan, PositionalReader& reader, const uint8_t* window,
                           unsigned threads, uint32_t chunkBytes)
    : plan_(plan), reader_(reader), chunkBytes_(chunkBytes),
      marginBytes_(std::max<uint32_t>(MarginBytes, chunkBytes / 2 / StageChunk * StageChunk)),
      chunkCount_((plan.header.compressedSize + size_t{chunkBytes} - 1) / chunkBytes),
      window_(std::make_unique<ResolveTable>(window)), restWindow_(WindowSize) {
    const size_t symbols = ChunkSymbols / ChunkInputBytes * chunkBytes;
    slots_.resize(std::max<size_t>(1, std::min<size_t>(chunkCount_, size_t{InFlightPerThread} * threads)));
    for (std::unique_ptr<Slot>& slot : slots_) {
        slot = std::make_unique<Slot>();
        slot->input.resize(size_t{chunkBytes_} + marginBytes_ + StreamViewPadding);
        slot->table = std::make_unique<ResolveTable>(window);
        // Taken whole at once: only the pages a chunk's symbols reach are
        // ever touched, and they stay for the next chunk of the slot.
        slot->decode.out.limit = symbols;
        slot->decode.out.Reserve(symbols);
    }
    carry_.reserve(WindowSize);
    carried_.reserve(WindowSize);
    threads_.reserve(threads);
    try {
        for (unsigned t = 0; t < threads; ++t) {
            threads_.emplace_back([this] { Work(); });
        }
    } catch (...) {
        Stop();
        throw;
    }
}

ChunkedEntry::~ChunkedEntry() {
    Stop();
}

void ChunkedEntry::Stop() {
    abandoned_.store(true, std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

size_t ChunkedEntry::StopBitOf(size_t index) const {
    return index + 1 < chunkCount_ ? 8 * (index + 1) * size_t{chunkBytes_}
                                   : 8 * size_t{plan_.header.compressedSize};
}

// A worker: resolves the chunks chained (first, so that the walk has bytes
// to write), else decodes the next chunk that has a free slot.
void ChunkedEntry::Work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] {
            return stopping_ || !toResolve_.empty() ||
                   (nextDecode_ < chunkCount_ && nextDecode_ < released_ + slots_.size());
        });
        if (stopping_) {
            return;
        }
        if (!toResolve_.empty()) {
            const size_t index = toResolve_.front();
            toResolve_.erase(toResolve_.begin());
            Slot& slot = SlotOf(index);
            slot.stage = Stage::Resolving;
            lock.unlock();
            Symbols& out = slot.decode.out;
            auto* bytes = reinterpret_cast<uint8_t*>(out.data.get());
            ResolveSymbols(out.data.get(), out.size, *slot.table, bytes);
            slot.directCrc = 0;
            CrcAccumulate(slot.directCrc, bytes + slot.directFrom, static_cast<uint32_t>(slot.directBytes));
            lock.lock();
            slot.stage = Stage::Resolved;
            changed_.notify_all();
            continue;
        }
        const size_t index = nextDecode_++;
        Slot& slot = SlotOf(index);
        slot.stage = Stage::Decoding;
        lock.unlock();
        try {
            DecodeChunk(index, slot);
        } catch (...) {
            slot.decode.decoded = false;  // a table not allocated: the chain decodes it again
        }
        lock.lock();
        slot.stage = Stage::Decoded;
        changed_.notify_all();
    }
}

// Reads the chunk's bytes and its margin, and decodes it: the first from
// the stream's start, the others from the first boundary found. A read
// that comes short leaves the bytes of the walk's reads that it holds
// whole (a read of the walk's that the file cannot fill fails).
void ChunkedEntry::DecodeChunk(size_t index, Slot& slot) {
    const uint32_t size = plan_.header.compressedSize;
    const auto first = static_cast<uint32_t>(index * chunkBytes_);
    const uint32_t want = std::min(size - first, chunkBytes_ + marginBytes_);
    const int32_t got = reader_.ReadAt(uint64_t{plan_.dataOffset} + first, slot.input.data(), want);
    uint32_t real = got < 0 ? 0 : static_cast<uint32_t>(got);
    if (real < want) {
        real -= real % StageChunk;
    }
    std::memset(slot.input.data() + real, 0, StreamViewPadding);
    slot.view = StreamView{slot.input.data(), first, 8 * (size_t{first} + real)};
    ChunkDecode& chunk = slot.decode;
    chunk.Clear();
    chunk.firstByte = first;
    if (index == 0) {
        DecodeChunkFrom(slot.view, 0, StopBitOf(0), chunk);
    } else {
        SearchAndDecode(slot.view, StopBitOf(index), chunk, &abandoned_);
    }
}

// The chunk must begin where the one before ended; one that does not is
// decoded again from there. The chain stops at a chunk that does not
// decode to its end, or that holds the final block: the walk decodes the
// rest from where it began.
bool ChunkedEntry::ChainNext() {
    const size_t index = chainAt_;
    Slot& slot = SlotOf(index);
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.stage == Stage::Decoded; });
    }
    ChunkDecode& chunk = slot.decode;
    if (index > 0 && expectedBit_ >= StopBitOf(index)) {
        // The block before ran over the whole chunk: nothing begins in it.
        chunk.Clear();
        std::lock_guard lock(mutex_);
        slot.stage = Stage::Resolved;
        ++chainAt_;
        return true;
    }
    const bool sameStart = BeginsAt(slot.view, chunk, expectedBit_);
    if (!chunk.decoded || chunk.final || !sameStart) {
        if (!(chunk.final && sameStart)) {
            const size_t first = chunk.firstByte;
            chunk.Clear();
            chunk.firstByte = first;
            try {
                DecodeChunkFrom(slot.view, expectedBit_, std::max(StopBitOf(index), expectedBit_ + 1), chunk);
            } catch (...) {
                chunk.decoded = false;  // the walk's decoder meets the same shortage, and reports it
            }
        }
        if (!chunk.decoded || chunk.final) {
            StopChain();
            return false;
        }
    }
    std::swap(slot.table, window_);
    NextWindow(*slot.table, chunk.out, *window_);
    expectedBit_ = chunk.endBit;
    // The window carried into the chunk holds the bytes after the last
    // whole window of the chain so far; the chunk's first bytes fill it.
    const size_t carried = provenBytes_ % WindowSize;
    slot.directFrom = std::min(chunk.out.size, carried == 0 ? 0 : WindowSize - carried);
    slot.directBytes = (chunk.out.size - slot.directFrom) / WindowSize * WindowSize;
    provenBytes_ += chunk.out.size;
    std::lock_guard lock(mutex_);
    slot.stage = Stage::Resolving;
    toResolve_.push_back(index);
    work_.notify_one();
    ++chainAt_;
    return true;
}

// The rest is the walk's: from the chain's last block boundary on, with
// the window there put in its places in the walk's window, and the bytes
// since its last drain (those not handed over) in it.
void ChunkedEntry::StopChain() {
    chainStopped_ = true;
    const auto windowPos = static_cast<uint16_t>(provenBytes_ % WindowSize);
    const uint8_t* window = window_->Window();
    for (uint32_t k = 0; k < WindowSize; ++k) {
        restWindow_[(windowPos + k) % WindowSize] = window[k];
    }
    restInput_ = static_cast<uint32_t>(expectedBit_ / 8 / StageChunk * StageChunk);
    rest_ = DecodedRest{restWindow_.data(), windowPos, static_cast<uint16_t>(expectedBit_ - 8 * size_t{restInput_})};
    abandoned_.store(true, std::memory_order_relaxed);  // nothing more is decoded
    std::lock_guard lock(mutex_);
    nextDecode_ = chunkCount_;
}

void ChunkedEntry::Release(size_t index) {
    std::lock_guard lock(mutex_);
    SlotOf(index).stage = Stage::Free;
    released_ = index + 1;
    work_.notify_all();
}

// Runs of whole windows: a chunk's bytes straight from its memory, those
// of a chunk's end carried until the next chunk fills their window.
bool ChunkedEntry::NextRun(DecodedRun& run) {
    for (;;) {
        while (!chainStopped_ && chainAt_ <= emitAt_ && chainAt_ < chunkCount_) {
            ChainNext();
        }
        // Chain on as far as the chunks are decoded, so that workers
        // resolve ahead of the walk.
        for (;;) {
            if (chainStopped_ || chainAt_ >= chunkCount_ || chainAt_ >= released_ + slots_.size()) {
                break;
            }
            {
                std::lock_guard lock(mutex_);
                if (SlotOf(chainAt_).stage != Stage::Decoded) {
                    break;
                }
            }
            ChainNext();
        }
        if (emitAt_ >= chainAt_) {
            if (!chainStopped_) {
                StopChain();  // the stream ran on past its compressed size
            }
            return false;
        }
        Slot& slot = SlotOf(emitAt_);
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return slot.stage == Stage::Resolved; });
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(slot.decode.out.data.get());
        const size_t size = slot.decode.out.size;
        if (!carry_.empty() || emitOffset_ == size) {
            const size_t take = std::min(WindowSize - carry_.size(), size - emitOffset_);
            carry_.insert(carry_.end(), bytes + emitOffset_, bytes + emitOffset_ + take);
            emitOffset_ += take;
            if (carry_.size() == WindowSize) {
                std::swap(carry_, carried_);
                carry_.clear();
                run = DecodedRun{carried_.data(), WindowSize, 0};
                CrcAccumulate(crc_, run.bytes, run.size);
                return true;
            }
        } else {
            const size_t whole = (size - emitOffset_) / WindowSize * WindowSize;
            if (whole > 0) {
                // These are the chunk's direct bytes, summed by its worker.
                run = DecodedRun{bytes + emitOffset_, static_cast<uint32_t>(whole), 0};
                emitOffset_ += whole;
                crc_ = CrcJoin(crc_, slot.directCrc, whole);
                return true;
            }
            carry_.assign(bytes + emitOffset_, bytes + size);
            emitOffset_ = size;
        }
        if (emitOffset_ == size) {
            Release(emitAt_);
            ++emitAt_;
            emitOffset_ = 0;
        }
    }
}

DecodedEnd ChunkedEntry::End() {
    return DecodedEnd{false, restInput_, crc_, &rest_};
}
