// The files mksfx reads and the one it writes: positioned reads of an input,
// a bounded whole-file read for the stub, and the all-or-nothing output that
// is streamed through a temporary file beside its final name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// An input file open for positioned reads. Refuses a folder and a file
// that cannot be opened, naming the file and the cause.
class InputFile {
  public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Path() const { return path_; }
    uint64_t Size() const { return size_; }

    // Fills `into` with the bytes at `offset`; refuses a read error and a
    // file that ends before the last byte.
    void ReadAt(uint64_t offset, std::span<uint8_t> into) const;
    // The bytes at `offset`, at most `count` of them (fewer at the end).
    std::vector<uint8_t> ReadUpTo(uint64_t offset, uint64_t count) const;

  private:
    std::string path_;
    int fd_;
    uint64_t size_;
};

// The file's bytes, as long as it holds at most `limit` of them; refuses
// (naming the file and the cause) when it cannot be read or is longer.
std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t limit);

// The output: a temporary file beside `path`, written from front to back
// through a buffer, with the few bytes written again at earlier offsets
// (a local header completed after its data, the header written last).
// Commit makes it executable (0755 less the umask) and renames it into
// place; until then, and whatever fails, no output file is left, and the
// destructor removes the temporary one.
class OutputFile {
  public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    uint64_t Position() const { return written_ + buffer_.size(); }
    void Append(std::span<const uint8_t> bytes);
    // Writes bytes that lie before Position() again.
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
    // Drops everything from `offset` on; the next Append writes there.
    void CutTo(uint64_t offset);
    // Fills `into` with the bytes written at `offset` (all before Position()).
    void ReadBack(uint64_t offset, std::span<uint8_t> into);
    void Commit();

  private:
    void Flush();
    [[noreturn]] void Fail() const;

    std::string path_;
    std::string temporary_;
    int fd_;
    uint64_t written_ = 0;  // bytes in the file; the buffer follows them
    std::vector<uint8_t> buffer_;
};

// Whether both paths name one existing file (same device and inode).
bool IsSameFile(const std::string& first, const std::string& second);
