// The folders on the way to a written file, opened relative to their
// parents below the unzip folder.
#include "hosts/posix/folder_way.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "formats/path_names.h"

namespace {

// A folder opened to be the base of *at calls: O_PATH needs only the right
// to pass through it, as a path does.
constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Opens path (relative to the folder at, or as it is) as a folder; empty
// with errno set when it cannot.
FolderWay::Folder OpenFolder(int at, const char* path, int flags) {
    const int fd = openat(at, path, FolderFlags | flags);
    return fd < 0 ? nullptr : std::make_shared<const FolderWay::Descriptor>(fd);
}

}  // namespace

FolderWay::Descriptor::~Descriptor() {
    close(fd_);
}

void FolderWay::Anchor(std::string_view hostFolder) {
    Forget();
    rootFolder_.reset();
    while (hostFolder.size() > 1 && hostFolder.back() == '/') {
        hostFolder.remove_suffix(1);
    }
    root_ = hostFolder;
}

// Where the names below the root begin in hostPath, or npos when it does
// not lie below the root. The root "." (the current folder) holds every
// relative path.
size_t FolderWay::BelowFrom(std::string_view hostPath) const {
    constexpr size_t None = std::string_view::npos;
    if (root_.empty() || hostPath.empty()) {
        return None;
    }
    if (root_ == ".") {
        return hostPath[0] == '/' ? None : 0;
    }
    if (root_ == "/") {
        return hostPath.size() > 1 && hostPath[0] == '/' ? 1 : None;
    }
    return hostPath.size() > root_.size() + 1 && hostPath.compare(0, root_.size(), root_) == 0 &&
                   hostPath[root_.size()] == '/'
               ? root_.size() + 1
               : None;
}

bool FolderWay::Below(std::string_view hostPath) const {
    return BelowFrom(hostPath) != std::string_view::npos;
}

FolderWay::Folder FolderWay::FolderOf(std::string_view hostPath, std::string& name, bool& kept) {
    kept = false;
    const size_t slash = hostPath.find_last_of('/');
    name = hostPath.substr(slash == std::string_view::npos ? 0 : slash + 1);
    const size_t from = BelowFrom(hostPath);
    if (from != std::string_view::npos) {
        const bool inRoot = slash == std::string_view::npos || slash < from;
        return FolderBelowRoot(inRoot ? std::string_view() : hostPath.substr(from, slash - from), kept);
    }
    const std::string_view folder = slash == std::string_view::npos ? "."
                                    : slash == 0                   ? "/"
                                                                   : hostPath.substr(0, slash);
    return WholeFolder(folder, kept);
}

// relative: the folders below the root, separated by "/" (empty: the root
// itself). The unzip folder is opened when it is first needed (it may be
// made by the unzip's first entry) and kept until the next unzip. The steps
// that the last way shares with this one are kept; the others are opened
// one by one, each in the one before, never through a link. A kept step
// that has gone since (a step opened in it answers ENOENT) makes the way
// be opened afresh, once.
FolderWay::Folder FolderWay::FolderBelowRoot(std::string_view relative, bool& kept) {
    for (bool afresh = false;; afresh = true) {
        kept = rootFolder_ != nullptr;
        if (!rootFolder_) {
            rootFolder_ = OpenFolder(AT_FDCWD, root_.c_str(), 0);
            if (!rootFolder_) {
                return nullptr;
            }
        }
        Folder folder = rootFolder_;
        size_t depth = 0;
        bool gone = false;
        for (const std::string_view part : SplitNames(relative, [](char c) { return c == '/'; })) {
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                errno = ENOTDIR;  // a way out of the unzip folder is no way
                return nullptr;
            }
            if (depth < steps_.size() && steps_[depth].name == part) {
                folder = steps_[depth++].folder;
                kept = true;
                continue;
            }
            steps_.resize(depth);
            std::string step(part);
            Folder next = OpenFolder(folder->Fd(), step.c_str(), O_NOFOLLOW);
            if (!next) {
                gone = errno == ENOENT && kept && !afresh;
                if (!gone) {
                    return nullptr;
                }
                break;
            }
            steps_.push_back({std::move(step), next});
            folder = std::move(next);
            kept = false;
            ++depth;
        }
        if (!gone) {
            steps_.resize(depth);
            return folder;
        }
        steps_.clear();
    }
}

FolderWay::Folder FolderWay::WholeFolder(std::string_view folder, bool& kept) {
    if (wholeFolder_ && wholeName_ == folder) {
        kept = true;
        return wholeFolder_;
    }
    wholeName_ = folder;
    wholeFolder_ = OpenFolder(AT_FDCWD, wholeName_.c_str(), 0);
    return wholeFolder_;
}

void FolderWay::Forget() {
    steps_.clear();
    wholeFolder_.reset();
}
