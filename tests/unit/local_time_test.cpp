// Local dates and times turned into host times with the zone read once: the
// answers are mktime's, across zone changes and for fields out of range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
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
        FixTimeZone();
    }
    ~InZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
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
                        if (HostTimeOfLocal(fields) != Mktime(fields) && ++differ <= 3) {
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

}  // namespace
