// A positioned read of a whole span: pread leaves the file's offset alone,
// so any number of readers may share a descriptor, but it may return fewer
// bytes than asked before the end of the file (a signal, a pipe-like
// file), so it is made again for the rest.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "posix/retry_interrupted.h"

// Reads count bytes at offset into buffer: the count read, fewer only at
// the end of the file, or -1 with errno set.
inline ssize_t PreadFully(int fd, void* buffer, size_t count, uint64_t offset) {
    auto* into = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = RetryInterrupted(
            [&] { return pread(fd, into + done, count - done, static_cast<off_t>(offset + done)); });
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}
