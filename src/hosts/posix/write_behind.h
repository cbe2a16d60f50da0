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
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class WriteBehind {
public:
    // A handle on a file of length 0 (created or emptied by its open) may
    // be written behind; expected is the length the file is to reach (0:
    // not known). Any other handle writes through.
    WriteBehind() = default;
    explicit WriteBehind(bool emptied, off_t expected = 0) : allowed_(emptied), expected_(expected) {}

    // Writes count bytes at the handle's position, as write(2) would: the
    // bytes taken, which are fewer than count only at a full disk, the
    // size limit or a quota (errno says which), or -1 with errno set.
    ssize_t Write(int fd, const uint8_t* bytes, size_t count);

    // Writes what is held and cuts the file back to its true length. False
    // with errno set when that fails.
    bool Settle(int fd);

    // After a settle: the handle's position moved to position (a seek or a
    // read), or the file was cut at length (a zero-length write).
    void Moved(off_t position);
    void Cut(off_t length);

    off_t Position() const { return position_; }
    bool Unsettled() const { return held_ > 0 || reservedEnd_ > length_ || cutPending_; }

private:
    ssize_t WriteThrough(int fd, const uint8_t* bytes, size_t count);
    bool Reserve(int fd, size_t count);
    bool Flush(int fd);

    bool allowed_ = false;
    off_t expected_ = 0;       // the length the file is to reach, 0: not known
    bool checkedFileSystem_ = false;
    bool cutPending_ = false;  // a failed reservation: cut at the next settle
    std::unique_ptr<uint8_t[]> buffer_;
    size_t held_ = 0;          // bytes in buffer_, to go at position_ - held_
    off_t position_ = 0;       // where the next byte goes
    off_t length_ = 0;         // the file's true length
    off_t reservedStart_ = 0;  // fallocate gave the file its space from here
    off_t reservedEnd_ = 0;    // to here
};
