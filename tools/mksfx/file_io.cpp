#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hosts/posix/retry_interrupted.h"
#include "refusal.h"

namespace {

std::string Cause() {
    return std::strerror(errno);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = RetryInterrupted([&] { return write(fd, bytes.data(), bytes.size()); });
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(size_t(written));
    }
    return true;
}

mode_t ExecutableMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0755 & ~mask;
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::string cause = Cause();
        if (fd >= 0) {
            close(fd);
        }
        throw Refusal(path + ": " + cause);
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        throw Refusal(path + ": is a folder");
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    for (;;) {
        ssize_t count = RetryInterrupted([&] { return read(fd, chunk, sizeof chunk); });
        if (count < 0) {
            std::string cause = Cause();
            close(fd);
            throw Refusal(path + ": " + cause);
        }
        if (count == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    close(fd);
    return bytes;
}

void WriteExecutable(const std::string& path, std::initializer_list<std::span<const uint8_t>> pieces) {
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        throw Refusal(path + ": cannot create a temporary file beside it: " + Cause());
    }
    bool written = true;
    for (std::span<const uint8_t> piece : pieces) {
        written = written && WriteAll(fd, piece);
    }
    std::string cause = written ? "" : Cause();
    if (written && fchmod(fd, ExecutableMode()) != 0) {
        written = false;
        cause = Cause();
    }
    if (close(fd) != 0 && written) {
        written = false;
        cause = Cause();
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        cause = Cause();
    }
    if (!written) {
        unlink(temporary.c_str());
        throw Refusal(path + ": cannot write: " + cause);
    }
}

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}
