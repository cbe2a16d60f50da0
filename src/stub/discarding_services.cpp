/*
 * Answers file creation, opens for writing and folder making itself, so that these calls put
 * nothing on disk. Each file opened this way becomes a sink that keeps its path, byte count, date
 * and time, and closed_ receives them when the handle is closed. Calls that concern no sink go on
 * to behind_. sinks_ and open_ run in parallel, indexed by handle minus FirstSink, and
 * closedHandles_ lists the slots free for reuse.
 */
#include "stub/discarding_services.h"

#include "platform/dos_protocol.h"
#include "stub/target_check.h"

namespace {

// Sink handles lie far above the small numbers that hosts hand out.
constexpr uint16_t FirstSink = 0x7000;

void Succeed(DosRegisters& r, uint16_t ax) {
    r.ax = ax;
    r.carry = false;
}

void Fail(DosRegisters& r, uint16_t error) {
    r.ax = error;
    r.carry = true;
}

uint8_t Function(const DosRegisters& r) {
    return DosFunctionOf(r.ax);
}

}  // namespace

// made may be empty, but closed must be callable: closing a sink calls it without a test.
DiscardingServices::DiscardingServices(DosServices& behind, std::function<void(const DiscardedFile&)> closed,
                                       std::function<void(const DiscardedFile&)> made)
    : behind_(behind), closed_(std::move(closed)), made_(std::move(made)) {}

DiscardedFile* DiscardingServices::Sink(uint16_t handle) {
    const size_t index = static_cast<size_t>(handle - FirstSink);
    // A closed sink's handle gives nullptr too, so Call passes it on to behind_.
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
    file.nameTooLong = HoldsNameTooLong(path);
    // Reusing closed slots first means the handle range limits files open at once, not files per
    // run.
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
    const bool writes = (r.bx & DosAccessModeMask) != 0;
    if (r.ax == DosLongOpen && (writes || (r.dx & (DosActionCreate | DosActionTruncate)) != 0)) {
        r.cx = 2;  // action taken: created
        OpenSink(r, static_cast<const char*>(r.dsSi));
        return;
    }
    // A plain open for reading is not caught here and reaches behind_, so existing files stay
    // readable.
    if (Function(r) == DosCreate || (Function(r) == DosOpen && (r.ax & DosAccessModeMask) != 0)) {
        OpenSink(r, static_cast<const char*>(r.dsDx));
        return;
    }
    if (r.ax == DosLongMakeDirectory || Function(r) == DosMakeDirectory) {
        const auto* path = static_cast<const char*>(r.dsDx);
        if (const uint16_t error = TargetPathError(path)) {
            Fail(r, error);
            return;
        }
        Succeed(r, 0);  // the folder "is made", one too long too
        if (made_) {
            DiscardedFile folder{path != nullptr ? path : ""};
            folder.nameTooLong = HoldsNameTooLong(path);
            made_(folder);
        }
        return;
    }
    DiscardedFile* sink = nullptr;
    switch (Function(r)) {
    case DosClose:
    case DosRead:
    case DosWrite:
    case DosSeek:
    case DosFileDateTime:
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
    case DosClose:
        // Only the flag changes; the entry stays in sinks_, so closed_ below can still read it.
        open_[r.bx - FirstSink] = false;
        closedHandles_.push_back(r.bx);
        Succeed(r, 0);
        closed_(*sink);
        break;
    case DosWrite:
        // The data are only counted, and the full count is reported as written.
        sink->size += r.cx;
        Succeed(r, r.cx);
        break;
    case DosSeek:
        r.dx = 0;  // a sink stays at its start for the seek that empties it
        Succeed(r, 0);
        break;
    case DosFileDateTime:
        // A query leaves cx and dx as the caller set them.
        if ((r.ax & 0xFF) == DosSetDateTime) {
            sink->time = r.cx;
            sink->date = r.dx;
        }
        Succeed(r, 0);
        break;
    default:  // 3Fh: a sink reads as empty
        // Zero bytes read is how DOS reports the end of a file.
        Succeed(r, 0);
        break;
    }
}
