// Reads of an open file at given positions (ReadFile with an offset), for
// decoders on other threads.
#include "hosts/windows/positional_reader.h"

#include <windows.h>

#include <cstdint>
#include <memory>

#include "hosts/windows/windows_dos_services.h"

namespace {

// A file object of its own on the file (ReOpenFile; not DuplicateHandle: a
// duplicate shares the file object, and with it the file pointer that a
// read at an offset moves, under the walk's own reads). Each read names its
// offset, so any number of threads may read at once; a synchronous file
// object takes their calls one after the other.
class OffsetReader final : public PositionalReader {
public:
    explicit OffsetReader(HANDLE file) : file_(file) {}
    ~OffsetReader() override { CloseHandle(file_); }
    OffsetReader(const OffsetReader&) = delete;
    OffsetReader& operator=(const OffsetReader&) = delete;

    // ReadFile may give fewer bytes than asked before the end: it is asked
    // again for the rest, until the span is read or the file ends.
    int32_t ReadAt(uint64_t offset, void* buffer, uint32_t size) override {
        auto* into = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        while (done < size) {
            const uint64_t at = offset + done;
            OVERLAPPED place = {};
            place.Offset = static_cast<DWORD>(at);
            place.OffsetHigh = static_cast<DWORD>(at >> 32);
            DWORD got = 0;
            if (!ReadFile(file_, into + done, size - done, &got, &place)) {
                if (GetLastError() == ERROR_HANDLE_EOF) {
                    break;
                }
                return -1;
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        return static_cast<int32_t>(done);
    }

private:
    HANDLE file_;
};

}  // namespace

// The new file object shares with everyone: the program's own handle reads
// the file and lets others read and write it.
std::unique_ptr<PositionalReader> ReaderOfHostFile(uint16_t handle) {
    const HANDLE file = static_cast<HANDLE>(HostFileHandleOf(handle));
    if (file == nullptr) {
        return nullptr;
    }
    const HANDLE own = ReOpenFile(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (own == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return std::make_unique<OffsetReader>(own);
}
