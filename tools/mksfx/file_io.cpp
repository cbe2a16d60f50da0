#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/pread_fully.h"
#include "posix/retry_interrupted.h"
#include "refusal.h"

namespace {

constexpr size_t OutputBufferSize = 1 << 20;

std::string Cause() {
    return std::strerror(errno);
}

// A short write moves both the span and the offset on; an empty span succeeds without a system
// call.
bool WriteFully(int fd, uint64_t offset, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = RetryInterrupted([&] { return pwrite(fd, bytes.data(), bytes.size(), off_t(offset)); });
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(size_t(written));
        offset += uint64_t(written);
    }
    return true;
}

// The umask call tells the old mask only while setting a new one, so the mask is put back at once.
// A umask of 027 turns 0755 into 0750.
mode_t ExecutableMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0755 & ~mask;
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path), fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info;
    if (fd_ < 0 || fstat(fd_, &info) != 0) {
        // Taken before close, which may change errno. The descriptor is closed by hand because no
        // destructor runs for a constructor that throws.
        std::string cause = Cause();
        if (fd_ >= 0) {
            close(fd_);
        }
        throw Refusal(path + ": " + cause);
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd_);
        throw Refusal(path + ": is a folder");
    }
    size_ = uint64_t(info.st_size);
}

InputFile::~InputFile() {
    close(fd_);
}

void InputFile::ReadAt(uint64_t offset, std::span<uint8_t> into) const {
    ssize_t count = PreadFully(fd_, into.data(), into.size(), offset);
    if (count < 0) {
        throw Refusal(path_ + ": " + Cause());
    }
    if (size_t(count) != into.size()) {
        throw Refusal(path_ + ": the file ends early (was it changed while mksfx read it?)");
    }
}

std::vector<uint8_t> InputFile::ReadUpTo(uint64_t offset, uint64_t count) const {
    // An offset at or past the end gives no bytes instead of a wrapped subtraction. With a size of
    // 100, offset 90 and count 50 give 10 bytes.
    uint64_t available = offset < size_ ? size_ - offset : 0;
    std::vector<uint8_t> bytes(size_t(count < available ? count : available));
    ReadAt(offset, bytes);
    return bytes;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t limit) {
    InputFile file(path);
    if (file.Size() > limit) {
        throw Refusal(path + ": is " + std::to_string(file.Size()) + " bytes long; at most " +
                      std::to_string(limit) + " are taken");
    }
    return file.ReadUpTo(0, file.Size());
}

OutputFile::OutputFile(const std::string& path) : path_(path), temporary_(path + ".XXXXXX") {
    // mkstemp replaces the X's in place, so temporary_ then holds the real name that rename and
    // unlink need.
    fd_ = mkstemp(temporary_.data());
    if (fd_ < 0) {
        throw Refusal(path + ": cannot create a temporary file beside it: " + Cause());
    }
    buffer_.reserve(OutputBufferSize);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(temporary_.c_str());
    }
}

void OutputFile::Fail() const {
    throw Refusal(path_ + ": cannot write: " + Cause());
}

void OutputFile::Flush() {
    if (!WriteFully(fd_, written_, buffer_)) {
        Fail();
    }
    written_ += buffer_.size();
    buffer_.clear();
}

void OutputFile::Append(std::span<const uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > OutputBufferSize) {
        Flush();
    }
    // The buffer is empty here: either Flush has just run, or exactly OutputBufferSize bytes came
    // while it held nothing. Writing directly therefore keeps the order.
    if (bytes.size() >= OutputBufferSize) {
        if (!WriteFully(fd_, written_, bytes)) {
            Fail();
        }
        written_ += bytes.size();
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    // The bytes are still wholly in the buffer and are patched there. Otherwise they may straddle
    // written_, so the buffer goes to disk first.
    if (offset >= written_) {
        std::memcpy(buffer_.data() + (offset - written_), bytes.data(), bytes.size());
        return;
    }
    Flush();
    if (!WriteFully(fd_, offset, bytes)) {
        Fail();
    }
}

void OutputFile::CutTo(uint64_t offset) {
    if (offset >= written_) {
        buffer_.resize(size_t(offset - written_));
        return;
    }
    // The cut lies in the part on disk, so all buffered bytes are beyond it.
    buffer_.clear();
    if (ftruncate(fd_, off_t(offset)) != 0) {
        Fail();
    }
    written_ = offset;
}

void OutputFile::ReadBack(uint64_t offset, std::span<uint8_t> into) {
    Flush();
    if (PreadFully(fd_, into.data(), into.size(), offset) != ssize_t(into.size())) {
        throw Refusal(path_ + ": cannot read back what was written: " + Cause());
    }
}

void OutputFile::Commit() {
    Flush();
    if (ftruncate(fd_, off_t(written_)) != 0 || fchmod(fd_, ExecutableMode()) != 0) {
        Fail();
    }
    int fd = fd_;
    // From here the destructor does nothing, so a failed close or rename must remove the temporary
    // file itself.
    fd_ = -1;
    if (close(fd) != 0 || rename(temporary_.c_str(), path_.c_str()) != 0) {
        std::string cause = Cause();
        unlink(temporary_.c_str());
        throw Refusal(path_ + ": cannot write: " + cause);
    }
}

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}
