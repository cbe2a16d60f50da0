#include "hosts/posix/read_ahead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix/pread_fully.h"

ssize_t ReadAhead::Read(int fd, uint8_t* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const off_t at = position_;
        if (at >= start_ && at < start_ + static_cast<off_t>(length_)) {
            const size_t offset = static_cast<size_t>(at - start_);
            const size_t piece = std::min<size_t>(count - done, length_ - offset);
            std::memcpy(buffer + done, buffer_.get() + offset, piece);
            done += piece;
            position_ += static_cast<off_t>(piece);
            continue;
        }
        // What the buffer does not hold of a large read (half the buffer
        // or more: the header's pieces of nearly 64 KiB) goes straight into
        // the caller's memory, in one read and no copy.
        if (count - done >= Size / 2) {
            const ssize_t got = PreadFully(fd, buffer + done, count - done, at);
            if (got < 0) {
                return -1;
            }
            done += static_cast<size_t>(got);
            position_ += got;
            break;  // all of it, or the end of the file
        }
        if (!buffer_) {
            buffer_ = std::make_unique<uint8_t[]>(Size);
        }
        const ssize_t got = PreadFully(fd, buffer_.get(), Size, at);
        if (got < 0) {
            length_ = 0;
            return -1;
        }
        start_ = at;
        length_ = static_cast<size_t>(got);
        if (got == 0) {
            break;  // the end of the file
        }
    }
    return static_cast<ssize_t>(done);
}

off_t ReadAhead::Seek(int fd, off_t offset, uint8_t origin) {
    off_t base = 0;
    if (origin == 1) {
        base = position_;
    } else if (origin == 2) {
        struct stat info;
        if (fstat(fd, &info) != 0) {
            return -1;
        }
        base = info.st_size;
    }
    if (base + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    position_ = base + offset;
    return position_;
}
