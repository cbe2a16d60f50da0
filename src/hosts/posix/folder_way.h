// The way to the folder that holds a file the host writes.
//
// The unzip folder (the folder the user chose) is opened once per unzip,
// links and all: it is the user's. Below it, every folder on the way is
// opened relative to its parent's descriptor and never through a link
// (O_NOFOLLOW with O_DIRECTORY), so a link planted or swapped in on the way,
// even in the middle of an unzip, makes the way fail (ENOTDIR) instead of
// leading elsewhere; so does a ".." among those folders. Paths outside the
// unzip folder (and every path before an unzip has named one) have their
// folder opened whole.
//
// Consecutive entries share folders, so the descriptors of the last way
// are kept: the folders it shares with the next one are not opened again.
// A kept folder that has gone since answers ENOENT; the caller then asks
// for the way afresh (Forget).
#pragma once

#include <string>
#include <string_view>
#include <vector>

class FolderWay {
public:
    FolderWay() = default;
    FolderWay(const FolderWay&) = delete;
    FolderWay& operator=(const FolderWay&) = delete;
    ~FolderWay();

    // An unzip begins with hostFolder as its unzip folder ("." for the
    // current folder; empty: none).
    void Anchor(std::string_view hostFolder);

    // The descriptor of the folder that holds the last name of hostPath,
    // and that name; the descriptor stays the way's. -1 with errno set when
    // a folder on the way is missing (ENOENT), a link or no folder
    // (ENOTDIR). kept tells whether the folder came from the last way.
    int FolderOf(std::string_view hostPath, std::string& name, bool& kept);

    // Whether hostPath lies below the unzip folder.
    bool Below(std::string_view hostPath) const;

    // The kept descriptors are closed (the unzip folder's stays).
    void Forget();

private:
    struct Step {
        std::string name;
        int fd;
    };

    size_t BelowFrom(std::string_view hostPath) const;
    int RootFolder();
    int FolderBelowRoot(std::string_view relative, bool& kept);
    int WholeFolder(std::string_view folder, bool& kept);
    void CloseStepsFrom(size_t first);

    std::string root_;       // the unzip folder, host form, no trailing "/"
    int rootFd_ = -1;        // opened at the first need, for the whole unzip
    std::vector<Step> steps_;  // the last way below the root, outermost first
    std::string wholeName_;  // a folder outside the root, opened whole
    int wholeFd_ = -1;
};
