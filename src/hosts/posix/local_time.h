// Local time on the host, with the time zone read once.
//
// The C library's mktime looks at the zone file again on every call when TZ
// is not set (two stat calls a file for an unzip that dates every file it
// writes); localtime_r does not, once the zone has been read. So the zone
// is read once, at start-up, and a local date and time is turned into a
// host time with localtime_r, asking mktime only where a zone change lies
// near (a moment that a change skips or repeats).
#pragma once

#include <ctime>

// Reads the time zone (tzset); later changes of TZ or of the zone file are
// not seen until it is called again.
void FixTimeZone();

// The host time of a local date and time, fields as mktime takes them
// (out-of-range fields carry over), tm_isdst ignored: the answer mktime
// gives with tm_isdst = -1.
time_t HostTimeOfLocal(const struct tm& fields);
