// Reading a host text file line by line, with plain system calls.
#include "hosts/posix/text_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/retry_interrupted.h"

namespace {

constexpr size_t PieceSize = 4096;

}  // namespace

// The open does not wait (O_NONBLOCK), so that a FIFO by the name cannot
// hold the program; anything but a regular file is then refused.
void ForEachLine(const std::string& path, size_t limit, const std::function<bool(std::string& line)>& each) {
    const int fd = RetryInterrupted([&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
        return;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return;
    }
    std::string line;
    char piece[PieceSize];
    size_t total = 0;
    bool going = true;
    while (going && total < limit) {
        const size_t want = limit - total < PieceSize ? limit - total : PieceSize;
        const ssize_t got = RetryInterrupted([&] { return read(fd, piece, want); });
        if (got <= 0) {
            break;
        }
        total += static_cast<size_t>(got);
        for (ssize_t i = 0; i < got && going; ++i) {
            if (piece[i] == '\n') {
                going = each(line);
                line.clear();
            } else {
                line += piece[i];
            }
        }
    }
    if (going && !line.empty()) {
        each(line);
    }
    close(fd);
}
