// The host's time zone (see time_zone.h).
#include "hosts/posix/time_zone.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "posix/retry_interrupted.h"

namespace {

constexpr long SecondsPerDay = 86400;

// One change of a POSIX rule: month, week and day ("Mm.w.d"), a day of the
// year without February 29 ("Jn", 1 to 365) or with it ("n", 0 to 365),
// and the local time of day of the change, in seconds.
struct ChangeDate {
    enum Kind { Julian, DayOfYear, MonthWeekDay } kind = MonthWeekDay;
    int day = 0;    // n of Jn and n; d (0 Sunday) of Mm.w.d
    int week = 0;   // w, 1 to 5 (5: the last)
    int month = 0;  // m, 1 to 12
    long time = 2 * 3600;
};

// A POSIX rule: standard offset, and where there is daylight time, its
// offset and the two changes (into daylight time, out of it).
struct ZoneRule {
    long standard = 0;  // east of UTC, seconds
    bool daylight = false;
    long summer = 0;
    ChangeDate start;
    ChangeDate end;
};

struct Zone {
    std::vector<int64_t> transitions;   // ascending
    std::vector<uint8_t> typeOfChange;  // the local time type each transition starts
    std::vector<long> typeOffsets;      // each type's offset
    std::vector<bool> typeIsDaylight;
    bool hasRule = false;  // the file's rule, or TZ read as a rule
    ZoneRule rule;
};

Zone zone;

bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the first of January of year.
int64_t DaysToYear(int64_t year) {
    const int64_t y = year - 1;
    return 365 * (year - 1970) + (y / 4 - y / 100 + y / 400) - (1969 / 4 - 1969 / 100 + 1969 / 400);
}

// The year (UTC) of a host time.
int64_t YearOf(int64_t when) {
    int64_t days = when / SecondsPerDay - (when % SecondsPerDay < 0 ? 1 : 0);
    int64_t year = 1970 + days / 366;  // at most the year
    while (DaysToYear(year + 1) <= days) {
        ++year;
    }
    while (DaysToYear(year) > days) {
        --year;
    }
    return year;
}

int DaysInMonth(int64_t year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// The UTC time at which a change happens in year, its local time of day
// read with offset.
int64_t ChangeAt(const ChangeDate& date, int64_t year, long offset) {
    int64_t day = DaysToYear(year);
    switch (date.kind) {
    case ChangeDate::Julian: day += date.day - 1 + (date.day >= 60 && IsLeapYear(year) ? 1 : 0); break;
    case ChangeDate::DayOfYear: day += date.day; break;
    case ChangeDate::MonthWeekDay: {
        for (int month = 1; month < date.month; ++month) {
            day += DaysInMonth(year, month);
        }
        const int firstWeekday = static_cast<int>(((day % 7) + 7 + 4) % 7);  // 1970-01-01: Thursday
        int dayOfMonth = (date.day - firstWeekday + 7) % 7;
        for (int week = 1; week < date.week && dayOfMonth + 7 < DaysInMonth(year, date.month); ++week) {
            dayOfMonth += 7;
        }
        day += dayOfMonth;
        break;
    }
    }
    return day * SecondsPerDay + date.time - offset;
}

long RuleOffsetAt(const ZoneRule& rule, int64_t when) {
    if (!rule.daylight) {
        return rule.standard;
    }
    const int64_t year = YearOf(when);
    const int64_t start = ChangeAt(rule.start, year, rule.standard);
    const int64_t end = ChangeAt(rule.end, year, rule.summer);
    const bool summer = start < end ? when >= start && when < end : when < end || when >= start;
    return summer ? rule.summer : rule.standard;
}

// ------------------------------------------------------------ POSIX rules

// A reader of a rule's text; every step answers false when the text is
// not what it expects.
class RuleText {
public:
    explicit RuleText(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    // A zone name: three letters or more, or anything but '>' between '<'
    // and '>'.
    bool Name() {
        if (Take('<')) {
            const size_t close = text_.find('>', at_);
            if (close == std::string_view::npos || close - at_ < 3) {
                return false;
            }
            at_ = close + 1;
            return true;
        }
        const size_t from = at_;
        while (at_ < text_.size() &&
               ((text_[at_] >= 'A' && text_[at_] <= 'Z') || (text_[at_] >= 'a' && text_[at_] <= 'z'))) {
            ++at_;
        }
        return at_ - from >= 3;
    }

    // A number of one to three digits, at most most.
    bool Number(long& value, int most) {
        const size_t from = at_;
        value = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && at_ - from < 3) {
            value = value * 10 + (text_[at_++] - '0');
        }
        return at_ > from && value <= most;
    }

    // [+|-]hh[:mm[:ss]] in seconds, hours up to most.
    bool Time(long& seconds, int most) {
        const bool negative = Take('-');
        if (!negative) {
            Take('+');
        }
        long hours = 0, minutes = 0, rest = 0;
        if (!Number(hours, most) ||
            (Take(':') && (!Number(minutes, 59) || (Take(':') && !Number(rest, 59))))) {
            return false;
        }
        seconds = (hours * 60 + minutes) * 60 + rest;
        if (negative) {
            seconds = -seconds;
        }
        return true;
    }

    // ",date[/time]".
    bool Change(ChangeDate& date) {
        if (!Take(',')) {
            return false;
        }
        long a = 0, b = 0, c = 0;
        if (Take('M')) {
            if (!Number(a, 12) || a < 1 || !Take('.') || !Number(b, 5) || b < 1 || !Take('.') ||
                !Number(c, 6)) {
                return false;
            }
            date.kind = ChangeDate::MonthWeekDay;
            date.month = static_cast<int>(a);
            date.week = static_cast<int>(b);
            date.day = static_cast<int>(c);
        } else if (Take('J')) {
            if (!Number(a, 365) || a < 1) {
                return false;
            }
            date.kind = ChangeDate::Julian;
            date.day = static_cast<int>(a);
        } else {
            if (!Number(a, 365)) {
                return false;
            }
            date.kind = ChangeDate::DayOfYear;
            date.day = static_cast<int>(a);
        }
        date.time = 2 * 3600;
        return !Take('/') || Time(date.time, 167);
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// std offset [dst [offset] [,start[/time],end[/time]]]: the offsets are
// west of UTC in the text.
bool ParseRule(std::string_view text, ZoneRule& rule) {
    RuleText reader(text);
    long west = 0;
    if (!reader.Name() || !reader.Time(west, 24)) {
        return false;
    }
    rule = ZoneRule{};
    rule.standard = -west;
    if (reader.AtEnd()) {
        return true;
    }
    if (!reader.Name()) {
        return false;
    }
    rule.daylight = true;
    rule.summer = rule.standard + 3600;
    if (reader.Peek() != ',' && !reader.AtEnd()) {
        if (!reader.Time(west, 24)) {
            return false;
        }
        rule.summer = -west;
    }
    if (reader.AtEnd()) {
        return ParseRule(std::string(text) + ",M3.2.0,M11.1.0", rule);
    }
    return reader.Change(rule.start) && reader.Change(rule.end) && reader.AtEnd();
}

// ------------------------------------------------------------ zone files

class Bytes {
public:
    Bytes(const std::string& data, size_t at) : data_(data), at_(at) {}
    bool Has(size_t count) const { return at_ <= data_.size() && data_.size() - at_ >= count; }
    int64_t Signed(int width) {
        uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = (value << 8) | static_cast<uint8_t>(data_[at_++]);
        }
        if (width == 4) {
            return static_cast<int32_t>(static_cast<uint32_t>(value));
        }
        return static_cast<int64_t>(value);
    }
    uint8_t Byte() { return static_cast<uint8_t>(data_[at_++]); }
    void Skip(size_t count) { at_ += count; }
    size_t At() const { return at_; }

private:
    const std::string& data_;
    size_t at_;
};

struct Counts {
    size_t utc, standard, leaps, times, types, characters;
};

bool ReadCounts(Bytes& bytes, Counts& counts) {
    if (!bytes.Has(44)) {
        return false;
    }
    bytes.Skip(20);
    size_t* fields[] = {&counts.utc,   &counts.standard, &counts.leaps,
                        &counts.times, &counts.types,    &counts.characters};
    for (size_t* field : fields) {
        *field = static_cast<size_t>(static_cast<uint32_t>(bytes.Signed(4)));
    }
    return counts.types > 0 && counts.types <= 256;
}

size_t DataLength(const Counts& counts, size_t timeWidth) {
    return counts.times * (timeWidth + 1) + counts.types * 6 + counts.characters +
           counts.leaps * (timeWidth + 4) + counts.standard + counts.utc;
}

// The zone of a TZif file's bytes: the 64-bit part of a file of version 2
// or later, the 32-bit part of one of version 1.
bool ParseZoneFile(const std::string& data, Zone& parsed) {
    if (data.compare(0, 4, "TZif") != 0 || data.size() < 44) {
        return false;
    }
    Bytes bytes(data, 0);
    Counts counts;
    if (!ReadCounts(bytes, counts)) {
        return false;
    }
    size_t width = 4;
    if (data[4] >= '2') {
        bytes.Skip(DataLength(counts, 4));
        if (!ReadCounts(bytes, counts)) {
            return false;
        }
        width = 8;
    }
    if (!bytes.Has(DataLength(counts, width))) {
        return false;
    }
    parsed = Zone{};
    for (size_t i = 0; i < counts.times; ++i) {
        parsed.transitions.push_back(bytes.Signed(static_cast<int>(width)));
    }
    for (size_t i = 0; i < counts.times; ++i) {
        const uint8_t type = bytes.Byte();
        if (type >= counts.types) {
            return false;
        }
        parsed.typeOfChange.push_back(type);
    }
    for (size_t i = 0; i < counts.types; ++i) {
        parsed.typeOffsets.push_back(static_cast<long>(bytes.Signed(4)));
        parsed.typeIsDaylight.push_back(bytes.Byte() != 0);
        bytes.Skip(1);
    }
    bytes.Skip(counts.characters + counts.leaps * (width + 4) + counts.standard + counts.utc);
    // The footer: the rule for the times after the last transition,
    // between two line feeds.
    if (width == 8 && bytes.Has(2) && data[bytes.At()] == '\n') {
        const size_t end = data.find('\n', bytes.At() + 1);
        if (end != std::string::npos && end > bytes.At() + 1) {
            parsed.hasRule =
                ParseRule(std::string_view(data).substr(bytes.At() + 1, end - bytes.At() - 1), parsed.rule);
        }
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& data) {
    const int fd = RetryInterrupted([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) {
        return false;
    }
    data.clear();
    char buffer[4096];
    ssize_t got;
    while ((got = RetryInterrupted([&] { return read(fd, buffer, sizeof buffer); })) > 0 &&
           data.size() < 1024 * 1024) {
        data.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return got == 0;
}

bool LoadZoneFile(const std::string& path) {
    std::string data;
    Zone parsed;
    if (!ReadWholeFile(path, data) || !ParseZoneFile(data, parsed)) {
        return false;
    }
    zone = std::move(parsed);
    return true;
}

// TZ read as a POSIX zone rule: false when it is not one.
bool LoadZoneRule(std::string_view text) {
    Zone parsed;
    if (!ParseRule(text, parsed.rule)) {
        return false;
    }
    parsed.hasRule = true;
    zone = std::move(parsed);
    return true;
}

}  // namespace

void LoadTimeZone() {
    zone = Zone{};
    const char* tz = std::getenv("TZ");
    if (tz == nullptr) {
        LoadZoneFile("/etc/localtime");
        return;
    }
    std::string_view name(tz);
    if (name.empty()) {
        return;  // UTC
    }
    if (name[0] == ':') {
        name.remove_prefix(1);
        if (name.empty()) {
            LoadZoneFile("/etc/localtime");
            return;
        }
    }
    std::string path(name);
    if (name[0] != '/') {
        const char* folder = std::getenv("TZDIR");
        path =
            std::string(folder != nullptr && *folder != '\0' ? folder : "/usr/share/zoneinfo") + "/" + path;
    }
    if (!LoadZoneFile(path)) {
        LoadZoneRule(name);
    }
}

// Before the first transition: the first standard-time type (the first
// type when all are daylight time). After the last: the file's rule where
// it has one.
long ZoneOffsetAt(time_t when) {
    const int64_t at = when;
    if (zone.typeOffsets.empty()) {
        return zone.hasRule ? RuleOffsetAt(zone.rule, at) : 0;
    }
    if (zone.transitions.empty() || at < zone.transitions.front()) {
        for (size_t type = 0; type < zone.typeOffsets.size(); ++type) {
            if (!zone.typeIsDaylight[type]) {
                return zone.typeOffsets[type];
            }
        }
        return zone.typeOffsets.front();
    }
    if (at >= zone.transitions.back() && zone.hasRule) {
        return RuleOffsetAt(zone.rule, at);
    }
    size_t low = 0, high = zone.transitions.size();  // transitions[low] <= at < transitions[high]
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (zone.transitions[middle] <= at) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return zone.typeOffsets[zone.typeOfChange[low]];
}
