// The DOS services over a file tree held in memory, for the fuzz targets:
// thousands of unzips a second with nothing touching the disk. They answer
// as platform/dos_services.h says, with the differences that
// tests/unit/dos_contract_test.cpp names.
//
// Paths are over one tree, as on the POSIX host: a drive names the root,
// and "." and ".." are resolved by their text. Names are kept byte for byte
// (DOS set) and compared exactly. There are no links. A write that would
// take the tree past its limit (replacements still open included) stores
// what fits, as on a full disk.
//
// The tree also counts the reads and seeks made on each file and the bytes
// read, so that a caller can tell a walk that makes progress from a loop.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_protocol.h"

// The canonical form of a DOS path: "/" then the components joined by "/",
// with "." and ".." resolved against the current folder (canonical form
// too). Empty when the path names no file: it is empty, or a name holds
// ":" (beyond a leading drive) or a wildcard ("*", "?"; a search's last
// name may hold them).
std::string CanonicalDosPath(const char* dosPath, const std::string& currentFolder,
                             bool wildcardsInLastName = false);

// The same form of a path by its text alone, whatever its names hold: the
// place it points at even where no file can be (a folder named with a
// wildcard still lies below the folders on the way to it). Empty only when
// the path is empty or a bare drive ("C:").
std::string ResolvedDosPath(const char* dosPath, const std::string& currentFolder);

// True when path lies strictly inside folder (both canonical).
bool PathIsInside(const std::string& path, const std::string& folder);

class MemoryDosServices : public DosProtocol {
public:
    struct Node {
        bool folder = false;
        bool readOnly = false;  // a file that cannot be opened for writing
        std::vector<uint8_t> data;
        uint16_t date = 0;
        uint16_t time = 0;
    };

    // Bytes the files of the tree may hold in all: several windows, and small
    // enough that an entry which expands a thousandfold fills it quickly.
    size_t capacity = 256u << 10;
    // When set, every long-name service answers AX = 7100h with carry set.
    bool withoutLongNames = false;

    // Reads (3Fh) and seeks (42h) made, and the bytes the reads delivered.
    uint64_t reads = 0;
    uint64_t seeks = 0;
    uint64_t bytesRead = 0;
    // More reads and seeks than this end the process with a report: a walk
    // that makes progress reads each byte of its file about once.
    uint64_t callLimit = UINT64_MAX;

    // An empty tree: the root and no current folder but the root.
    void Clear();
    // Adds a file (its folders must exist) or a folder; path in DOS form.
    void AddFile(const char* path, std::vector<uint8_t> data, bool readOnly = false);
    void AddFolder(const char* path);

    const std::map<std::string, Node>& Tree() const { return nodes_; }
    const std::string& CurrentFolder() const { return currentFolder_; }
    // Handles and searches still open.
    size_t OpenHandles() const;
    // The unzip gives up the file open on handle (FileAbandoned): a file
    // it was to replace stays as it was.
    void Abandon(uint16_t handle);
    // Whether a writing open has created or emptied the file at path
    // (canonical) since the last ForgetWritten: the files a host remembers
    // as written by this unzip.
    bool Wrote(const std::string& path) const { return written_.count(path) != 0; }
    void ForgetWritten() { written_.clear(); }
    size_t OpenSearches() const { return SearchesOpen(); }

private:
    struct Handle {
        bool open = false;
        std::string path;
        uint8_t access = 0;  // 0 read, 1 write, 2 read and write
        int64_t position = 0;
        // A writing open that empties a file there writes a new one, which
        // takes the file's place at the close (unless given up).
        bool replacing = false;
        bool abandoned = false;
        Node replacement;
    };

    Node* Find(const std::string& path);
    // 0, or the DOS error for a name whose folder is missing or is a file.
    uint16_t ParentError(const std::string& path);
    bool OpenHandle(DosRegisters& r, const std::string& path, uint8_t access, bool create,
                    bool mustBeNew, bool truncate);
    Handle* Lookup(uint16_t handle);
    // The node a handle reads and writes: its replacement, or its file's.
    Node& NodeOf(Handle& handle);
    void CountCall();
    size_t StoredBytes() const;

    bool LongNamesPresent() override { return !withoutLongNames; }
    void ExtendedOpen(DosRegisters& r, uint8_t access, bool create, uint16_t ifExists) override;
    void Create(DosRegisters& r) override;
    void Open(DosRegisters& r, uint8_t access) override;
    void Close(DosRegisters& r) override;
    void Read(DosRegisters& r) override;
    void Write(DosRegisters& r) override;
    void Seek(DosRegisters& r) override;
    void SetDateTime(DosRegisters& r) override;
    void MakeDirectory(DosRegisters& r) override;
    void ChangeDirectory(DosRegisters& r) override;
    uint16_t FindEntry(const char* dosPath, uint8_t allowed, std::string& name, const Node*& found);
    uint16_t FindFirst(const char* dosPath, uint8_t allowed, bool classic, DosFoundEntry& found) override;
    uint16_t FullPath(const char* dosPath, uint8_t form, std::string& answer) override;

    std::map<std::string, Node> nodes_;
    std::string currentFolder_ = "/";
    std::vector<Handle> handles_;
    std::set<std::string> written_;
};
