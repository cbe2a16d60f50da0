// Local dates and times turned into host times with the zone read once: the
// answers are mktime's, across zone changes and for fields out of range;
// the zone's offsets and local fields are localtime_r's, for zone files
// and zone rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "hosts/posix/local_time.h"

namespace {

// Sets TZ for one test and reads the zone again; puts the old one back.
class InZone {
public:
    explicit InZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
            hadOld_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
        FixTimeZone();
    }
    ~InZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        FixTimeZone();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

time_t Mktime(struct tm fields) {
    fields.tm_isdst = -1;
    return mktime(&fields);
}

// Whether the fields name a local time that does not exist: no moment
// shows them. mktime's answer there is one of the two readings of the
// fields, by the offset before the change or after it, and which one can
// depend on its previous call (when both offsets are of standard time, or
// both of summer time).
bool Skipped(struct tm fields) {
    const time_t asUtc = timegm(&fields);
    for (time_t when = asUtc - 26 * 3600; when <= asUtc + 26 * 3600; when += 900) {
        struct tm local;
        localtime_r(&when, &local);
        if (when + local.tm_gmtoff == asUtc) {
            return false;
        }
    }
    return true;
}

// Every quarter of an hour of two years, the days around their changes
// included, and DOS fields out of range (month 0 and 13 to 15, day 0, hour
// 24 to 31, minute 60 to 63, second 62), in zones with and without summer
// time, with a half-hour change, south of the equator, and one that
// skipped a whole day.
TEST(LocalTime, AnswersAsMktime) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                             "America/Sao_Paulo", "Pacific/Apia", "Asia/Kolkata"}) {
        InZone in(zone);
        int differ = 0;
        for (int year : {1980, 2011, 2107}) {
            for (int month = 0; month < 16; ++month) {
                for (int day = 0; day < 32; ++day) {
                    for (int minute = 0; minute < 32 * 60; minute += 15) {
                        struct tm fields {};
                        fields.tm_year = year - 1900;
                        fields.tm_mon = month - 1;
                        fields.tm_mday = day;
                        fields.tm_hour = minute / 60;
                        fields.tm_min = minute % 60 + (minute % 120 == 105 ? 18 : 0);
                        fields.tm_sec = 62;
                        fields.tm_isdst = 1;
                        const time_t got = HostTimeOfLocal(fields);
                        const time_t expected = Mktime(fields);
                        if (got != expected && !(Skipped(fields) && std::labs(got - expected) <= 26 * 3600) &&
                            ++differ <= 3) {
                            ADD_FAILURE() << zone << " " << year << "-" << month << "-" << day << " minute "
                                          << minute;
                        }
                    }
                }
            }
        }
        EXPECT_EQ(differ, 0) << zone;
    }
}

// A time that a change skips is read with the offset before the change (it
// lands after the change); a time that a change repeats is the earlier of
// its two moments.
TEST(LocalTime, SkippedAndRepeatedTimes) {
    struct Case {
        const char* zone;
        int year, month, day, hour, minute;
        long offsetTaken;  // the answer is the fields as UTC less this
    };
    const Case cases[] = {
        {"Europe/Berlin", 2027, 3, 28, 2, 30, 3600},   // skipped, standard to summer time
        {"Europe/Berlin", 2027, 10, 31, 2, 30, 7200},  // repeated
        {"America/New_York", 2027, 3, 14, 2, 10, -5 * 3600},
        {"America/New_York", 2027, 11, 7, 1, 10, -4 * 3600},
        {"Australia/Lord_Howe", 1981, 3, 1, 0, 10, 36000},  // skipped, standard to standard
        {"Pacific/Apia", 2011, 12, 30, 12, 0, -36000},     // a day skipped
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2027, 3, 28, 2, 30, 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2027, 10, 31, 2, 30, 7200},
    };
    for (const Case& c : cases) {
        InZone in(c.zone);
        struct tm fields {};
        fields.tm_year = c.year - 1900;
        fields.tm_mon = c.month - 1;
        fields.tm_mday = c.day;
        fields.tm_hour = c.hour;
        fields.tm_min = c.minute;
        struct tm copy = fields;
        EXPECT_EQ(HostTimeOfLocal(fields), timegm(&copy) - c.offsetTaken)
            << c.zone << " " << c.year << "-" << c.month << "-" << c.day;
    }
}

