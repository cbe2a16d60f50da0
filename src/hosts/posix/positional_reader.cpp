// Reads of an open file at given positions (pread), for decoders on other
// threads.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "hosts/posix/posix_host.h"

namespace {

// A descriptor of its own on the file (a duplicate: the handle may be
// closed first); pread leaves every offset alone, so any number of threads
// may read at once, and the handle's own reads never notice.
class PreadReader final : public PositionalReader {
public:
    explicit PreadReader(int fd) : fd_(fd) {}
    ~PreadReader() override { close(fd_); }
    PreadReader(const PreadReader&) = delete;
    PreadReader& operator=(const PreadReader&) = delete;

    int32_t ReadAt(uint64_t offset, void* buffer, uint32_t size) override {
        auto* into = static_cast<char*>(buffer);
        uint32_t got = 0;
        while (got < size) {
            const ssize_t n = pread(fd_, into + got, size - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return -1;
            }
            if (n == 0) {
                break;
            }
            got += static_cast<uint32_t>(n);
        }
        return static_cast<int32_t>(got);
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<PositionalReader> PosixHost::ReaderOf(uint16_t handle) {
    const int fd = HostDescriptorOf(handle);
    const int own = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return nullptr;
    }
    return std::make_unique<PreadReader>(own);
}
