// The read-ahead of a handle opened for reading only, as a disk cache
// would keep it: the program reads its own file in pieces of 2 KiB and
// skips fields with relative seeks, and the buffer turns most of those
// calls into copies. Such a handle keeps its position itself and reads with
// pread, so every result is the one the plain calls would give.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class ReadAhead {
public:
    static constexpr size_t Size = 64 * 1024;

    // Reads count bytes at the handle's position into buffer, from the
    // buffer where it holds them, refilled at the position where it does
    // not: the bytes read, fewer than count only at the end of the file, or
    // -1 with errno set (the position then stays after the bytes copied).
    ssize_t Read(int fd, uint8_t* buffer, size_t count);

    // The seek (origin 0 start, 1 current, 2 end): the new position, or -1
    // with errno set as lseek would set it, the position unchanged.
    off_t Seek(int fd, off_t offset, uint8_t origin);

private:
    off_t position_ = 0;  // the handle's file position
    std::unique_ptr<uint8_t[]> buffer_;
    off_t start_ = 0;    // file offset of buffer_[0]
    size_t length_ = 0;  // valid bytes in buffer_
};
