#include "parallel/parallel_unzip.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#if defined(_WIN32)
#include <random>
#endif
#include <thread>
#include <utility>
#include <vector>

#include "archive/program_decoder.h"
#include "inflate/staging.h"
#include "parallel/chunked_entry.h"
#include "parallel/entry_decode.h"
#include "parallel/entry_job.h"
#include "parallel/entry_plan.h"
#include "platform/host_services.h"
#include "state/extractor_state.h"

namespace {

// A seed no archive can know, from the system's random source: on POSIX
// getentropy() (std::random_device would bring its own readers of every
// source and the string and exception code of its name parsing into the
// static stub).
uint64_t UnforeseenSeed() {
    uint64_t seed = 0;
#if defined(_WIN32)
    std::random_device device;
    seed = (static_cast<uint64_t>(device()) << 32) ^ device();
#else
    if (getentropy(&seed, sizeof seed) != 0) {
        // No random source at all (a kernel before getrandom(2)): the
        // clock still differs from walk to walk.
        seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
#endif
    return seed;
}

// Bytes for the workers' windows that no archive can know: new ones for
// every walk.
std::vector<uint8_t> UnforeseenBytes() {
    uint64_t value = UnforeseenSeed();
    std::vector<uint8_t> bytes(WindowBufferSize);
    for (size_t at = 0; at < bytes.size(); at += 8) {
        // splitmix64
        value += 0x9E3779B97F4A7C15;
        uint64_t mixed = value;
        mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9;
        mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EB;
        mixed ^= mixed >> 31;
        std::memcpy(bytes.data() + at, &mixed, std::min<size_t>(8, bytes.size() - at));
    }
    return bytes;
}

}  // namespace

// A group holds one entry, or consecutive entries whose local headers say
// they are small, up to so many bytes in all and so many entries.
constexpr uint32_t GroupBytes = 256 * 1024;
constexpr size_t GroupEntries = 64;
// Groups in flight a worker: while the walk writes a large entry, the
// workers go on with the groups after it (memory stays bounded: each group
// holds at most QueuedBytes of decoded runs).
constexpr size_t GroupsPerWorker = 4;

// An archive whose entries are all one group of fewer bytes than this is
// decoded by the walk alone, unless the user asked for threads.
constexpr uint64_t SmallArchiveBytes = 1 << 20;

// One walk's workers and the groups in flight (at most one a worker). The
// plan, the groups' order and the walk's place in them are the walk's
// thread's own; the workers share only the queue of groups not started
// yet (and each group's own, entry_job.h).
struct ParallelUnzip::Pool {
    Pool(std::unique_ptr<PositionalReader> ownFile, unsigned workers)
        : reader(std::move(ownFile)), planner(*reader), pattern(UnforeseenBytes()), most(workers) {
        threads.reserve(workers);
    }

