/*
 * Carries out file writes on background threads, so that the caller can go on before the disk has
 * the bytes. Jobs gather in a batch that needs no lock, and Push moves it under mutex_ to the
 * queue of one writer, whose thread empties it in Run. The budgets of held bytes and open files
 * make the caller wait on room_ until the writers catch up. A file keeps the writer that NewFile
 * gave it, so its jobs run in order. The batch, the turn and the ready buffers are unguarded, so
 * the calls that use them must come from a single thread.
 */
#include "hosts/posix/writer_pool.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "hosts/posix/write_behind.h"
#include "posix/retry_interrupted.h"

namespace {

// A batch: at most so many jobs, held bytes and files; a writer's turn
// ends after so many files or expected bytes.
constexpr size_t BatchJobs = 64;
constexpr size_t BatchHeld = 1u << 20;
constexpr unsigned TurnFiles = 64;
constexpr uint64_t TurnBytes = 1u << 20;
// Spare buffers kept for the walk.
constexpr size_t MostSpare = 64;

// The files in flight hold a descriptor each: a quarter of the process's
// limit at most (the walk, the workers and the handles need theirs), and
// never more than a thousand.
unsigned MostFilesInFlight() {
    struct rlimit limit {};
    rlim_t open = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        open = limit.rlim_cur;
    }
    // A limit of 1024 gives 256 files, one of 8 gives 4 and one of 65536 gives 1024; an unlimited
    // or unreadable limit counts as 1024.
    return static_cast<unsigned>(std::clamp<rlim_t>(open / 4, 4, 1024));
}

}  // namespace

WriterPool::~WriterPool() {
    if (!Active()) {
        return;
    }
    AwaitAll();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so that a writer about to wait cannot miss it.
        stopping_ = true;
    }
    for (const auto& writer : writers_) {
        writer->work.notify_all();
    }
    for (const auto& writer : writers_) {
        writer->thread.join();
    }
}

void WriterPool::Start(unsigned count) {
    if (Active() || count == 0) {
        return;
    }
    mostFiles_ = MostFilesInFlight();
    writers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        writers_.push_back(std::make_unique<Writer>());
    }
    for (const auto& writer : writers_) {
        // The thread keeps a reference to the Writer itself, which stays on the heap at a fixed
        // address.
        writer->thread = std::thread([this, &writer = *writer] { Run(writer); });
    }
}

std::shared_ptr<FileInFlight> WriterPool::NewFile(int fd, std::string dosPath, uint64_t size) {
    // Neighbouring small files share a writer and so a batch: after 64 files of 1 KiB the 65th
    // goes to the next writer, while a single file of 1 MiB ends the turn by itself. The pool must
    // have been started, or the modulo divides by zero.
    if (currentFiles_ >= TurnFiles || currentBytes_ >= TurnBytes) {
        current_ = (current_ + 1) % static_cast<unsigned>(writers_.size());
        currentFiles_ = 0;
        currentBytes_ = 0;
    }
    ++currentFiles_;
    currentBytes_ += size;
    auto file = std::make_shared<FileInFlight>();
    file->fd = fd;
    file->writer = current_;
    file->dosPath = std::move(dosPath);
    return file;
}

void WriterPool::Submit(WriterJob job) {
    // Push sends the whole batch to the writer of its first job, so a batch must not mix writers.
    if (!batch_.empty() && batch_.front().file->writer != job.file->writer) {
        Push();
    }
    batchHeld_ += job.capacity;
    // A file counts from its last job on, when its descriptor passes to the writer.
    batchFiles_ += job.finish ? 1 : 0;
    batch_.push_back(std::move(job));
    // Half the file budget at most, so that a second batch fits while one is being written: with
    // 40 files allowed, a batch goes at 20.
    if (batch_.size() >= BatchJobs || batchHeld_ >= BatchHeld || batchFiles_ * 2 >= mostFiles_) {
        Push();
    }
}

// The batch goes to its writer once there is room for it.
void WriterPool::Push() {
    if (batch_.empty()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] {
        // Without the tests for zero, a batch larger than a whole budget would wait for ever.
        return (heldInFlight_ == 0 || heldInFlight_ + batchHeld_ <= HeldBudget) &&
               (filesInFlight_ == 0 || filesInFlight_ + batchFiles_ <= mostFiles_);
    });
    heldInFlight_ += batchHeld_;
    filesInFlight_ += batchFiles_;
    jobsInFlight_ += batch_.size();
    Writer& writer = *writers_[batch_.front().file->writer];
    for (WriterJob& job : batch_) {
        writer.jobs.push_back(std::move(job));
    }
    batch_.clear();
    batchHeld_ = 0;
    batchFiles_ = 0;
    writer.work.notify_one();
}

