#include "stub/discarding_services.h"

#include "platform/dos_protocol.h"
#include "stub/target_check.h"

namespace {

// Sink handles lie far above the small numbers that hosts hand out.
constexpr uint16_t FirstSink = 0x7000;
constexpr uint16_t AccessModeMask = 0x0003;  // 0 read, 1 write, 2 both
constexpr uint16_t CreateAction = 0x0010;    // 716Ch DX: create a missing file
constexpr uint16_t TruncateAction = 0x0002;  // 716Ch DX: empty an existing file

void Succeed(DosRegisters& r, uint16_t ax) {
    r.ax = ax;
    r.carry = false;
}

void Fail(DosRegisters& r, uint16_t error) {
    r.ax = error;
    r.carry = true;
}

uint8_t Function(const DosRegisters& r) {
    return static_cast<uint8_t>(r.ax >> 8);
}

}  // namespace

DiscardingServices::DiscardingServices(DosServices& behind,
                                       std::function<void(const DiscardedFile&)> closed)
    : behind_(behind), closed_(std::move(closed)) {}

DiscardedFile* DiscardingServices::Sink(uint16_t handle) {
    const size_t index = static_cast<size_t>(handle - FirstSink);
    if (handle < FirstSink || index >= sinks_.size() || !open_[index]) {
        return nullptr;
    }
    return &sinks_[index];
}

void DiscardingServices::OpenSink(DosRegisters& r, const char* path) {
    if (const uint16_t error = TargetPathError(path)) {
        Fail(r, error);
        return;
    }
    DiscardedFile file{path != nullptr ? path : ""};
    if (!closedHandles_.empty()) {
        const uint16_t handle = closedHandles_.back();
        closedHandles_.pop_back();
        sinks_[handle - FirstSink] = std::move(file);
        open_[handle - FirstSink] = true;
        Succeed(r, handle);
        return;
    }
    // 0xFFFF would read as the failed open's -1.
    if (FirstSink + sinks_.size() >= 0xFFFF) {
        Fail(r, ErrorTooManyOpenFiles);
        return;
    }
    sinks_.push_back(std::move(file));
    open_.push_back(true);
    Succeed(r, static_cast<uint16_t>(FirstSink + sinks_.size() - 1));
}

void DiscardingServices::Call(DosRegisters& r) {
    const bool writes = (r.bx & AccessModeMask) != 0;
    if (r.ax == 0x716C && (writes || (r.dx & (CreateAction | TruncateAction)) != 0)) {
        r.cx = 2;  // action taken: created
        OpenSink(r, static_cast<const char*>(r.dsSi));
        return;
    }
    if (Function(r) == 0x3C || (Function(r) == 0x3D && (r.ax & AccessModeMask) != 0)) {
        OpenSink(r, static_cast<const char*>(r.dsDx));
        return;
    }
    if (r.ax == 0x7139 || Function(r) == 0x39) {
        const uint16_t error = TargetPathError(static_cast<const char*>(r.dsDx));
        if (error != 0) {
            Fail(r, error);
        } else {
            Succeed(r, 0);  // the folder "is made"
        }
        return;
    }
    DiscardedFile* sink = nullptr;
    switch (Function(r)) {
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x42:
    case 0x57:
        sink = Sink(r.bx);
        break;
    default:
        break;
    }
    if (sink == nullptr) {
        behind_.Call(r);
        return;
    }
    switch (Function(r)) {
    case 0x3E:
        open_[r.bx - FirstSink] = false;
        closedHandles_.push_back(r.bx);
        Succeed(r, 0);
        closed_(*sink);
        break;
    case 0x40:
        sink->size += r.cx;
        Succeed(r, r.cx);
        break;
    case 0x42:
        r.dx = 0;  // a sink stays at its start for the seek that empties it
        Succeed(r, 0);
        break;
    case 0x57:
        if ((r.ax & 0xFF) == 0x01) {
            sink->time = r.cx;
            sink->date = r.dx;
        }
        Succeed(r, 0);
        break;
    default:  // 3Fh: a sink reads as empty
        Succeed(r, 0);
        break;
    }
}
