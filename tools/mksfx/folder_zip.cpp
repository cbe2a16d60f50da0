#include "folder_zip.h"

#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "formats/zip_records.h"
#include "messages.h"
#include "posix/retry_interrupted.h"
#include "progress.h"
#include "refusal.h"
#include "platform/shown_text.h"

namespace {

// Files up to this size are read whole and deflated in one call; larger
// ones are deflated as a stream with zlib, so that memory stays bounded
// whatever the files' sizes: a whole file costs its bytes and its deflated
// bound, about twice this.
constexpr uint64_t WholeFileLimit = 2 << 20;
// Size of both the input and the output buffer while streaming; it has to fit zlib's uInt counts.
constexpr size_t StreamChunk = 1 << 20;
// The high byte names the system, the low byte the version, with 20 for 2.0.
constexpr uint16_t MadeOnUnixVersion20 = MadeOnUnix << 8 | 20;
constexpr uint16_t VersionStored = 10;
constexpr uint16_t VersionDeflated = 20;
constexpr uint32_t DosFolderAttribute = 0x10;

// The packed pair: time holds hours from bit 11, minutes from bit 5 and half seconds below; date
// holds years since 1980 from bit 9, the month from bit 5 and the day below.
struct DosTime {
    uint16_t time;
    uint16_t date;
};

// Local time in DOS form: two-second steps, years 1980 to 2107 (earlier
// and later times are held at the ends of that range).
DosTime ToDosTime(time_t seconds) {
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80) {
        // Midnight on 1 January 1980; a day or month of 0 would be no valid date.
        return {0, 1 << 5 | 1};
    }
    // tm_year counts from 1900, so 207 is 2107, the last year that seven bits above 1980 can hold.
    if (local.tm_year > 207) {
        return {23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31};
    }
    // 13:45:30 on 15 March 2024 gives 13 << 11 | 45 << 5 | 15 = 28079 and 44 << 9 | 3 << 5 | 15 =
    // 22639. tm_mon counts from 0, hence the 1 added.
    return {uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
            uint16_t((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

[[noreturn]] void CannotRead(const std::string& full) {
    throw Refusal(full + ": " + std::strerror(errno));
}

// A file of the folder, open for reading: the very file that was listed
// (a link is followed, as it was then), never another that took its place.
class SourceFile {
  public:
    SourceFile(const std::string& full, const struct stat& listed)
        : full_(full), fd_(open(full.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) {
            CannotRead(full_);
        }
        struct stat now;
        if (fstat(fd_, &now) != 0 || now.st_dev != listed.st_dev || now.st_ino != listed.st_ino) {
            close(fd_);
            throw Refusal(full_ + ": the file was replaced while mksfx read the folder");
        }
    }
    ~SourceFile() { close(fd_); }

    // Up to into.size() bytes; fewer only at the end of the file.
    size_t Read(std::span<uint8_t> into) {
        size_t done = 0;
        while (done < into.size()) {
            ssize_t count = RetryInterrupted([&] { return read(fd_, into.data() + done, into.size() - done); });
            if (count < 0) {
                CannotRead(full_);
            }
            if (count == 0) {
                break;
            }
            done += size_t(count);
        }
        CountRead(done);
        return done;
    }
    void Rewind() {
        if (lseek(fd_, 0, SEEK_SET) != 0) {
            CannotRead(full_);
        }
    }

  private:
    std::string full_;
    int fd_;
};

// The fields known from the listing alone. CRC, sizes and flags stay zero; AddWhole fills in the
// CRC and sizes before the header is begun, while AddStreamed leaves them to EndEntry.
EntryFields FieldsFor(const FolderEntry& entry) {
    const DosTime when = ToDosTime(entry.info.st_mtim.tv_sec);
    EntryFields fields{};
    fields.versionMadeBy = MadeOnUnixVersion20;
    fields.versionNeeded = entry.isFolder ? VersionStored : VersionDeflated;
    fields.method = entry.isFolder ? MethodStored : MethodDeflated;
    fields.time = fields.localTime = when.time;
    fields.date = fields.localDate = when.date;
    // The Unix mode goes in the upper half and the DOS attributes in the lower. A file of mode
    // 0644 gives 0x81A40000, a folder of mode 0755 gives 0x41ED0010.
    fields.externalAttributes = uint32_t(entry.info.st_mode & 0xFFFF) << 16 | (entry.isFolder ? DosFolderAttribute : 0);
    fields.localVersionNeeded = fields.versionNeeded;
    return fields;
}

class FolderZipper {
  public:
    FolderZipper(int level, ZipWriter& writer)
        : level_(level), writer_(writer), compressor_(libdeflate_alloc_compressor(level), libdeflate_free_compressor) {
        if (!compressor_) {
            throw std::bad_alloc();
        }
    }

    void Add(const std::string& full, const FolderEntry& entry, const std::string& name) {
        EntryFields fields = FieldsFor(entry);
        if (!entry.isFolder && uint64_t(entry.info.st_size) > 0xFFFFFFFF) {
            throw Refusal(full + ": is larger than 4 GiB, which needs Zip64");
        }
        if (entry.isFolder) {
            writer_.BeginEntry(fields, name, {}, {}, {});
            writer_.EndEntry(MethodStored, 0, 0, 0);
        } else if (uint64_t(entry.info.st_size) <= WholeFileLimit) {
            AddWhole(full, entry.info, fields, name);
        } else {
            AddStreamed(full, entry.info, fields, name);
        }
    }

  private:
    // The file in one piece: deflated, or stored when that is no smaller.
    // The size read is the file's (it may have changed since the listing).
    void AddWhole(const std::string& full, const struct stat& listed, EntryFields& fields, const std::string& name) {
        const size_t listedSize = size_t(listed.st_size);
        SourceFile file(full, listed);
        input_.resize(listedSize + 1);
        const size_t size = file.Read(input_);
        if (size > listedSize) {
            throw Refusal(full + ": the file grew while mksfx read it");
        }
        output_.resize(libdeflate_deflate_compress_bound(compressor_.get(), size));
        const size_t deflated = libdeflate_deflate_compress(compressor_.get(), input_.data(), size, output_.data(),
                                                            output_.size());
        const bool store = deflated == 0 || deflated >= size;
        fields.method = store ? MethodStored : MethodDeflated;
        fields.versionNeeded = fields.localVersionNeeded = store ? VersionStored : VersionDeflated;
        fields.crc = libdeflate_crc32(0, input_.data(), size);
        fields.compressedSize = uint32_t(store ? size : deflated);
        fields.uncompressedSize = uint32_t(size);
        writer_.BeginEntry(fields, name, {}, {}, {});
        writer_.AppendData(std::span(store ? input_.data() : output_.data(), fields.compressedSize));
        writer_.EndEntry(fields.method, fields.crc, fields.compressedSize, fields.uncompressedSize);
    }

    // A large file as a zlib stream at the nearest level zlib has; written
    // again stored, when deflating did not make it smaller.
    void AddStreamed(const std::string& full, const struct stat& listed, const EntryFields& fields,
                     const std::string& name) {
        SourceFile file(full, listed);
        writer_.BeginEntry(fields, name, {}, {}, {});
        z_stream stream{};
        if (deflateInit2(&stream, std::min(level_, 9), Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
        std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, deflateEnd);
        input_.resize(StreamChunk);
        output_.resize(StreamChunk);
        uint32_t crc = 0;
        uint64_t size = 0;
        for (bool last = false; !last;) {
            const size_t count = file.Read(input_);
            last = count < input_.size();
            crc = libdeflate_crc32(crc, input_.data(), count);
            size += count;
            stream.next_in = input_.data();
            stream.avail_in = uInt(count);
            do {
                stream.next_out = output_.data();
                stream.avail_out = uInt(output_.size());
                deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
                writer_.AppendData(std::span(output_.data(), output_.size() - stream.avail_out));
            } while (stream.avail_out == 0);
        }
        if (size > 0xFFFFFFFF) {
            throw Refusal(full + ": is larger than 4 GiB, which needs Zip64");
        }
        if (stream.total_out < size) {
            writer_.EndEntry(MethodDeflated, crc, uint32_t(stream.total_out), uint32_t(size));
            return;
        }
        writer_.RestartData();
        file.Rewind();
        crc = 0;
        size = 0;
        for (size_t count; (count = file.Read(input_)) > 0;) {
            crc = libdeflate_crc32(crc, input_.data(), count);
            size += count;
            writer_.AppendData(std::span(input_.data(), count));
        }
        writer_.EndEntry(MethodStored, crc, uint32_t(size), uint32_t(size));
    }

    // Kept for zlib; the libdeflate compressor already has its level built in.
    int level_;
    ZipWriter& writer_;
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor_;
    std::vector<uint8_t> input_;
    std::vector<uint8_t> output_;
};

// The walk of a folder: links are followed, as zip does by default, and
// what they point to is listed under the link's name; a link that points
// nowhere, or back to a folder on its own path (a loop), is passed over
// with a warning, so that no link refuses the folder.
class FolderWalk {
  public:
    explicit FolderWalk(const std::string& folder) : folder_(folder) {}

    std::vector<FolderEntry> Run() {
        struct stat top;
        if (stat(folder_.c_str(), &top) != 0) {
            CannotRead(folder_);
        }
        Walk("", top);
        std::sort(entries_.begin(), entries_.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
        return std::move(entries_);
    }

  private:
    // Lists the folder at `relative` ("" or "a/b/"), whose identity is
    // `self`, and every folder below it.
    void Walk(const std::string& relative, const struct stat& self) {
        const std::string full = folder_ + "/" + relative;
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(full.c_str()), closedir);
        if (!dir) {
            throw Refusal(full + ": cannot list the folder: " + std::strerror(errno));
        }
        ancestors_.push_back(self);
        std::vector<std::string> names;
        for (;;) {
            errno = 0;
            const dirent* item = readdir(dir.get());
            if (item == nullptr) {
                if (errno != 0) {
                    throw Refusal(full + ": cannot list the folder: " + std::strerror(errno));
                }
                break;
            }
            const std::string name = item->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        dir.reset();
        for (const std::string& name : names) {
            Add(relative + name);
        }
        ancestors_.pop_back();
    }

    void Add(const std::string& path) {
        const std::string full = folder_ + "/" + path;
        FolderEntry entry{path, false, {}};
        if (lstat(full.c_str(), &entry.info) != 0) {
            CannotRead(full);
        }
        const bool isLink = S_ISLNK(entry.info.st_mode);
        if (isLink && stat(full.c_str(), &entry.info) != 0) {
            const int cause = errno;
            PassOver(path, cause == ENOENT ? " points to \"" + LinkTarget(full) + "\", which is not there"
                           : cause == ELOOP ? " leads round in a loop of links"
                                            : std::string(": ") + std::strerror(cause));
            return;
        }
        if (!S_ISDIR(entry.info.st_mode) && !S_ISREG(entry.info.st_mode)) {
            if (isLink) {
                PassOver(path, " points to \"" + LinkTarget(full) + "\", which is neither a file nor a folder");
                return;
            }
            throw Refusal(full + ": only files and folders can go into a self-extractor");
        }
        entry.isFolder = S_ISDIR(entry.info.st_mode);
        if (entry.isFolder && IsAncestor(entry.info)) {
            PassOver(path, " points to \"" + LinkTarget(full) + "\", a folder on its own path (a loop)");
            return;
        }
        entries_.push_back(entry);
        if (entry.isFolder) {
            Walk(path + "/", entry.info);
        }
    }

    bool IsAncestor(const struct stat& info) const {
        return std::any_of(ancestors_.begin(), ancestors_.end(), [&](const struct stat& above) {
            return above.st_dev == info.st_dev && above.st_ino == info.st_ino;
        });
    }

    static std::string LinkTarget(const std::string& full) {
        char target[4096];
        const ssize_t length = readlink(full.c_str(), target, sizeof target);
        return OneLine(length < 0 ? "?" : std::string(target, size_t(length)));
    }

    static void PassOver(const std::string& path, const std::string& why) {
        Warn(Quoted(OneLine(path)) + " is a symbolic link that" + why + ": it is passed over");
    }

    std::string folder_;
    std::vector<FolderEntry> entries_;
    std::vector<struct stat> ancestors_;
};

}  // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder) {
    return FolderWalk(folder).Run();
}

std::vector<NameSource> FolderNames(const std::vector<FolderEntry>& entries) {
    std::vector<NameSource> names;
    names.reserve(entries.size());
    for (const FolderEntry& entry : entries) {
        // A folder's name ends in a slash: "docs" becomes "docs/". The order and count stay those
        // of the entries.
        const std::string name = entry.isFolder ? entry.path + "/" : entry.path;
        names.push_back({name, name, entry.isFolder});
    }
    return names;
}

void ZipFolder(const std::string& folder, const std::vector<FolderEntry>& entries,
               const std::vector<std::string>& names, int level, ZipWriter& writer) {
    // names must have an element for every entry, in the same order; this is not checked here.
    FolderZipper zipper(level, writer);
    for (size_t i = 0; i < entries.size(); ++i) {
        zipper.Add(folder + "/" + entries[i].path, entries[i], names[i]);
    }
}
