#include "hosts/posix/handle_table.h"

OpenFile* HandleTable::Lookup(uint16_t handle) {
    return files_[handle].fd >= 0 ? &files_[handle] : nullptr;
}

OpenFile& HandleTable::Adopt(uint16_t handle, int fd, uint8_t access, bool emptied, const char* dosPath) {
    OpenFile& file = files_[handle];
    file = OpenFile{};
    file.fd = fd;
    file.access = access;
    const bool behind = access != 0 && emptied;
    if (writers_ != nullptr && behind) {
        file.behind = WriteBehind(true, expected_, writers_, writers_->NewFile(fd, dosPath, expected_));
    } else {
        file.behind = WriteBehind(behind, expected_);
    }
    file.made = access != 0 && emptied;
    expected_ = 0;
    return file;
}

void HandleTable::SettleAll() {
    for (OpenFile& file : files_) {
        if (file.fd >= 0 && file.behind.Unsettled()) {
            file.behind.Settle(file.fd);
        }
    }
}
