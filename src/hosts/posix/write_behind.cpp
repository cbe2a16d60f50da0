#include "hosts/posix/write_behind.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix/retry_interrupted.h"

namespace {

constexpr size_t BufferSize = WriterPool::WholeBuffer;
constexpr off_t WrittenThroughFirst = 8 * 1024;
constexpr off_t SmallestReservation = 8 * 1024;
constexpr off_t LargestReservation = 1024 * 1024;
constexpr off_t LargestExpectedReservation = 64 * 1024 * 1024;

#ifndef XFS_SUPER_MAGIC
constexpr long XFS_SUPER_MAGIC = 0x58465342;
#endif

bool IsFull(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

}  // namespace

bool FileSystemKeepsReservations(int fd) {
    struct statfs info;
    if (fstatfs(fd, &info) != 0) {
        return false;
    }
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == TMPFS_MAGIC || type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC;
}

// Whether the file system keeps reservations; with writers, the file's
// identity is taken on the way (its device names the file system, looked
// at once a device).
void WriteBehind::CheckFileSystem(int fd) {
    checkedFileSystem_ = true;
    if (writers_ == nullptr) {
        allowed_ = FileSystemKeepsReservations(fd);
        return;
    }
    struct stat info;
    identified_ = fstat(fd, &info) == 0;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    allowed_ = identified_ && writers_->KeepsReservations(fd, info.st_dev);
}

bool WriteBehind::CompletesBehind(int fd) {
    if (flight_ != nullptr && allowed_ && !checkedFileSystem_) {
        CheckFileSystem(fd);  // a file that nothing was written to
    }
    return flight_ != nullptr && allowed_ && checkedFileSystem_ && !cutPending_;
}

// Straight to the file: a full disk ends the loop with the bytes written
// so far.
ssize_t WriteBehind::WriteThrough(int fd, const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t put = RetryInterrupted([&] { return write(fd, bytes + done, count - done); });
        if (put < 0) {
            if (IsFull(errno)) {
                break;
            }
            return -1;
        }
        done += static_cast<size_t>(put);
    }
    position_ += static_cast<off_t>(done);
    length_ = std::max(length_, position_);
    return static_cast<ssize_t>(done);
}

// Makes sure that the count bytes from position_ on lie in the reserved
// space, reserving more ahead of it. Where the file's size is known and
// the bytes lie within it, up to that size, in steps of at most 64 MiB (a
// header that claims far more than the entry holds takes no more space
// than that for a while). Otherwise as much as has been written, from 8
// KiB up to a buffer's worth, and past eight buffers' worth an eighth of
// what has been written, up to 1 MiB: the space a reservation takes past
// the file's end costs twice (the pages are made, then given back by the
// settle's cut), so the reservations grow with the file instead of running
// far ahead of it; a long file still needs few of them, and what its last
// one takes past the end stays an eighth of the file at most. Held bytes
// always lie in the reserved space, just below position_.
bool WriteBehind::Reserve(int fd, size_t count) {
    const off_t end = position_ + static_cast<off_t>(count);
    if (position_ >= reservedStart_ && end <= reservedEnd_) {
        return true;
    }
    if (held_ == 0 && (position_ < reservedStart_ || position_ > reservedEnd_)) {
        reservedStart_ = reservedEnd_ = position_;
    }
    off_t size;
    if (end <= expected_) {
        size = std::min(expected_ - reservedEnd_, std::max(LargestExpectedReservation, end - reservedEnd_));
    } else {
        const off_t grown = std::max<off_t>(std::min<off_t>(length_, BufferSize), length_ / 8);
        const off_t ahead = std::clamp<off_t>(grown, SmallestReservation, LargestReservation);
        size = std::max(ahead, end - reservedEnd_);
    }
    if (RetryInterrupted([&] { return fallocate(fd, 0, reservedEnd_, size); }) != 0) {
        return false;
    }
    reservedEnd_ += size;
    return true;
}

