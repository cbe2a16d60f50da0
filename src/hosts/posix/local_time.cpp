#include "hosts/posix/local_time.h"

namespace {

// The offset of local time from UTC at a host time, in seconds.
long OffsetAt(time_t when) {
    struct tm local;
    localtime_r(&when, &local);
    return local.tm_gmtoff;
}

// Offsets differ by at most 26 hours, and no zone changes its offset and
// back within this span: one offset at both of its ends is the offset of
// every moment between them.
constexpr time_t ChangeFree = 3 * 24 * 60 * 60;

}  // namespace

void FixTimeZone() {
    tzset();
}

// The fields read as UTC give the answer plus its offset. Stepping back by
// the offset found there lands within 26 hours of the answer; when the
// offset there is the same three days before and after, it is the
// answer's offset, and the answer is unique. Otherwise a zone change lies
// near, and mktime settles which moment a skipped or repeated local time
// stands for.
time_t HostTimeOfLocal(const struct tm& fields) {
    struct tm copy = fields;
    copy.tm_isdst = 0;
    const time_t asUtc = timegm(&copy);
    const time_t guess = asUtc - OffsetAt(asUtc);
    const long offset = OffsetAt(guess);
    if (OffsetAt(guess - ChangeFree) == offset && OffsetAt(guess + ChangeFree) == offset) {
        return asUtc - offset;
    }
    copy = fields;
    copy.tm_isdst = -1;
    return mktime(&copy);
}
