// Output files completed on writer threads (the command line with more than
// one thread; the dialog, the headless mode and -T 1 never start them, and
// the Windows host has none: there every close stays whole on the walk).
//
// The walk's thread does everything that decides anything or can fail for
// want of space: the create, the reservation of a file's space (fallocate,
// write_behind.h), the copy of its bytes into held buffers. What is left
// cannot fail for want of space once the space is reserved, and goes to a
// writer: the writes of the held bytes, the cut back to the file's true
// length, its date, its mode and its close. So the close of a new output
// file returns at once and the file is completed behind the walk.
//
// Which files: only a file that its open created new (never a replacement,
// which takes its target's name by a rename at its close), on a file system
// that keeps reservations, with every reservation granted. A file whose
// size the archive gives is held from its first byte, its space reserved
// exactly (small files gain only when they are held too); one of unknown
// size writes its first 8 KiB through, as on one thread. A file of any
// other kind (a replacement, a failed reservation, another file system)
// may still hand its held pieces to a writer, but its close waits until
// they are written and then completes on the walk's thread as on one
// thread.
//
// Order: every job of one file goes to the same writer, whose jobs run in
// the order given, so a file's writes, cut, date, mode and close keep their
// order. The walk hands jobs over in batches (a waking writer and a taken
// lock per file cost more than a small file's completion): consecutive
// files share a writer until they make a batch, which goes to the writer
// when it is full, when the next file goes to another writer, or when the
// walk waits for the writers. Anything that could see a file still in
// flight (an open of an existing path, a look at an existing target, a
// search that finds a file, a read or seek of an output handle, a program
// start, the removal of an installer's folder, the end of the unzip and of
// the process) first waits until nothing is in flight (AwaitAll): simple,
// and safe whatever was asked. A look that finds nothing waits for nothing.
//
// Memory: at most HeldBudget bytes of held buffers and a quarter of the
// process's descriptors (4 at least, 1,024 at most) in files are in flight;
// a batch waits for room. An open or a folder's creation that finds the
// descriptor table full while files are in flight waits for them and
// tries once more (new_files.cpp).
//
// Failures: a step on a writer can still fail (EIO, a close that fails).
// The file's first failure is kept with its DOS path and the step's kind,
// and its later steps but the close are not taken. The walk takes a failure
// of a file completed behind when it waits for the writers at its end: the
// unzip then stops with the message and exit code of a failed write (50) or
// close (60) of that file. Unlike one thread, that shows at the end of the
// walk, after the files that followed were unzipped (and after the message
// of a later entry that stopped the unzip first, whose exit code stays). A
// file whose close waits meets a failed piece at that close, as its own
// failed close. A date that cannot be set is passed over, as on one thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_services.h"

// One file with work in flight: its descriptor, and what its jobs met.
struct FileInFlight {
    int fd = -1;
    unsigned writer = 0;   // the writer of all its jobs
    std::string dosPath;   // for the message of a failure
    int error = 0;         // the errno of the first step that failed
    bool writeFailed = false;  // that step was a write or the cut
};

// A piece of held bytes to write at the file's position, or (finish) the
// file's last job: its last held bytes, the cut, the date, the mode, the
// close.
struct WriterJob {
    std::shared_ptr<FileInFlight> file;
    std::unique_ptr<uint8_t[]> bytes;
    size_t count = 0;     // bytes to write
    size_t capacity = 0;  // the buffer's size, counted against the budget
    bool finish = false;
    off_t cutTo = -1;     // the true length, where the file runs past it
    bool hasTimes = false;
    struct timespec times[2] = {};
    bool hasMode = false;
    mode_t mode = 0;
};

class WriterPool {
public:
    // The held bytes in flight at most; the size of a whole buffer of held
    // pieces (write_behind.h), which the walk takes again once a writer
    // is done with it.
    static constexpr size_t HeldBudget = 32u << 20;
    static constexpr size_t WholeBuffer = 64 * 1024;

    WriterPool() = default;
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;
    // Waits for what is in flight and ends the writers.
    ~WriterPool();

    // Starts count writers (once; 0 or a second call change nothing).
    void Start(unsigned count);
    bool Active() const { return !writers_.empty(); }

    // A new file's record, expected to hold size bytes (0: not known); the
    // writers take files in turn, a batch's worth each.
    std::shared_ptr<FileInFlight> NewFile(int fd, std::string dosPath, uint64_t size);

    // Queues job for its file's writer; waits while the budget is full.
    // The walk's thread only, as every call but the destructor.
    void Submit(WriterJob job);

    // Waits until no job is in flight.
    void AwaitAll();
    // Whether a job is in flight.
    bool InFlight();

    // A buffer of size bytes for held pieces: a whole one that a writer
    // is done with, where one is spare.
    std::unique_ptr<uint8_t[]> Buffer(size_t size);

    // Whether the file system of the file that fd is open on keeps
    // reservations (write_behind.h), as is for device, asked once a device.
    bool KeepsReservations(int fd, dev_t device);

    // The first failure of a file completed behind, taken once; false when
    // none failed.
    bool TakeFailure(LateFileFailure& failure);

private:
    struct Writer {
        std::deque<WriterJob> jobs;
        std::condition_variable work;
        std::thread thread;
    };

    void Run(Writer& writer);
    void Push();
    static void Perform(WriterJob& job);

    // The walk's own: the batch it gathers for the writer of its files.
    std::vector<WriterJob> batch_;
    std::vector<std::unique_ptr<uint8_t[]>> ready_;  // spare buffers taken over
    size_t batchHeld_ = 0;
    unsigned batchFiles_ = 0;
    unsigned current_ = 0;          // the writer of the files now made
    unsigned currentFiles_ = 0;     // files given it in this turn
    uint64_t currentBytes_ = 0;     // their expected bytes
    bool knowsDevice_ = false;
    dev_t device_ = 0;
    bool deviceKeeps_ = false;

    std::mutex mutex_;
    std::condition_variable room_;  // a job ended: budget freed, maybe nothing in flight
    std::vector<std::unique_ptr<Writer>> writers_;
    size_t heldInFlight_ = 0;
    unsigned filesInFlight_ = 0;  // finish jobs queued or running
    unsigned mostFiles_ = 0;
    size_t jobsInFlight_ = 0;
    // Whole buffers the writers are done with, a few.
    std::vector<std::unique_ptr<uint8_t[]>> spare_;
    bool stopping_ = false;
    bool failed_ = false;
    LateFileFailure failure_;
};
