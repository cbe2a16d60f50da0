#include "inflate/inflate_stop.h"

bool RecordInflateStop(InflateStop& stop, InflateStop reason) {
    if (stop == InflateStop::None) {
        stop = reason;
    }
    return true;
}
