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

// The fields read as UTC, as timegm reads them: the month carries into the
// year, and the day, hour, minute and second count on from the first of
// that month, whatever their range. The days from 1970-01-01 to the first
// of the month come from the civil calendar counted in 400-year eras of
// 146,097 days, with years that begin in March, so that the leap day ends
// a year.
time_t FieldsAsUtc(const struct tm& fields) {
    long long year = 1900LL + fields.tm_year + fields.tm_mon / 12;
    int month = fields.tm_mon % 12;  // 0 January
    if (month < 0) {
        month += 12;
        --year;
    }
    const long long marchYear = month < 2 ? year - 1 : year;
    const long long era = (marchYear >= 0 ? marchYear : marchYear - 399) / 400;
    const long long yearOfEra = marchYear - era * 400;
    const int monthFromMarch = (month + 10) % 12;
    const long long dayOfYear = (153 * monthFromMarch + 2) / 5;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = era * 146097 + dayOfEra - 719468;  // 719,468: 0000-03-01 to 1970-01-01
    return static_cast<time_t>((days + fields.tm_mday - 1) * 86400 + fields.tm_hour * 3600LL +
                               fields.tm_min * 60LL + fields.tm_sec);
}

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
    const time_t asUtc = FieldsAsUtc(fields);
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
    struct tm copy = fields;
    copy.tm_isdst = -1;
    return mktime(&copy);
}