void WriterPool::AwaitAll() {
    Push();
    std::unique_lock<std::mutex> lock(mutex_);
    // The count falls after the jobs have run, so at zero the caller may read a file's error.
    room_.wait(lock, [&] { return jobsInFlight_ == 0; });
}

bool WriterPool::InFlight() {
    if (!batch_.empty()) {
        return true;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return jobsInFlight_ > 0;
}

std::unique_ptr<uint8_t[]> WriterPool::Buffer(size_t size) {
    if (size == WholeBuffer && ready_.empty()) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Takes all the spares under one lock; the next calls are then served without it.
        ready_.swap(spare_);
    }
    if (size != WholeBuffer || ready_.empty()) {
        return std::make_unique_for_overwrite<uint8_t[]>(size);
    }
    std::unique_ptr<uint8_t[]> buffer = std::move(ready_.back());
    ready_.pop_back();
    return buffer;
}

bool WriterPool::KeepsReservations(int fd, dev_t device) {
    if (!knowsDevice_ || device != device_) {
        knowsDevice_ = true;
        device_ = device;
        deviceKeeps_ = FileSystemKeepsReservations(fd);
    }
    return deviceKeeps_;
}

bool WriterPool::TakeFailure(LateFileFailure& failure) {
    AwaitAll();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) {
        return false;
    }
    failure = std::move(failure_);
    failed_ = false;
    failure_ = LateFileFailure{};
    return true;
}

// A writer runs its jobs one after the other, in the order given, taking
// all that wait at once.
void WriterPool::Run(Writer& writer) {
    std::deque<WriterJob> jobs;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        writer.work.wait(lock, [&] { return stopping_ || !writer.jobs.empty(); });
        // On stopping, a writer still runs what is queued before it ends.
        if (writer.jobs.empty()) {
            return;
        }
        jobs.swap(writer.jobs);
        lock.unlock();
        size_t held = 0;
        unsigned files = 0;
        for (WriterJob& job : jobs) {
            Perform(job);
            held += job.capacity;
            files += job.finish ? 1 : 0;
        }
        lock.lock();
        for (WriterJob& job : jobs) {
            if (job.bytes && job.capacity == WholeBuffer && spare_.size() < MostSpare) {
                spare_.push_back(std::move(job.bytes));
            }
        }
        for (const WriterJob& job : jobs) {
            // An error is reported with the file's last job, and the first failure stays until
            // TakeFailure fetches it.
            if (job.finish && job.file->error != 0 && !failed_) {
                failed_ = true;
                failure_ = LateFileFailure{job.file->dosPath, job.file->writeFailed};
            }
        }
        heldInFlight_ -= held;
        filesInFlight_ -= files;
        jobsInFlight_ -= jobs.size();
        jobs.clear();
        room_.notify_all();
    }
}

// Once a step of a file has failed, its later steps are not taken, but
// for the close.
void WriterPool::Perform(WriterJob& job) {
    FileInFlight& file = *job.file;
    const auto fail = [&file](int error, bool writing) {
        if (file.error == 0) {
            file.error = error;
            file.writeFailed = writing;
        }
    };
    for (size_t done = 0; file.error == 0 && done < job.count;) {
        const ssize_t put =
            RetryInterrupted([&] { return write(file.fd, job.bytes.get() + done, job.count - done); });
        if (put <= 0) {
            // A write that takes nothing counts as a full disk; otherwise the loop would not end.
            fail(put == 0 ? ENOSPC : errno, true);
        } else {
            done += static_cast<size_t>(put);
        }
    }
    if (!job.finish) {
        return;
    }
    if (file.error == 0 && job.cutTo >= 0 && RetryInterrupted([&] { return ftruncate(file.fd, job.cutTo); }) != 0) {
        fail(errno, true);
    }
    // The times come after the writes and the cut, which would set the modification time anew.
    if (file.error == 0 && job.hasTimes) {
        futimens(file.fd, job.times);
    }
    if (file.error == 0 && job.hasMode && fchmod(file.fd, job.mode) != 0) {
        fail(errno, false);
    }
    // Runs after a failure too, or the descriptor would leak. An interrupted close is not
    // repeated: Linux has freed the number by then, and another thread may already have it.
    if (close(file.fd) != 0 && errno != EINTR) {
        fail(errno, false);
    }
    file.fd = -1;
}
