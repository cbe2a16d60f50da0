// How far the unzip is, from the reads of the program's own file: DOS
// services that pass every call on and watch that file's position. The
// core does not know; the active backend is told the percentage of the
// archive read (from its start to the end of the file) when it changes, at
// most four times a second.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/dos_services.h"

class ProgressWatch final : public DosServices {
public:
    // archiveStart: where the archive begins in the own file.
    ProgressWatch(DosServices& behind, uint32_t archiveStart);
    void Call(DosRegisters& registers) override;

private:
    void Watch(uint16_t handle);
    void Moved(uint32_t position);

    DosServices& behind_;
    uint32_t archiveStart_;
    int32_t ownHandle_ = -1;  // the first file opened for reading only
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    int shown_ = -1;
    int movesUntilLook_ = 0;
    std::chrono::steady_clock::time_point shownAt_;
};
