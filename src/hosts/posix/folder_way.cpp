// The folders on the way to a written file, opened relative to their
// parents below the unzip folder.
#include "hosts/posix/folder_way.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A folder opened to be the base of *at calls: O_PATH needs only the right
// to pass through it, as a path does.
constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

}  // namespace

FolderWay::~FolderWay() {
    Anchor("");
}

void FolderWay::Anchor(std::string_view hostFolder) {
    Forget();
    if (rootFd_ >= 0) {
        close(rootFd_);
        rootFd_ = -1;
    }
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

int FolderWay::FolderOf(std::string_view hostPath, std::string& name, bool& kept) {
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

// The unzip folder, opened when it is first needed (it may be made by the
// unzip's first entry) and kept until the next unzip.
int FolderWay::RootFolder() {
    if (rootFd_ < 0) {
        rootFd_ = open(root_.c_str(), FolderFlags);
    }
    return rootFd_;
}

// relative: the folders below the root, separated by "/" (empty: the root
// itself). The steps that the last way shares with this one are kept; the
// others are opened one by one, each in the one before, never through a
// link. A kept step that has gone since (a step opened in it answers
// ENOENT) makes the way be opened afresh, once.
int FolderWay::FolderBelowRoot(std::string_view relative, bool& kept) {
    for (bool afresh = false;; afresh = true) {
        kept = rootFd_ >= 0;
        int fd = RootFolder();
        if (fd < 0) {
            return -1;
        }
        size_t depth = 0;
        bool gone = false;
        for (std::string_view rest = relative; !rest.empty();) {
            const size_t slash = rest.find('/');
            const std::string_view part = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                errno = ENOTDIR;  // a way out of the unzip folder is no way
                return -1;
            }
            if (depth < steps_.size() && steps_[depth].name == part) {
                fd = steps_[depth++].fd;
                kept = true;
                continue;
            }
            CloseStepsFrom(depth);
            const std::string step(part);
            const int next = openat(fd, step.c_str(), FolderFlags | O_NOFOLLOW);
            if (next < 0) {
                gone = errno == ENOENT && kept && !afresh;
                if (!gone) {
                    return -1;
                }
                break;
            }
            steps_.push_back({step, next});
            fd = next;
            kept = false;
            ++depth;
        }
        if (!gone) {
            CloseStepsFrom(depth);
            return fd;
        }
        CloseStepsFrom(0);
    }
}

int FolderWay::WholeFolder(std::string_view folder, bool& kept) {
    if (wholeFd_ >= 0 && wholeName_ == folder) {
        kept = true;
        return wholeFd_;
    }
    if (wholeFd_ >= 0) {
        close(wholeFd_);
    }
    wholeName_ = folder;
    wholeFd_ = open(wholeName_.c_str(), FolderFlags);
    return wholeFd_;
}

void FolderWay::CloseStepsFrom(size_t first) {
    while (steps_.size() > first) {
        close(steps_.back().fd);
        steps_.pop_back();
    }
}

void FolderWay::Forget() {
    CloseStepsFrom(0);
    if (wholeFd_ >= 0) {
        close(wholeFd_);
        wholeFd_ = -1;
    }
}
