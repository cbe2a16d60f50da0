#include "folder_zip.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "refusal.h"

namespace {

namespace fs = std::filesystem;

la_ssize_t AppendToVector(struct archive*, void* target, const void* buffer, size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(target);
    const auto* from = static_cast<const uint8_t*>(buffer);
    bytes->insert(bytes->end(), from, from + length);
    return la_ssize_t(length);
}

// The folder's contents as paths relative to it, "/"-separated, sorted.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        paths.push_back(walk->path().lexically_relative(folder).generic_string());
    }
    if (error) {
        throw Refusal(folder + ": cannot list the folder: " + error.message());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class FolderZipper {
  public:
    explicit FolderZipper(const std::string& folder) : folder_(folder), zip_(archive_write_new()) {
        bool ready = archive_write_set_format_zip(zip_) == ARCHIVE_OK &&
                     archive_write_set_options(zip_, "zip:compression=deflate,zip:compression-level=9,"
                                                     "zip:hdrcharset=UTF-8,zip:!zip64") == ARCHIVE_OK &&
                     archive_write_set_bytes_in_last_block(zip_, 1) == ARCHIVE_OK &&
                     archive_write_open2(zip_, &bytes_, nullptr, AppendToVector, nullptr, nullptr) == ARCHIVE_OK;
        if (!ready) {
            Fail(folder_);
        }
    }
    ~FolderZipper() { archive_write_free(zip_); }

    void Add(const std::string& path) {
        std::string full = folder_ + "/" + path;
        struct stat info;
        if (lstat(full.c_str(), &info) != 0) {
            throw Refusal(full + ": " + std::strerror(errno));
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            throw Refusal(full + ": only files and folders can go into a self-extractor");
        }
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, S_ISDIR(info.st_mode) ? (path + "/").c_str() : path.c_str());
        archive_entry_set_filetype(entry, S_ISDIR(info.st_mode) ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, info.st_mode & 07777);
        archive_entry_set_mtime(entry, info.st_mtim.tv_sec, 0);
        archive_entry_set_size(entry, S_ISDIR(info.st_mode) ? 0 : info.st_size);
        int result = archive_write_header(zip_, entry);
        archive_entry_free(entry);
        if (result != ARCHIVE_OK) {
            Fail(full);
        }
        if (S_ISREG(info.st_mode)) {
            CopyData(full);
        }
    }

    std::vector<uint8_t> Finish() {
        if (archive_write_close(zip_) != ARCHIVE_OK) {
            Fail(folder_);
        }
        return std::move(bytes_);
    }

  private:
    [[noreturn]] void Fail(const std::string& what) {
        const char* cause = archive_error_string(zip_);
        throw Refusal(what + ": cannot zip: " + (cause ? cause : "unknown error"));
    }

    void CopyData(const std::string& full) {
        int fd = open(full.c_str(), O_RDONLY);
        if (fd < 0) {
            throw Refusal(full + ": " + std::strerror(errno));
        }
        uint8_t chunk[1 << 16];
        ssize_t count;
        while ((count = read(fd, chunk, sizeof chunk)) > 0) {
            if (archive_write_data(zip_, chunk, size_t(count)) != count) {
                close(fd);
                Fail(full);
            }
        }
        int cause = errno;
        close(fd);
        if (count < 0) {
            throw Refusal(full + ": " + std::strerror(cause));
        }
    }

    std::string folder_;
    archive* zip_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

std::vector<uint8_t> ZipFolder(const std::string& folder) {
    FolderZipper zipper(folder);
    for (const std::string& path : ListFolder(folder)) {
        zipper.Add(path);
    }
    return zipper.Finish();
}
