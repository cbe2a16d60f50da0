// Local time on the host, with the time zone read once, at start-up
// (time_zone.h), and answered as the C library's localtime_r and mktime
// answer: a local date and time is turned into a host time by the offsets
// around it (the C library's mktime would look at the zone file again on
// every call when TZ is not set).
#pragma once

#include <ctime>

// Reads the time zone; later changes of TZ or of the zone file are not
// seen until it is called again.
void FixTimeZone();

// The local date and time of a host time, as localtime_r gives them
// (tm_wday, tm_yday and tm_isdst left 0).
struct tm LocalFields(time_t when);

// The host time of a local date and time, fields as mktime takes them
// (out-of-range fields carry over), tm_isdst ignored: the answer mktime
// gives with tm_isdst = -1 (of the two moments of a repeated time, the
// earlier).
time_t HostTimeOfLocal(const struct tm& fields);
