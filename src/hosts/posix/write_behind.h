// The write-behind of a handle that writes: the file layer writes 2 KiB
// pieces and must see each write's true result at once (a full disk shows
// on the very write that meets it), so a piece is only held back when the
// file already has the space for it: the space is reserved ahead of the
// held bytes with fallocate, which fails as the writes would (a full disk,
// a quota, the file size limit). Where the space cannot be reserved, the
// pieces go straight to the file from then on, and meet the failure
// themselves. Only a file that this open created or emptied is written
// behind, on a file system whose reservations are kept (tmpfs, ext4, XFS).
//
// Where the size the file is to have is known (the archive's header gives
// it), a file of 8 KiB or more is held from its first piece on, and that
// piece reserves the space up to the known size: a file that ends there
// has its length already and is never cut back (on a disk mounted with
// discard, a cut waits for the blocks to be freed and discarded). The size
// is a hint, not a promise: a file that grows past it reserves more as one
// of unknown size does, and one that ends short of it is cut to its true
// length. A file of unknown size is held from its 8th KiB on (most files
// are smaller than that), its reservations growing with it and their
// unused end cut back at the settle.
//
// Every other operation on the handle settles it first (Settle): the held
// bytes are written and the file is cut back to its true length, so that
// reads, seeks, dates and the close see the file as if every piece had
// gone straight to it.
//
// With writer threads (writer_pool.h) a handle that writes behind hands
// each full buffer of held bytes to its file's writer instead of writing
// it, and a file whose size is known is held from its first byte on, its
// space reserved exactly (the small files gain most from a close that
// returns at once). A settle then waits for the writers first; the close
// of a file that qualifies hands over its last job (Finish).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "hosts/posix/writer_pool.h"

// Whether the file system of the file open on fd keeps what fallocate
// reserved for the writes into it (a copy-on-write or compressing one may
// need more space again when the bytes come): tmpfs, ext4, XFS.
bool FileSystemKeepsReservations(int fd);

class WriteBehind {
public:
    // A handle on a file of length 0 (created or emptied by its open) may
    // be written behind; expected is the length the file is to reach (0:
    // not known). Any other handle writes through.
    // With writers, the file's jobs go to its record flight.
    WriteBehind() = default;
    explicit WriteBehind(bool emptied, off_t expected = 0, WriterPool* writers = nullptr,
                         std::shared_ptr<FileInFlight> flight = nullptr)
        : allowed_(emptied), expected_(expected), writers_(writers), flight_(std::move(flight)) {}

    // Writes count bytes at the handle's position, as write(2) would: the
    // bytes taken, which are fewer than count only at a full disk, the
    // size limit or a quota (errno says which), or -1 with errno set.
    ssize_t Write(int fd, const uint8_t* bytes, size_t count);

    // Writes what is held and cuts the file back to its true length (with
    // writers: once they have written what they were given). False with
    // errno set when that fails, or when a writer failed on the file.
    bool Settle(int fd);

    // Whether the file's close may be left to its writer: writers run, the
    // file system keeps reservations (a file nothing was written to is
    // looked at here) and none has failed, so that every byte still to be
    // written has its space.
    bool CompletesBehind(int fd);
    // Hands the file's last job to its writer (CompletesBehind): the held
    // bytes, the cut back to the true length, times and mode where given,
    // and the close of its descriptor.
    void Finish(const struct timespec* times, const mode_t* mode);

    // After a settle: the handle's position moved to position (a seek or a
    // read), or the file was cut at length (a zero-length write).
    void Moved(off_t position);
    void Cut(off_t length);

    off_t Position() const { return position_; }
    // With writers, the file's identity, taken at its first held piece.
    bool Identity(dev_t& device, ino_t& inode) const {
        device = device_;
        inode = inode_;
        return identified_;
    }
    bool Unsettled() const { return held_ > 0 || reservedEnd_ > length_ || cutPending_; }

private:
    ssize_t WriteThrough(int fd, const uint8_t* bytes, size_t count);
    void CheckFileSystem(int fd);
    bool Reserve(int fd, size_t count);
    bool Flush(int fd, bool direct);
    void Hand(WriterJob job);

    bool allowed_ = false;
    off_t expected_ = 0;       // the length the file is to reach, 0: not known
    bool checkedFileSystem_ = false;
    bool cutPending_ = false;  // a failed reservation: cut at the next settle
    WriterPool* writers_ = nullptr;
    std::shared_ptr<FileInFlight> flight_;
    bool handed_ = false;      // a job went to the file's writer
    bool identified_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;      // buffer_'s size
    size_t held_ = 0;          // bytes in buffer_, to go at position_ - held_
    off_t position_ = 0;       // where the next byte goes
    off_t length_ = 0;         // the file's true length
    off_t reservedStart_ = 0;  // fallocate gave the file its space from here
    off_t reservedEnd_ = 0;    // to here
};
