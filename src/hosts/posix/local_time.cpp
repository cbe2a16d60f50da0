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
constexpr time_t OffsetsApart = 26 * 60 * 60;

// The last span found to have one offset throughout: the files of an
// archive mostly carry dates close to one another.
struct OneOffset {
    time_t from = 0;
    time_t to = -1;  // none yet
    long offset = 0;
};
OneOffset lastSpan;

}  // namespace

void FixTimeZone() {
    tzset();
    lastSpan = OneOffset{};
}

// The fields read as UTC give the answer plus its offset. Stepping back by
// the offset found there lands within 26 hours of the answer; when the
// offset there is the same three days before and after, it is the
// answer's offset, and the answer is unique. Otherwise a zone change lies
// near, and mktime settles which moment a skipped or repeated local time
// stands for. A moment at least 26 hours inside the last span of one
// offset is answered with that offset: every moment it could stand for
// lies in the span.
time_t HostTimeOfLocal(const struct tm& fields) {
    struct tm copy = fields;
    copy.tm_isdst = 0;
    const time_t asUtc = timegm(&copy);
    const time_t known = asUtc - lastSpan.offset;
    if (known - OffsetsApart >= lastSpan.from && known + OffsetsApart <= lastSpan.to) {
        return known;
    }
    const time_t guess = asUtc - OffsetAt(asUtc);
    const long offset = OffsetAt(guess);
    if (OffsetAt(guess - ChangeFree) == offset && OffsetAt(guess + ChangeFree) == offset) {
        lastSpan = {guess - ChangeFree, guess + ChangeFree, offset};
        return asUtc - offset;
    }
    copy = fields;
    copy.tm_isdst = -1;
    return mktime(&copy);
}