// Writes what is held, or (with writers, direct false) hands it to the
// file's writer.
bool WriteBehind::Flush(int fd, bool direct) {
    if (held_ == 0) {
        return true;
    }
    if (writers_ != nullptr && !direct) {
        WriterJob job;
        job.bytes = std::move(buffer_);
        job.count = held_;
        job.capacity = capacity_;
        held_ = capacity_ = 0;
        Hand(std::move(job));
        return true;
    }
    size_t done = 0;
    while (done < held_) {
        const ssize_t put = RetryInterrupted([&] { return write(fd, buffer_.get() + done, held_ - done); });
        if (put <= 0) {
            if (put == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<size_t>(put);
    }
    held_ = 0;
    return true;
}

void WriteBehind::Hand(WriterJob job) {
    job.file = flight_;
    writers_->Submit(std::move(job));
    handed_ = true;
}

// A piece is held when the handle may write behind, has written its first
// bytes through, and the space for the piece is reserved; once a
// reservation fails, every piece goes through. With writers, the file
// system is looked at from the first piece on: a file written through may
// still be completed behind. A file expected to reach 8
// KiB is held from its first byte on: its reservation saves more calls
// than it costs; with writers, so is every file whose size is known, in a
// buffer of that size where it is smaller than a whole one.
ssize_t WriteBehind::Write(int fd, const uint8_t* bytes, size_t count) {
    const off_t throughFirst =
        expected_ >= WrittenThroughFirst || (writers_ != nullptr && expected_ > 0) ? 0 : WrittenThroughFirst;
    if (allowed_ && (position_ >= throughFirst || writers_ != nullptr) && !checkedFileSystem_) {
        CheckFileSystem(fd);
    }
    if (!allowed_ || position_ < throughFirst || count > BufferSize) {
        return Settle(fd) ? WriteThrough(fd, bytes, count) : -1;
    }
    if (held_ + count > (buffer_ ? capacity_ : BufferSize) && !Flush(fd, false)) {
        return -1;
    }
    if (!Reserve(fd, count)) {
        // A reservation that failed may have taken some space past the
        // file's end all the same: the settle's cut gives it back.
        allowed_ = false;
        cutPending_ = true;
        return Settle(fd) ? WriteThrough(fd, bytes, count) : -1;
    }
    if (!buffer_ && writers_ == nullptr) {
        buffer_ = std::make_unique<uint8_t[]>(BufferSize);
        capacity_ = BufferSize;
    } else if (!buffer_) {
        const off_t left = expected_ - position_;
        capacity_ = left >= static_cast<off_t>(count) && left < static_cast<off_t>(BufferSize)
                        ? static_cast<size_t>(left)
                        : BufferSize;
        buffer_ = writers_->Buffer(capacity_);
    }
    std::memcpy(buffer_.get() + held_, bytes, count);
    held_ += count;
    position_ += static_cast<off_t>(count);
    length_ = std::max(length_, position_);
    return static_cast<ssize_t>(count);
}

// The file's length as the host sees it runs to the reservation's end when
// that lies past the true length: it is cut back, which also gives the
// unused space back (a cut to the same length gives back the space past
// the end, too).
bool WriteBehind::Settle(int fd) {
    if (handed_) {
        writers_->AwaitAll();
        handed_ = false;
    }
    if (flight_ && flight_->error != 0) {
        errno = flight_->error;
        return false;
    }
    if (!Flush(fd, true)) {
        return false;
    }
    if ((reservedEnd_ > length_ || cutPending_) &&
        RetryInterrupted([&] { return ftruncate(fd, length_); }) != 0) {
        return false;
    }
    reservedStart_ = reservedEnd_ = 0;
    cutPending_ = false;
    return true;
}

void WriteBehind::Finish(const struct timespec* times, const mode_t* mode) {
    WriterJob job;
    job.finish = true;
    job.count = held_;
    job.capacity = buffer_ ? capacity_ : 0;
    job.bytes = std::move(buffer_);
    job.cutTo = reservedEnd_ > length_ ? length_ : -1;
    if (times != nullptr) {
        job.hasTimes = true;
        job.times[0] = times[0];
        job.times[1] = times[1];
    }
    if (mode != nullptr) {
        job.hasMode = true;
        job.mode = *mode;
    }
    held_ = capacity_ = 0;
    reservedStart_ = reservedEnd_ = 0;
    Hand(std::move(job));
}

void WriteBehind::Moved(off_t position) {
    position_ = position;
}

void WriteBehind::Cut(off_t length) {
    length_ = length;
}
