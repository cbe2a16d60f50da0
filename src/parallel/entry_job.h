// Entries decoded ahead: what workers hand over to the walk.
//
// Entries are decoded in groups: one entry, or a run of consecutive entries
// that the local headers say are small, so that a worker is woken once for
// many tiny files and the walk meets them decoded. A worker takes a whole
// group and decodes its entries in order; each entry's decoded bytes go
// into runs, which it queues; the walk takes the runs entry by entry, in
// order, and writes them. The queue of a group is bounded: a worker that is
// ahead waits for the walk, so that no entry ever stands in memory whole.
// The group's mutex guards everything of it and of its entries but their
// plans.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "archive/entries_ahead.h"
#include "parallel/entry_plan.h"

// The bytes of one run: whole stages, but for an entry's last run.
constexpr uint32_t RunBytes = 64 * 1024;
// An entry larger than this (by its local header) is decoded by the walk.
constexpr uint32_t LargeEntryBytes = 1 << 20;
// The bytes a group holds queued before its worker waits for the walk.
constexpr uint32_t QueuedBytes = 4 * RunBytes;

// Whether the walk takes the entry's bytes from the worker, or decodes the
// entry itself (the worker's decode could differ from its own: see
// entry_decode.h).
enum class Verdict { Pending, Ahead, Walk };

struct QueuedRun {
    std::vector<uint8_t> bytes;
    uint32_t inputRead;
};

// The buffers of a walk's full runs, each of RunBytes: a run's buffer goes
// back when the walk has written it (or its entry is dropped) and is taken
// again for a later run, so that a large entry's runs do not go through
// the heap and fresh pages. A short run (an entry's last, a small entry)
// is queued in bytes of its own size.
class RunBuffers {
public:
    std::vector<uint8_t> Take();
    void Give(std::vector<uint8_t>&& bytes);

private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> free_;
};

struct EntryGroup;

class EntryJob final : public DecodedEntry {
public:
    // An entry the walk copies or decodes itself (WalksOwn) has its
    // verdict from the start, and no worker touches it.
    EntryJob(const PlannedEntry& plan, EntryGroup& group)
        : plan_(plan), group_(group), verdict_(WalksOwn(plan) ? Verdict::Walk : Verdict::Pending) {}

    // Whether the walk does better with the entry itself: a stored one
    // (a worker would only copy its bytes once more), and one whose local
    // header says it is large (its runs handed over cost more than the
    // decode they save the walk; the workers meanwhile go on with the
    // entries after it). The largest deflated ones are decoded in chunks
    // on threads of their own when the walk reaches them (chunked_entry.h).
    static bool WalksOwn(const PlannedEntry& plan);
    EntryJob(const EntryJob&) = delete;
    EntryJob& operator=(const EntryJob&) = delete;

    const PlannedEntry& Plan() const { return plan_; }

    // The walk's side (DecodedEntry).
    bool NextRun(DecodedRun& run) override;
    DecodedEnd End() override;
    // After End: the window as the entry's decode left it (its first bytes,
    // as many as the stream wrote).
    const std::vector<uint8_t>& Window() const { return window_; }
    // Waits until the worker has said whose the entry's bytes are.
    Verdict AwaitVerdict();

    // The worker's side. Each returns false once the entry is cancelled.
    bool Decide(Verdict verdict);
    // Queues run (taking its bytes; run is left empty), waiting for room.
    bool Queue(QueuedRun& run);
    // The last call: how the entry ended. The window is copied.
    void Finish(const DecodedEnd& end, const uint8_t* window, uint32_t windowBytes);
    // The worker could not decode the entry (a failed allocation): the walk
    // decodes it itself if nothing was handed over yet; else it ends as one
    // whose read failed.
    void GiveUp();

    // Either side: nothing more is taken from the worker for this entry.
    void Cancel();
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    const PlannedEntry plan_;
    EntryGroup& group_;
    std::atomic<bool> cancelled_{false};
    Verdict verdict_;
    std::deque<QueuedRun> runs_;  // the front one is the walk's once taken
    bool frontTaken_ = false;
    bool finished_ = false;
    DecodedEnd end_{};
    std::vector<uint8_t> window_;
};

// Consecutive entries that one worker decodes, in order.
struct EntryGroup {
    std::vector<std::unique_ptr<EntryJob>> entries;
    std::mutex mutex;
    std::condition_variable changed;  // a worker queued, decided or finished
    std::condition_variable room;     // the walk took a run, or an entry was cancelled
    uint32_t queued = 0;              // bytes queued and not taken by the walk
    RunBuffers& buffers;

    explicit EntryGroup(RunBuffers& runBuffers) : buffers(runBuffers) {}

    void Cancel() {
        for (const std::unique_ptr<EntryJob>& entry : entries) {
            entry->Cancel();
        }
    }
};
