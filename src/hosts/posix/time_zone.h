// The host's time zone, read as the C library reads it, without the C
// library's zone code (which parses with scanf: about 130 KB of a static
// program with its number readers).
//
// Where the zone comes from: TZ unset, /etc/localtime; TZ empty, UTC; else
// TZ less a leading ':' names a zone file (a path, or a name below TZDIR,
// by default /usr/share/zoneinfo), and when there is none such, TZ is read
// as a POSIX zone rule ("CET-1CEST,M3.5.0,M10.5.0/3"; a daylight name
// without a rule takes the United States' rule, M3.2.0,M11.1.0). Anything
// else is UTC. A zone file (TZif, version 1 to 4) gives its transitions,
// and the rule of its last line for the times after them; leap seconds are
// not counted.
#pragma once

#include <ctime>

// Reads the zone; later changes of TZ or of the zone file are not seen
// until it is called again.
void LoadTimeZone();

// The offset of local time from UTC at a host time, in seconds (east
// positive), as tm_gmtoff of localtime_r.
long ZoneOffsetAt(time_t when);
