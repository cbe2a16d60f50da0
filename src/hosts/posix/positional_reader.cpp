// Reads of an open file at given positions (pread), for decoders on other
// threads.
#include <fcntl.h>
#include <unistd.h>

#include "hosts/posix/posix_host.h"
#include "posix/pread_fully.h"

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
        const ssize_t got = PreadFully(fd_, buffer, size, offset);
        return got < 0 ? -1 : static_cast<int32_t>(got);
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
