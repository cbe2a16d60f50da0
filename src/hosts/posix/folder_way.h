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

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FolderWay {
public:
    // An open folder (O_PATH), closed when the last holder lets it go: a
    // file written in it holds it for as long as it needs it, whatever
    // the way does meanwhile.
    class Descriptor {
    public:
        explicit Descriptor(int fd) : fd_(fd) {}
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
        int Fd() const { return fd_; }

    private:
        int fd_;
    };
    using Folder = std::shared_ptr<const Descriptor>;

    FolderWay() = default;
    FolderWay(const FolderWay&) = delete;
    FolderWay& operator=(const FolderWay&) = delete;

    // An unzip begins with hostFolder as its unzip folder ("." for the
    // current folder; empty: none).
    void Anchor(std::string_view hostFolder);

    // The folder that holds the last name of hostPath, and that name. Empty
    // with errno set when a folder on the way is missing (ENOENT), a link
    // or no folder (ENOTDIR). kept tells whether the folder came from the
    // last way.
    Folder FolderOf(std::string_view hostPath, std::string& name, bool& kept);

    // Whether hostPath lies below the unzip folder.
    bool Below(std::string_view hostPath) const;

    // The kept folders are let go (the unzip folder stays).
    void Forget();

private:
    struct Step {
        std::string name;
        Folder folder;
    };

    size_t BelowFrom(std::string_view hostPath) const;
    Folder FolderBelowRoot(std::string_view relative, bool& kept);
    Folder WholeFolder(std::string_view folder, bool& kept);

    std::string root_;         // the unzip folder, host form, no trailing "/"
    Folder rootFolder_;        // opened at the first need, for the whole unzip
    std::vector<Step> steps_;  // the last way below the root, outermost first
    std::string wholeName_;    // a folder outside the root, opened whole
    Folder wholeFolder_;
};
