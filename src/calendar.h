// calendar: times (RFC 4880, section 3.5) broken down into their calendar
// fields, in the local zone or in UTC, and the texts that the listings give
// them, each kept by its value for the run: the one place where a time
// becomes text.
#pragma once

#include <cstddef>
#include <ctime>

struct Run;

// The room that the texts of a time are written in: the listing's text
// with a zone name of up to 22 characters, and any RFC 3339 text.
constexpr size_t TIME_TEXT_ROOM = 48;
constexpr size_t RFC3339_ROOM = 40;

// The listing's text of `t`, time_text's ("Thu Jan  1 00:00:00 UTC 1970\n"),
// in the run's zone, or in UTC under -u: written at `out`, which has room
// for TIME_TEXT_ROOM characters, from the run's kept texts or straight from
// the time; returns its end. Returns nullptr when the zone's name is too
// long for the room; calendar_print_text then writes it.
char* calendar_put_text(Run& r, time_t t, char* out);

// calendar_put_text's text, through the listing's print functions, in
// pieces: for a zone name of any length.
void calendar_print_text(Run& r, time_t t);

// JSON's text of `t`, RFC 3339 in UTC ("1970-01-01T00:00:00Z"), written at
// `out`, which has room for RFC3339_ROOM characters; returns its end.
char* calendar_put_rfc3339(Run& r, time_t t, char* out);

// A time broken down as localtime_r and gmtime_r do, with the name of its zone.
struct CalendarTime {
  int year;   // 1970 for 1970
  int month;  // 0 is January
  int mday;   // 1 to 31
  int hour;
  int minute;
  int second;        // 60 only in a leap second
  int wday;          // 0 is Sunday
  const char* zone;  // "UTC", or the entry of tzname for the time's daylight-saving flag
  size_t zone_len;
};

// The calendar's state is the run's (run.h): the zone is read at the first
// time of each run, after tzset, since a run in the same process may have
// another TZ.

// Sets `c` to `t` as gmtime_r gives it, named "UTC", when `utc` is set;
// otherwise as localtime_r gives it, named by tzname as localtime_r leaves
// it. (Filled in place: a copy of the fields as a whole right after they
// were stored one by one would wait for the stores.)
void calendar_time(Run& r, time_t t, bool utc, CalendarTime& c);

// How many spans between two transitions of the local zone the run has
// learnt and breaks times down in (the others go to localtime_r, one call
// per time); for the tests, which compare the two.
int calendar_known_spans(Run& r);

// The text of a time line after its label, asctime's text with the zone name
// before the year: "Thu Jan  1 00:00:00 UTC 1970\n", as the format
// "%.3s %.3s%3d %.2d:%.2d:%.2d %s %d\n" writes it. Writes it at `out` and
// returns its length when it fits in `room` characters, the day of the month
// lies in 1 to 99, the hour, minute and second in 0 to 99 and the year is
// not negative; returns 0 otherwise.
size_t time_text(const CalendarTime& c, char* out, size_t room);

// The text that time_text writes of the fields that calendar_time gives,
// written at `out` straight from the time, for a time in a span of the zone
// already known in this run (or in UTC); returns its length, or 0 when the
// time is not one of those or its text does not fit in `room` (calendar_time
// and time_text then do it).
size_t calendar_text(Run& r, time_t t, bool utc, char* out, size_t room);
