// The folders on the way to a file that an unzip writes, on Windows.
//
// The folder the user chose is resolved once, when the unzip starts: its
// deepest part that exists then is the base, links in it are the user's
// own. Below the base, a folder on the way that is a reparse point (a
// junction, a symbolic link) is never followed: the file or folder to be
// made there is refused. Each folder below the base is checked once and
// then held open, without leave to delete or rename it, so that nobody can
// swap it for a link while the unzip runs; the held folders are those of
// the last path checked, as entries come folder by folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

class FolderWay {
public:
    FolderWay() = default;
    FolderWay(const FolderWay&) = delete;
    FolderWay& operator=(const FolderWay&) = delete;
    ~FolderWay() { LetGo(); }

    // An unzip into folder (a wide path, empty for the current folder)
    // begins.
    void Start(const std::wstring& folder);

    // Lets go of the held folders (the unzip is over: the user and the
    // program it runs may move them); the base stays.
    void LetGo() { LetGoFrom(0); }

    // Whether no folder between the base and the last component of path is
    // a reparse point. A path outside the base, or before any start, passes;
    // so does a folder that is not there (its creation says what it finds).
    bool Plain(const std::wstring& path);

private:
    void LetGoFrom(size_t depth);

    std::wstring base_;  // full path, no trailing separator but a root's
    std::vector<std::pair<std::wstring, void*>> held_;  // full path, handle
};
