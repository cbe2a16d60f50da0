#include "stub/progress_watch.h"

#include "platform/backend.h"

namespace {

constexpr auto ShownEvery = std::chrono::milliseconds(250);
// While a new percentage waits for its time, the clock is looked at only
// every so many moves (32 reads are 64 KiB of the archive): a look costs
// more than the rest of a read's watch.
constexpr int MovesBetweenLooks = 32;

uint32_t Position(const DosRegisters& r) {
    return (static_cast<uint32_t>(r.dx) << 16) | r.ax;
}

// A seek of handle (42h), origin in AL, offset in CX:DX; the result in
// DX:AX.
DosRegisters Seek(uint16_t handle, uint8_t origin, uint32_t offset) {
    DosRegisters r;
    r.ax = DosAx(DosSeek, origin);
    r.bx = handle;
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset & 0xFFFF);
    return r;
}

}  // namespace

ProgressWatch::ProgressWatch(DosServices& behind, uint32_t archiveStart)
    : behind_(behind), archiveStart_(archiveStart) {}

// The program opens its own file first, for reading only: its size is taken
// then, with a seek to the end and back to the start, where it stands.
void ProgressWatch::Watch(uint16_t handle) {
    ownHandle_ = handle;
    DosRegisters end = Seek(handle, 2, 0);
    behind_.Call(end);
    size_ = end.carry ? 0 : Position(end);
    DosRegisters start = Seek(handle, 0, 0);
    behind_.Call(start);
}

// The percentage of the archive that lies before position, told when it
// has grown and the last one has been shown long enough, and at once after
// the file went back (a new walk, after the start-up's reads).
void ProgressWatch::Moved(uint32_t position) {
    if (position < position_) {
        shown_ = -1;
    }
    position_ = position;
    if (size_ <= archiveStart_ || position < archiveStart_) {
        return;
    }
    const uint64_t done = position > size_ ? size_ - archiveStart_ : position - archiveStart_;
    const int percent = static_cast<int>(done * 100 / (size_ - archiveStart_));
    if (percent == shown_ || (shown_ >= 0 && --movesUntilLook_ > 0)) {
        return;
    }
    movesUntilLook_ = MovesBetweenLooks;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ >= 0 && now - shownAt_ < ShownEvery) {
        return;
    }
    shown_ = percent;
    shownAt_ = now;
    ActiveBackend().ArchiveProgress(percent);
}

void ProgressWatch::Call(DosRegisters& r) {
    const bool opensForReading =
        (r.ax == DosLongOpen && (r.bx & DosAccessModeMask) == 0 &&
         (r.dx & (DosActionCreate | DosActionTruncate)) == 0) ||
        (DosFunctionOf(r.ax) == DosOpen && (r.ax & DosAccessModeMask) == 0);
    const uint8_t function = DosFunctionOf(r.ax);  // AX holds the result afterwards
    const bool own = r.bx == ownHandle_;
    behind_.Call(r);
    if (r.carry) {
        return;
    }
    if (opensForReading && ownHandle_ < 0) {
        Watch(r.ax);
    } else if (own && function == DosSeek) {
        Moved(Position(r));
    } else if (own && function == DosRead) {
        Moved(position_ + r.ax);
    } else if (own && function == DosClose) {
        ownHandle_ = -2;  // closed: nothing more to watch
    }
}
