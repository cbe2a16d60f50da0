// The files and folders that the POSIX host's DOS services make: every
// open that may write, the end of the file it opened, and the folders made.
//
// An open that may write reaches its folder as folder_way.h says and never
// follows a link at the last component (O_NOFOLLOW). A missing file is
// created exclusively (O_EXCL). An existing one that is to be emptied is
// replaced by a new file, made the same way beside it under a hidden
// temporary name (".sfx-" and 12 hex digits), which takes the target's name
// by a rename at the close; one opened to be changed is opened in place, a
// link there refused. A folder, a pipe, or a file without write permission
// is not opened for writing, whoever runs the program (root included), as
// DOS refuses it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "hosts/posix/folder_way.h"
#include "hosts/posix/handle_table.h"
#include "hosts/posix/path_marks.h"
#include "hosts/posix/writer_pool.h"

// What an open that may write opened.
struct Opened {
    int fd = -1;
    uint16_t action = 0;   // 1 opened, 2 created, 3 replaced (CX of 716Ch)
    bool emptied = false;  // the file was made by the open, empty
    Replacement replacement;
};

class NewFiles {
public:
    // An unzip begins with hostFolder as its unzip folder.
    void Anchor(const std::string& hostFolder);

    // What lstat(2) says of hostPath, its folders reached as a write
    // reaches them: false with errno set. In a folder that this unzip made
    // there is nothing to look at but what the unzip wrote there (new
    // files, nobody's module): nothing is looked at. What is seen is kept
    // for the target's creation, which comes next (Look).
    bool TargetStatus(const std::string& hostPath, struct stat& info);

    // Whether hostPath, reached as a write reaches it, is a file that this
    // unzip wrote (written_files.h: by its identity, so that any name the
    // file system takes for that file is found). Nothing is looked at
    // before the first file is written, nor in a folder this unzip made
    // where the name is none under which it made a file there and the file
    // system tells names apart byte for byte (MadeFolder).
    bool WroteInThisUnzip(const std::string& hostPath);

    // Opens host to write (access 1 or 2) or to be created or emptied:
    // create a missing file or not; ifExists 0 fail, 1 open, 2 open and
    // empty an existing file; mode for a new file. 0 with opened filled in,
    // or an errno.
    int Open(const std::string& host, uint8_t access, bool create, uint16_t ifExists, mode_t mode,
             Opened& opened);

    // Makes the folder host: 0 or an errno. Below the unzip folder it is
    // made in its parent, reached as a write reaches it.
    int MakeFolder(const std::string& host);

    // Output files are completed by writers from now on: a look at an
    // existing file or an open of one first waits for them.
    void UseWriters(WriterPool* writers) { writers_ = writers; }

private:
    // The in-use check's look at a target, which the look for a file
    // already unzipped takes next instead of one of its own, and the
    // target's creation after it instead of a create-new open that would
    // fail and a look of its own. It is a hint only: should the entry have
    // changed since, the new file that replaces it meets that at its close.
    struct Look {
        std::string hostPath;
        struct stat info {};
        bool missing = false;  // no such name in its folder
    };

    // How a file system compares the names of a folder: not known yet,
    // byte for byte, or otherwise (case folded, normalised, unknown).
    enum class NameMatch : uint8_t { NotKnown, Exact, Other };

    // A folder this unzip made. Nothing but what the unzip makes lies in
    // it, so where its file system tells names apart byte for byte, a
    // name under which the unzip made no file there names none that it
    // wrote (but for one put there behind its back, which the in-use
    // check takes alike).
    struct MadeFolder {
        PathMarks files;  // the names of the files the unzip made in it
        NameMatch names = NameMatch::NotKnown;
    };

    // The made folder that holds the path names (a host path by its names:
    // "." and empty names left out, as the kernel leaves them out), or
    // nullptr; name is set to the path's last name.
    MadeFolder* MadeFolderOf(std::string_view names, std::string_view& name);
    // Whether hostPath, in a made folder, is surely none of the files the
    // unzip wrote, without a look (MadeFolder).
    bool SurelyNotMadeHere(const std::string& hostPath);
    // The open that created or emptied host made a file there.
    void NoteFileMade(const std::string& host);

    template <class Attempt>
    int InFolderOf(const std::string& host, Attempt attempt);
    std::string TemporaryName();
    int OpenReplacement(const FolderWay::Folder& folder, const std::string& name, uint8_t access, mode_t mode,
                        Opened& opened);
    int OpenInFolder(const FolderWay::Folder& held, const std::string& name, uint8_t access, bool create,
                     uint16_t ifExists, mode_t mode, const struct stat* seen, Opened& opened);

    FolderWay folders_;
    // Looked up by a view of a path, without a copy.
    struct ViewHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
    };
    std::unordered_map<std::string, MadeFolder, ViewHash, std::equal_to<>> madeFolders_;  // by their names
    // A file was made outside the unzip folder, where a made folder may
    // have another spelling: every name is looked at.
    bool madeElsewhere_ = false;
    Look look_;
    uint64_t nameSeed_ = 0;  // the temporary names' sequence
    WriterPool* writers_ = nullptr;
};

// Ends the file of a handle and closes its descriptor: 0 or the errno of
// what failed. What the write-behind holds goes to the file, a date that
// waited for the close and an entry's mode are set, and a replacement takes
// its target's name (a new file that qualifies is left to its writer, which
// does the same behind the walk: writer_pool.h); an abandoned
// replacement goes (its bytes are not settled), and so does one that
// cannot be put in place (a folder with the sticky bit, another user's
// file), so that the target stays as it was.
int FinishFile(OpenFile& file);