    // Every entry in flight is dropped, then the workers end.
    ~Pool() {
        chunked.reset();
        DropAll();
        if (taken) {
            taken->Cancel();
        }
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        work.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    // A worker: takes the groups in archive order as they are planned, and
    // their entries in order.
    void Work() {
        EntryDecoding decoding(pattern.data());
        for (;;) {
            std::shared_ptr<EntryGroup> group;
            {
                std::unique_lock lock(mutex);
                ++idle;
                work.wait(lock, [this] { return stopping || !waiting.empty(); });
                --idle;
                if (stopping) {
                    return;
                }
                group = std::move(waiting.front());
                waiting.pop_front();
            }
            for (const std::unique_ptr<EntryJob>& job : group->entries) {
                if (job->Cancelled() || EntryJob::WalksOwn(job->Plan())) {
                    continue;
                }
                try {
                    decoding.Decode(*job, *group, *reader);
                } catch (...) {
                    job->GiveUp();
                }
            }
        }
    }

    // Plans groups until limit are in flight (the one the walk is in
    // included).
    void Plan(size_t limit) {
        while (groups.size() + (takenGroup && (groups.empty() || groups.front() != takenGroup) ? 1 : 0) < limit) {
            auto group = std::make_shared<EntryGroup>(buffers);
            uint64_t expected = 0;
            PlannedEntry entry;
            while (group->entries.size() < GroupEntries && (held || planner.Next(entry))) {
                if (held) {
                    entry = *held;
                    held.reset();
                }
                if (!EntryJob::WalksOwn(entry)) {
                    expected += entry.header.uncompressedSize;
                }
                if (!group->entries.empty() && expected > GroupBytes) {
                    held = entry;  // the next group's first
                    break;
                }
                group->entries.push_back(std::make_unique<EntryJob>(entry, *group));
            }
            if (group->entries.empty()) {
                return;
            }
            groups.push_back(group);
            bool start;
            {
                std::lock_guard lock(mutex);
                waiting.push_back(std::move(group));
                start = idle < waiting.size() && threads.size() < most;
            }
            // Workers start as groups wait for them.
            if (start && started) {
                threads.emplace_back([this] { Work(); });
            } else {
                work.notify_one();
            }
        }
    }

    // The walk has written the entry it took: what its decode left in its
    // window is owed to the walk's decoder, whose window the walk's own
    // decodes read as the streams before them left it. Owed windows are
    // put there only when the walk decodes an entry itself (seldom); one
    // that the stream filled makes those before it moot.
    void NoteWindow() {
        const auto bytes = static_cast<uint32_t>(taken->Window().size());
        if (bytes == 0) {
            return;
        }
        if (bytes == WindowSize) {
            owed.clear();
            owedBytes = 0;
        }
        owed.emplace_back(takenGroup, taken);
        owedBytes += bytes;
        if (owedBytes > WindowSize) {
            ApplyWindows();
        }
    }

    // Puts the owed windows, in order, into the walk's decoder.
    void ApplyWindows() {
        for (const auto& [group, entry] : owed) {
            const std::vector<uint8_t>& window = entry->Window();
            std::memcpy(programDecoder.slidingWindow.windowBuffer, window.data(), window.size());
        }
        owed.clear();
        owedBytes = 0;
    }

    // What the local headers of the groups in flight say they hold.
    uint64_t PlannedBytes() const {
        uint64_t bytes = 0;
        for (const std::shared_ptr<EntryGroup>& group : groups) {
            for (const std::unique_ptr<EntryJob>& entry : group->entries) {
                bytes += entry->Plan().header.uncompressedSize;
            }
        }
        return bytes;
    }

    // Drops every group in flight; the plan goes on from offset.
    void DropAll() {
        for (const std::shared_ptr<EntryGroup>& group : groups) {
            group->Cancel();
        }
        groups.clear();
        next = 0;
        held.reset();
    }

    // The entry the walk is at, after the groups' entries before offset
    // have been dropped (passed over); nullptr when the plan has none
    // there.
    EntryJob* EntryAt(uint32_t offset) {
        while (!groups.empty()) {
            EntryGroup& group = *groups.front();
            for (; next < group.entries.size() && group.entries[next]->Plan().headerOffset < offset; ++next) {
                group.entries[next]->Cancel();
            }
            if (next < group.entries.size()) {
                EntryJob* entry = group.entries[next].get();
                return entry->Plan().headerOffset == offset ? entry : nullptr;
            }
            groups.pop_front();
            next = 0;
        }
        return nullptr;
    }

    std::unique_ptr<PositionalReader> reader;
    RunBuffers buffers;  // before the groups, which give their buffers back
    EntryPlanner planner;
    const std::vector<uint8_t> pattern;
    std::optional<PlannedEntry> held;  // planned, not in a group yet
    std::deque<std::shared_ptr<EntryGroup>> groups;  // in flight, in archive order
    size_t next = 0;                                 // the front group's next entry
    std::shared_ptr<EntryGroup> takenGroup;          // holds the entry the walk writes
    EntryJob* taken = nullptr;
    bool takenAhead = false;                         // its bytes are the worker's
    std::unique_ptr<ChunkedEntry> chunked;           // the entry the walk writes, when it is decoded in chunks
    // Windows owed to the walk's decoder, in order (NoteWindow), each with
    // the group that holds it.
    std::vector<std::pair<std::shared_ptr<EntryGroup>, EntryJob*>> owed;
    uint32_t owedBytes = 0;

    bool started = false;                                 // workers may start
    const unsigned most;                                  // workers at most
    std::vector<std::thread> threads;                     // the walk's thread's own
    std::mutex mutex;
    std::condition_variable work;
    std::deque<std::shared_ptr<EntryGroup>> waiting;  // planned, not started (guarded)
    size_t idle = 0;                                  // workers waiting for a group (guarded)
    bool stopping = false;                            // guarded
};

ParallelUnzip::ParallelUnzip(unsigned workers, bool asked) : workers_(workers), asked_(asked) {}

size_t ParallelUnzip::InFlight() const {
    return workers_ * GroupsPerWorker;
}

ParallelUnzip::~ParallelUnzip() = default;

// Workers start only where the host can read the own file beside the
// walk; otherwise the walk decodes every entry itself.
void ParallelUnzip::WalkStarting(uint32_t archiveStart) {
    pool_.reset();
    std::unique_ptr<PositionalReader> reader = InstalledHostServices().ReaderOf(static_cast<uint16_t>(state.selfHandle));
    if (!reader || workers_ < 2) {
        return;
    }
    pool_ = std::make_unique<Pool>(std::move(reader), workers_);
    Pool& pool = *pool_;
    pool.planner.Restart(archiveStart);
    pool.Plan(InFlight());
    // An archive that is one small group, a file or a few, is decoded
    // faster than a worker starts.
    if (!asked_ && pool.planner.Ended() && !pool.held && pool.groups.size() <= 1 && pool.PlannedBytes() < SmallArchiveBytes) {
        pool_.reset();
        return;
    }
    pool.started = true;
    while (pool.threads.size() < std::min<size_t>(pool.most, pool.groups.size())) {
        pool.threads.emplace_back([&pool] { pool.Work(); });
    }
}

void ParallelUnzip::WalkEnded() {
    if (pool_) {
        pool_->chunked.reset();
        pool_->ApplyWindows();
    }
    pool_.reset();
}

DecodedEntry* ParallelUnzip::Take(uint32_t headerOffset, const LocalHeader& header) {
    if (!pool_) {
        return nullptr;
    }
    Pool& pool = *pool_;
    if (pool.taken) {
        if (pool.takenAhead) {
            pool.NoteWindow();
        }
        pool.taken->Cancel();  // written, or given up by an unwind
        pool.taken = nullptr;
        pool.takenGroup.reset();
        pool.chunked.reset();
    }
    EntryJob* entry = pool.EntryAt(headerOffset);
    if (entry == nullptr) {
        // The walk went on elsewhere than planned.
        pool.DropAll();
        pool.planner.Restart(headerOffset);
        pool.Plan(InFlight());
        entry = pool.EntryAt(headerOffset);
    }
    if (entry == nullptr || std::memcmp(&entry->Plan().header, &header, sizeof header) != 0) {
        pool.Plan(InFlight());
        pool.ApplyWindows();
        return nullptr;
    }
    pool.taken = entry;
    pool.takenGroup = pool.groups.front();
    ++pool.next;
    pool.Plan(InFlight());
    if (ChunkedEntry::Takes(header, workers_)) {
        // Decoded in chunks from the walk's window as it stands; the walk's
        // decoder decodes the stream's end itself, so its window is then
        // the stream's, and nothing is owed.
        // Without the memory or the threads for it, the walk decodes it.
        pool.takenAhead = false;
        pool.ApplyWindows();
        try {
            pool.chunked = std::make_unique<ChunkedEntry>(entry->Plan(), *pool.reader,
                                                          programDecoder.slidingWindow.windowBuffer, workers_);
        } catch (...) {
            pool.chunked.reset();
        }
        return pool.chunked.get();
    }
    pool.takenAhead = entry->AwaitVerdict() == Verdict::Ahead;
    if (!pool.takenAhead) {
        if (header.method != MethodStored) {
            pool.ApplyWindows();
        }
        return nullptr;
    }
    return entry;
}