// Every six hours and a bit from 1975 to 2110 (the dates a DOS date can
// hold, with room on both sides), in zone files of both hemispheres, one
// with a half-hour change, one that skipped a day, one with no change,
// paths and names of each kind, and rules of each form (month-week-day,
// days of the year with and without February 29, a change at 25:00,
// quoted names, one with no daylight time), and names that are none
// (UTC, as the C library reads them).
TEST(LocalTime, OffsetsAndFieldsAsLocaltime) {
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia",
                             "America/Sao_Paulo", "Asia/Kolkata", "UTC", ":Europe/Paris",
                             "/usr/share/zoneinfo/Asia/Tokyo", "", "CET-1CEST,M3.5.0,M10.5.0/3",
                             "EST5EDT4,M3.2.0/-1,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3",
                             "<+0530>-5:30", "AAA3BBB,J60/1,300/25", "XXX-3:15", "Nowhere/Nothing",
                             "AB3"}) {
        InZone in(zone);
        int differ = 0;
        for (time_t when = 157766400; when < 4417977600; when += 6 * 3600 + 1234) {
            struct tm expected;
            localtime_r(&when, &expected);
            const struct tm got = LocalFields(when);
            if ((got.tm_gmtoff != expected.tm_gmtoff || got.tm_year != expected.tm_year ||
                 got.tm_mon != expected.tm_mon || got.tm_mday != expected.tm_mday ||
                 got.tm_hour != expected.tm_hour || got.tm_min != expected.tm_min ||
                 got.tm_sec != expected.tm_sec) &&
                ++differ <= 3) {
                ADD_FAILURE() << "TZ=" << zone << " at " << when << ": offset " << got.tm_gmtoff
                              << " against " << expected.tm_gmtoff;
            }
        }
        EXPECT_EQ(differ, 0) << zone;
    }
}

// A zone file cut anywhere, or with a count or a type index out of range,
// is refused whole (the zone is UTC) or read as far as it holds a zone;
// a zone rule cut anywhere is a rule or nothing. Nothing is read beyond
// the bytes there are (the sanitizer build checks that).
TEST(LocalTime, DamagedZoneFilesAndRules) {
    std::ifstream in("/usr/share/zoneinfo/Europe/Berlin", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(whole.size(), 60u) << "no zone file to damage";
    const std::string path = std::string(SFX_BINARY_DIR) + "/damaged-zone";
    const auto offsetWith = [&](const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
        InZone zone(path.c_str());
        return LocalFields(1814400000).tm_gmtoff;  // summer of 2027
    };
    ASSERT_EQ(offsetWith(whole), 7200);
    for (size_t length = 0; length < whole.size(); ++length) {
        const long offset = offsetWith(whole.substr(0, length));
        EXPECT_TRUE(offset == 0 || offset == 3600 || offset == 7200) << "cut at " << length;
    }
    // The counts of a header at at: transitions (at + 32) and types (at + 36).
    const auto count = [&](size_t at) {
        return (static_cast<uint8_t>(whole[at]) << 24 | static_cast<uint8_t>(whole[at + 1]) << 16 |
                static_cast<uint8_t>(whole[at + 2]) << 8 | static_cast<uint8_t>(whole[at + 3]));
    };
    const size_t firstData = count(32) * 5 + count(36) * 6 + count(40) + count(28) * 8 + count(24) + count(20);
    const size_t second = 44 + firstData;  // the 64-bit part's header
    ASSERT_EQ(whole.compare(second, 4, "TZif"), 0);
    std::string damaged = whole;
    damaged[second + 32] = '\x7f';  // its count of transitions, far beyond the file
    EXPECT_EQ(offsetWith(damaged), 0);
    damaged = whole;
    damaged[second + 44 + count(second + 32) * 8] = static_cast<char>(count(second + 36));  // a type past the types
    EXPECT_EQ(offsetWith(damaged), 0);
    const std::string rule = "CET-1CEST,M3.5.0,M10.5.0/3";
    for (size_t length = 0; length <= rule.size(); ++length) {
        InZone zone(rule.substr(0, length).c_str());
        const long offset = LocalFields(1814400000).tm_gmtoff;
        EXPECT_TRUE(offset == 0 || offset == 3600 || offset == 7200) << rule.substr(0, length);
    }
    std::remove(path.c_str());
}

}  // namespace
