#include "hosts/posix/local_time.h"

#include <initializer_list>

#include "hosts/posix/time_zone.h"

namespace {

long OffsetAt(time_t when) {
    return ZoneOffsetAt(when);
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
    LoadTimeZone();
    lastSpan = OneOffset{};
}

// The civil date of the day, from the same eras of 400 years as
// FieldsAsUtc, then the time of day.
struct tm LocalFields(time_t when) {
    const long offset = OffsetAt(when);
    const long long local = static_cast<long long>(when) + offset;
    long long days = local / 86400;
    long long second = local % 86400;
    if (second < 0) {
        second += 86400;
        --days;
    }
    days += 719468;  // from 0000-03-01
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 2 : monthFromMarch - 10);
    struct tm fields {};
    fields.tm_year = static_cast<int>(yearOfEra + era * 400 + (month < 2 ? 1 : 0) - 1900);
    fields.tm_mon = month;
    fields.tm_mday = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    fields.tm_hour = static_cast<int>(second / 3600);
    fields.tm_min = static_cast<int>(second / 60 % 60);
    fields.tm_sec = static_cast<int>(second % 60);
    fields.tm_gmtoff = offset;
    return fields;
}

// The fields read as UTC give the answer plus its offset. Stepping back by
// the offset found there lands within 26 hours of the answer; when the
// offset there is the same three days before and after, it is the
// answer's offset, and the answer is unique. Otherwise a zone change lies
// near: each offset found around it that gives back the fields is an
// answer, and of two (a time that a change back repeats) the earlier is
// taken; with none (a time that a change forward skips) the fields are
// read with the offset before the change, as mktime reads them. A moment
// at least 26 hours inside the last span of one offset is answered with
// that offset: every moment it could stand for lies in the span.
time_t HostTimeOfLocal(const struct tm& fields) {
    const time_t asUtc = FieldsAsUtc(fields);
    const time_t known = asUtc - lastSpan.offset;
    if (known - OffsetsApart >= lastSpan.from && known + OffsetsApart <= lastSpan.to) {
        return known;
    }
    const time_t guess = asUtc - OffsetAt(asUtc);
    const long offset = OffsetAt(guess);
    const long before = OffsetAt(guess - ChangeFree);
    const long after = OffsetAt(guess + ChangeFree);
    if (before == offset && after == offset) {
        lastSpan = {guess - ChangeFree, guess + ChangeFree, offset};
        return asUtc - offset;
    }
    bool found = false;
    time_t earliest = 0;
    for (const long candidate : {before, offset, after}) {
        const time_t moment = asUtc - candidate;
        if (OffsetAt(moment) == candidate && (!found || moment < earliest)) {
            earliest = moment;
            found = true;
        }
    }
    return found ? earliest : asUtc - before;
}
