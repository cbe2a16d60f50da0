// The DOS handles of the POSIX host's services: each file handle (5 to 99)
// maps to a host descriptor and what the handle keeps of its file.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "hosts/posix/folder_way.h"
#include "hosts/posix/read_ahead.h"
#include "hosts/posix/write_behind.h"
#include "platform/dos_protocol.h"

// A file written beside its target, to take the target's name at its
// close: the folder of both, held, and the two names.
struct Replacement {
    FolderWay::Folder folder;
    std::string temporary;
    std::string target;
};

// One open handle. A handle opened for reading only reads ahead
// (read_ahead.h); one that writes holds its pieces back only where the
// file has the space for them already (write_behind.h): a full disk must
// show on the very write that meets it.
struct OpenFile {
    int fd = -1;
    uint8_t access = 0;  // 0 read, 1 write, 2 read and write
    ReadAhead ahead;     // handles that only read
    WriteBehind behind;  // handles that write
    Replacement replacement;
    bool abandoned = false;  // the unzip gave the file up
    bool hasMode = false;    // an entry's mode, given by 5780h, set at the close
    mode_t mode = 0;
    bool made = false;  // a new file, made by this open to be written
    // With writers (writer_pool.h), the date that 5701h gave, set at the
    // close or before a later write.
    bool hasTimes = false;
    struct timespec times[2] = {};
};

class HandleTable {
public:
    // Handles here are file handles (DosProtocol::FileHandleInRange).
    bool InUse(uint16_t handle) const { return files_[handle].fd >= 0; }

    // The open file of a handle, or nullptr.
    OpenFile* Lookup(uint16_t handle);

    // Gives the open host descriptor fd the DOS handle. A file this open
    // made or emptied may be written behind, into the space of the size it
    // is expected to hold (Expect), and with writers its jobs go to them,
    // dosPath naming it in a failure's message. The expectation is for this
    // open only: an open that fails leaves it to the next attempt.
    OpenFile& Adopt(uint16_t handle, int fd, uint8_t access, bool emptied, const char* dosPath = "");

    // The files written behind from now on hand their jobs to writers.
    void UseWriters(WriterPool* writers) { writers_ = writers; }
    WriterPool* Writers() const { return writers_; }

    // The next file a writing open creates or empties is to hold size
    // bytes (0: not known).
    void Expect(uint32_t size) { expected_ = size; }

    // Before a search looks at files: the files of open handles as they
    // would stand without the write-behind.
    void SettleAll();

    // Calls each(file) for every open handle.
    template <class Each>
    void ForEachOpen(Each each) {
        for (OpenFile& file : files_) {
            if (file.fd >= 0) {
                each(file);
            }
        }
    }

private:
    OpenFile files_[HandleSlots];
    uint32_t expected_ = 0;  // the next created file's size, 0: not known
    WriterPool* writers_ = nullptr;
};
