#include "parallel/entry_job.h"

#include "parallel/chunked_entry.h"

namespace {

// Buffers kept for later runs, at most (2 MiB).
constexpr size_t KeptBuffers = 32;

}  // namespace

std::vector<uint8_t> RunBuffers::Take() {
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            std::vector<uint8_t> bytes = std::move(free_.back());
            free_.pop_back();
            return bytes;
        }
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(RunBytes);
    return bytes;
}

void RunBuffers::Give(std::vector<uint8_t>&& bytes) {
    if (bytes.capacity() != RunBytes) {
        return;  // a short run's bytes, not one of these buffers
    }
    bytes.clear();
    std::lock_guard lock(mutex_);
    if (free_.size() < KeptBuffers) {
        free_.push_back(std::move(bytes));
    }
}

bool EntryJob::WalksOwn(const PlannedEntry& plan) {
    return plan.header.method == MethodStored || plan.header.uncompressedSize > LargeEntryBytes ||
           plan.header.compressedSize >= ChunkedEntryBytes;
}

bool EntryJob::NextRun(DecodedRun& run) {
    std::unique_lock lock(group_.mutex);
    if (frontTaken_) {
        std::vector<uint8_t>& bytes = runs_.front().bytes;
        group_.queued -= static_cast<uint32_t>(bytes.size());
        group_.buffers.Give(std::move(bytes));
        runs_.pop_front();
        frontTaken_ = false;
        group_.room.notify_all();
    }
    group_.changed.wait(lock, [this] { return !runs_.empty() || finished_ || Cancelled(); });
    if (runs_.empty()) {
        return false;
    }
    frontTaken_ = true;
    const QueuedRun& front = runs_.front();
    run = {front.bytes.data(), static_cast<uint32_t>(front.bytes.size()), front.inputRead};
    return true;
}

DecodedEnd EntryJob::End() {
    std::unique_lock lock(group_.mutex);
    group_.changed.wait(lock, [this] { return finished_ || Cancelled(); });
    return end_;
}

Verdict EntryJob::AwaitVerdict() {
    std::unique_lock lock(group_.mutex);
    group_.changed.wait(lock, [this] { return verdict_ != Verdict::Pending || Cancelled(); });
    return Cancelled() ? Verdict::Walk : verdict_;
}

bool EntryJob::Decide(Verdict verdict) {
    std::lock_guard lock(group_.mutex);
    verdict_ = verdict;
    group_.changed.notify_all();
    return !Cancelled();
}

// A run is queued when the group's queue has room for it, or is empty.
bool EntryJob::Queue(QueuedRun& run) {
    const auto size = static_cast<uint32_t>(run.bytes.size());
    std::unique_lock lock(group_.mutex);
    group_.room.wait(lock, [this, size] {
        return group_.queued == 0 || group_.queued + size <= QueuedBytes || Cancelled();
    });
    if (Cancelled()) {
        return false;
    }
    group_.queued += size;
    runs_.push_back(std::move(run));
    run = QueuedRun{};
    group_.changed.notify_all();
    return true;
}

void EntryJob::Finish(const DecodedEnd& end, const uint8_t* window, uint32_t windowBytes) {
    std::lock_guard lock(group_.mutex);
    end_ = end;
    window_.assign(window, window + windowBytes);
    finished_ = true;
    group_.changed.notify_all();
}

void EntryJob::GiveUp() {
    std::lock_guard lock(group_.mutex);
    if (verdict_ == Verdict::Pending) {
        verdict_ = Verdict::Walk;
    } else if (!finished_) {
        end_.readFailed = true;
        finished_ = true;
    }
    group_.changed.notify_all();
}

// What the entry holds queued leaves the group's count: its worker may go
// on with the group's next entries.
void EntryJob::Cancel() {
    std::lock_guard lock(group_.mutex);
    cancelled_.store(true, std::memory_order_relaxed);
    for (QueuedRun& queued : runs_) {
        group_.queued -= static_cast<uint32_t>(queued.bytes.size());
        group_.buffers.Give(std::move(queued.bytes));
    }
    runs_.clear();
    frontTaken_ = false;
    group_.changed.notify_all();
    group_.room.notify_all();
}
