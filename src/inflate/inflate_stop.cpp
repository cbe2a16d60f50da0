#include "inflate/inflate_stop.h"

namespace {

InflateStop lastStop = InflateStop::None;

}  // namespace

bool RecordInflateStop(InflateStop reason) {
    if (lastStop == InflateStop::None) {
        lastStop = reason;
    }
    return true;
}

InflateStop LastInflateStop() {
    return lastStop;
}

void ClearInflateStop() {
    lastStop = InflateStop::None;
}
