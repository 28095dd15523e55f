// calendar: times broken down for the listing's time lines.
//
// localtime_r costs far more than the rest of a time line: on every call
// glibc searches the zone's transitions and breaks the time down. Between two
// transitions of the zone its offset from UTC, its daylight-saving flag and
// its name stay the same, so here localtime_r is asked about each span
// between two transitions once, and a time inside a known span is broken down
// from the time plus the span's offset, with the zone name that localtime_r
// and tzname gave for the span.
//
// The transitions are those of the zone file that glibc reads for TZ
// (tzfile(5): the 64-bit data of a file of version 2 or later), which this
// module reads again after tzset. glibc gives a time the type of the last
// transition at or before it; a time before the first transition the first
// standard-time type; a time at or after the last transition the rule of the
// file's footer, a TZ string, whose offset changes every year when it has
// daylight saving time.
//
// What glibc does is checked rather than assumed: a span is used only when
// localtime_r, at its first and at its last second, gives the same offset,
// flag and name, the ones of the file's type for the span, and the same
// fields as the break-down here. When the check fails, every later time of
// the run goes to localtime_r. Times outside the spans (after the last
// transition of a zone whose footer has daylight saving time, a zone file with
// leap seconds, a TZ that names no zone file) go to localtime_r too, one call
// per time, as do all times when the file cannot be read or is not understood.
#include "calendar.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "run.h"

using namespace calendar_state;

namespace {

constexpr int64_t SECS_PER_DAY = 86400;

// ---- breaking a time down ----

// `local` seconds after 1970-01-01 00:00:00, in the proleptic Gregorian
// calendar; `local` is at least -LOCAL_BIAS (400 years before 1970), so that
// all the arithmetic is on unsigned numbers. The date comes from the day
// number by Neri and Schneider's algorithm ("Euclidean affine functions and
// their application to calendar algorithms", 2022): multiplications and
// shifts instead of divisions.
constexpr uint32_t ERA_DAYS = 146097;  // 400 years, a whole number of weeks
constexpr int64_t LOCAL_BIAS = int64_t{ERA_DAYS} * SECS_PER_DAY;

// Inlined where the fields go straight into a text, so that they stay in
// registers; break_down below for the other callers.
[[gnu::always_inline]] inline void break_down_fields(int64_t local, CalendarTime& c) {
  auto u = static_cast<uint64_t>(local + LOCAL_BIAS);
  auto biased_days = static_cast<uint32_t>(u / SECS_PER_DAY);
  auto secs = static_cast<uint32_t>(u - uint64_t{biased_days} * SECS_PER_DAY);
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs % 3600 / 60);
  c.second = static_cast<int>(secs % 60);
  c.wday = static_cast<int>((biased_days + 4) % 7);  // 1970-01-01 was a Thursday
  // Days since 0000-03-01 (1970-01-01 is day 719,468), so that a leap day is
  // the last day of its year.
  uint32_t n = biased_days - ERA_DAYS + 719468;
  uint32_t n1 = 4 * n + 3;
  uint32_t century = n1 / ERA_DAYS;
  uint32_t n2 = n1 % ERA_DAYS | 3;
  uint64_t p2 = uint64_t{2939745} * n2;
  auto year_of_century = static_cast<uint32_t>(p2 >> 32);
  uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;  // 0 is March 1
  uint32_t n3 = 2141 * day_of_year + 197913;
  uint32_t month = n3 >> 16;  // 3 is March, 14 is February
  c.mday = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);
  bool next_year = day_of_year >= 306;  // January or February
  c.month = static_cast<int>(next_year ? month - 13 : month - 1);
  c.year = static_cast<int>(100 * century + year_of_century + (next_year ? 1 : 0));
}

void break_down(int64_t local, CalendarTime& c) { break_down_fields(local, c); }

void from_tm(const struct tm& tm, const char* zone, CalendarTime& c) {
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon;
  c.mday = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.wday = tm.tm_wday;
  c.zone = zone;
  c.zone_len = std::strlen(zone);
}

bool same_fields(const CalendarTime& a, const struct tm& tm) {
  return a.year == tm.tm_year + 1900 && a.month == tm.tm_mon && a.mday == tm.tm_mday && a.hour == tm.tm_hour &&
         a.minute == tm.tm_min && a.second == tm.tm_sec && a.wday == tm.tm_wday;
}

// The library's conversions, one call per time.
void library_local(time_t t, CalendarTime& c) {
  struct tm tm {};
  localtime_r(&t, &tm);
  from_tm(tm, tzname[tm.tm_isdst > 0 ? 1 : 0], c);
}

void library_utc(time_t t, CalendarTime& c) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  from_tm(tm, "UTC", c);
}

// ---- the zone ----

uint32_t be32(const byte* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

int64_t be64(const byte* p) { return static_cast<int64_t>(static_cast<uint64_t>(be32(p)) << 32 | be32(p + 4)); }

struct Counts {
  uint64_t isut, isstd, leap, time, type, chars;
};

Counts header_counts(const byte* h) {
  return {be32(h + 20), be32(h + 24), be32(h + 28), be32(h + 32), be32(h + 36), be32(h + 40)};
}

// ---- TZ strings ----
//
// The footer's TZ string, in the forms of POSIX that glibc reads, within the
// limits of tzcode's own (hours of an offset at most 24, of a change at most
// 167); anything else is left to the library.

class TzReader {
 public:
  TzReader(const char* s, const char* end) : s_(s), end_(end) {}
  bool at_end() const { return s_ == end_; }
  bool take(char c) {
    if (s_ == end_ || *s_ != c) return false;
    ++s_;
    return true;
  }
  bool next_is_offset() const { return s_ != end_ && (*s_ == '+' || *s_ == '-' || is_digit(*s_)); }

  // "EST", or "<+0530>": three or more letters, or between angle brackets
  // three or more letters, digits and signs.
  bool name() {
    const char* from = s_;
    if (take('<')) {
      from = s_;
      while (s_ != end_ && (is_alpha(*s_) || is_digit(*s_) || *s_ == '+' || *s_ == '-')) ++s_;
      return s_ - from >= 3 && take('>');
    }
    while (s_ != end_ && is_alpha(*s_)) ++s_;
    return s_ - from >= 3;
  }

  // [+-]hh[:mm[:ss]], in seconds.
  bool hms(int max_hours, int32_t& secs) {
    bool minus = take('-');
    if (!minus) take('+');
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      if (i > 0 && !take(':')) break;
      if (!number(i == 0 ? 3 : 2, parts[i])) return false;
    }
    if (parts[0] > max_hours || parts[1] > 59 || parts[2] > 59) return false;
    secs = (parts[0] * 60 + parts[1]) * 60 + parts[2];
    if (minus) secs = -secs;
    return true;
  }

  // Jn, n or Mm.w.d, then /time (2:00 when there is none).
  bool change(ChangeRule& r) {
    r = {'D', 0, 0, 0, 2 * 3600};
    if (take('J')) {
      r.kind = 'J';
      if (!number(3, r.day) || r.day < 1 || r.day > 365) return false;
    } else if (take('M')) {
      r.kind = 'M';
      if (!number(2, r.month) || !take('.') || !number(1, r.week) || !take('.') || !number(1, r.day) || r.month < 1 ||
          r.month > 12 || r.week < 1 || r.week > 5 || r.day > 6)
        return false;
    } else if (!number(3, r.day) || r.day > 365) {
      return false;
    }
    if (s_ != end_ && *s_ == '/') {
      ++s_;
      if (s_ != end_ && *s_ == '+') return false;
      return hms(167, r.secs);
    }
    return true;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  bool number(int max_digits, int& v) {
    const char* from = s_;
    v = 0;
    while (s_ != end_ && is_digit(*s_) && s_ - from < max_digits) v = v * 10 + (*s_++ - '0');
    return s_ != from && (s_ == end_ || !is_digit(*s_));
  }
  const char* s_;
  const char* end_;
};

// "IST-5:30" is fixed; "EST5EDT,M3.2.0,M11.1.0" has daylight saving time
// (glibc offsets are east of UTC, TZ strings count west).
Footer parse_footer(const char* s, const char* end, TzRule& rule) {
  if (s == end) return Footer::fixed;
  TzReader r(s, end);
  int32_t west = 0;
  if (!r.name() || !r.hms(24, west)) return Footer::other;
  if (r.at_end()) return Footer::fixed;
  rule.std_offset = -west;
  rule.dst_offset = rule.std_offset + 3600;
  if (!r.name()) return Footer::other;
  if (r.next_is_offset()) {
    if (!r.hms(24, west)) return Footer::other;
    rule.dst_offset = -west;
  }
  if (!r.take(',') || !r.change(rule.start) || !r.take(',') || !r.change(rule.end) || !r.at_end()) return Footer::other;
  return Footer::dst;
}

// Before the first transition glibc takes the first standard-time type, or
// the first type when there is none.
uint8_t type_before_transitions(Run& r) {
  for (size_t i = 0; i < r.calendar.zone.types; ++i)
    if (!r.calendar.zone.type_info[i].isdst) return static_cast<uint8_t>(i);
  return 0;
}

// Reads the file's 64-bit data into `zone`, every span unknown; false when
// the file is not one that is understood here.
bool parse_zone_file(Run& r, const byte* d, size_t size) {
  if (size < 2 * HEADER_LEN || std::memcmp(d, "TZif", 4) != 0 || d[4] < '2') return false;
  Counts v1 = header_counts(d);
  uint64_t v1_len = v1.time * 5 + v1.type * 6 + v1.chars + v1.leap * 8 + v1.isstd + v1.isut;
  if (v1_len > size - 2 * HEADER_LEN) return false;
  const byte* h = d + HEADER_LEN + v1_len;
  if (std::memcmp(h, "TZif", 4) != 0) return false;
  Counts n = header_counts(h);
  // Leap seconds make a time's fields more than a shift of the time.
  if (n.leap != 0 || n.time > MAX_TRANSITIONS || n.type == 0 || n.type > MAX_TYPES || n.chars > MAX_CHARS) return false;
  const byte* p = h + HEADER_LEN;
  const byte* end = d + size;
  uint64_t data_len = n.time * 9 + n.type * 6 + n.chars + n.isstd + n.isut;
  if (data_len > static_cast<uint64_t>(end - p)) return false;

  const byte* at = p;
  const byte* type = at + 8 * n.time;
  const byte* info = type + n.time;
  const byte* chars = info + 6 * n.type;
  r.calendar.zone.transitions = n.time;
  r.calendar.zone.types = n.type;
  for (size_t i = 0; i < n.type; ++i) {
    const byte* t = info + 6 * i;
    r.calendar.zone.type_info[i] = {static_cast<int32_t>(be32(t)), t[4] != 0, t[5]};
    if (t[5] >= n.chars) return false;
  }
  std::memcpy(r.calendar.zone.chars.data(), chars, n.chars);
  r.calendar.zone.chars[n.chars] = '\0';
  r.calendar.zone.spans[0] = {END_OF_TIME, 0, SpanState::unknown, type_before_transitions(r), 0, 0};
  for (size_t i = 0; i < n.time; ++i) {
    time_t t = be64(at + 8 * i);
    if ((i > 0 && t <= r.calendar.zone.spans[i - 1].end) || type[i] >= n.type) return false;
    r.calendar.zone.spans[i].end = t;
    r.calendar.zone.spans[i + 1] = {END_OF_TIME, 0, SpanState::unknown, type[i], 0, 0};
  }

  // The footer: a newline, the TZ string, a newline, to the end of the file.
  const char* footer = reinterpret_cast<const char*>(chars + n.chars + n.isstd + n.isut);
  const char* footer_end = reinterpret_cast<const char*>(end);
  r.calendar.zone.footer = Footer::other;
  if (footer_end - footer >= 2 && footer[0] == '\n' && footer_end[-1] == '\n')
    r.calendar.zone.footer = parse_footer(footer + 1, footer_end - 1, r.calendar.zone.footer_rule);
  return true;
}

// The file that glibc reads for TZ: TZ="" is "Universal", a leading colon
// is dropped, no TZ is /etc/localtime, and a relative name is looked up in
// TZDIR or /usr/share/zoneinfo. False when there is none.
bool zone_file_path(std::array<char, PATH_MAX>& path) {
  const char* tz = std::getenv("TZ");
  if (tz != nullptr && *tz == '\0') tz = "Universal";
  if (tz != nullptr && *tz == ':') ++tz;
  if (tz == nullptr) tz = "/etc/localtime";
  // glibc reads no file for an empty name, and limits the files that a
  // set-user-ID program may read.
  if (*tz == '\0' || getauxval(AT_SECURE) != 0) return false;
  const char* dir = "";
  size_t dir_len = 0;
  if (*tz != '/') {
    dir = std::getenv("TZDIR");
    if (dir == nullptr || *dir == '\0') dir = "/usr/share/zoneinfo";
    dir_len = std::strlen(dir) + 1;
  }
  size_t tz_len = std::strlen(tz);
  if (dir_len + tz_len >= path.size()) return false;
  if (dir_len > 0) {
    std::memcpy(path.data(), dir, dir_len - 1);
    path[dir_len - 1] = '/';
  }
  std::memcpy(path.data() + dir_len, tz, tz_len + 1);
  return true;
}

// The file is mapped rather than read into a buffer of its own: its pages
// are in the page cache already, since glibc has just read it.
bool read_zone_file(Run& r) {
  std::array<char, PATH_MAX> path{};
  if (!zone_file_path(path)) return false;
  int fd = open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    auto size = static_cast<size_t>(st.st_size);
    void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m != MAP_FAILED) {
      ok = parse_zone_file(r, static_cast<const byte*>(m), size);
      munmap(m, size);
    }
  }
  close(fd);
  return ok;
}

// The span of the first second of each bucket of 2^22 seconds (48 days) of
// the times broken down here, plus 1; 0 when it has not been looked up in
// this run, or the run's zone has no spans. From there the span of a time is
// at most a few transitions further on.
static_assert(MAX_TRANSITIONS + 2 <= UINT16_MAX &&
              LAST_TIME >> BUCKET_SHIFT < std::tuple_size_v<decltype(State::bucket_spans)>);

void forget_buckets(Run& r) {
  if (r.calendar.buckets_first < r.calendar.buckets_end)
    std::fill(r.calendar.bucket_spans.begin() + static_cast<std::ptrdiff_t>(r.calendar.buckets_first),
              r.calendar.bucket_spans.begin() + static_cast<std::ptrdiff_t>(r.calendar.buckets_end), 0);
  r.calendar.buckets_first = r.calendar.bucket_spans.size();
  r.calendar.buckets_end = 0;
}

// The span of `t`, from span k on; the last span ends at the end of time.
size_t span_from(Run& r, size_t k, time_t t) {
  while (r.calendar.zone.spans[k].end <= t) ++k;
  return k;
}

// The span of `t`, a time broken down here, looked up for its bucket when
// the bucket has not been.
size_t span_of(Run& r, time_t t) {
  auto b = static_cast<size_t>(t >> BUCKET_SHIFT);
  size_t k = r.calendar.bucket_spans[b];
  if (k != 0) return span_from(r, k - 1, t);
  k = span_from(r, 0, static_cast<time_t>(b) << BUCKET_SHIFT);
  r.calendar.bucket_spans[b] = static_cast<uint16_t>(k + 1);
  r.calendar.buckets_first = std::min(r.calendar.buckets_first, b);
  r.calendar.buckets_end = std::max(r.calendar.buckets_end, b + 1);
  return span_from(r, k, t);
}

[[gnu::cold]] void read_zone(Run& r) {
  bool ok = read_zone_file(r);
  r.calendar.zone_state = ok ? ZoneState::spans : ZoneState::library;
  // glibc's gmtime_r counts the leap seconds of the zone file it has read.
  r.calendar.utc_plain = ok;
  r.calendar.zone.names_len = 0;
}

// What localtime_r gives at one second.
struct Probe {
  bool ok;
  long offset;
  bool isdst;
  const char* zone;
};

Probe probe(time_t t) {
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return {false, 0, false, nullptr};
  bool isdst = tm.tm_isdst > 0;
  const char* name = tzname[isdst ? 1 : 0];
  CalendarTime c{};
  break_down(t + tm.tm_gmtoff, c);
  // The fields differ in a leap second, or when the library does not break
  // times down as here.
  return {same_fields(c, tm) && name != nullptr, tm.tm_gmtoff, isdst, name};
}

// The index in `names` of `name`, added when it is new; -1 when it does not
// fit.
int name_index(Run& r, const char* name) {
  size_t len = std::strlen(name);
  if (len > MAX_NAME) return -1;
  char* names = r.calendar.zone.names.data();
  for (size_t i = 0; i < r.calendar.zone.names_len; i += std::strlen(names + i) + 1)
    if (std::strcmp(names + i, name) == 0) return static_cast<int>(i);
  if (r.calendar.zone.names_len + len + 1 > r.calendar.zone.names.size()) return -1;
  size_t at = r.calendar.zone.names_len;
  std::memcpy(names + at, name, len + 1);
  r.calendar.zone.names_len += len + 1;
  return static_cast<int>(at);
}

void from_span(Run& r, time_t t, const Span& s, CalendarTime& c) {
  break_down(t + s.offset, c);
  c.zone = r.calendar.zone.names.data() + s.zone;
  c.zone_len = s.zone_len;
}

// What the zone file says of a span: its offset, its flag and, when the
// file names it, its name.
struct Expected {
  long offset;
  bool isdst;
  const char* name;  // nullptr: not said
};

// Asks localtime_r about the span `s`, whose times from `first` to `last`
// are broken down here and keep one offset by the zone file; false when
// its answers rule out the spans.
[[gnu::cold]] bool learn(Run& r, Span& s, time_t first, time_t last, const Expected& e) {
  s.state = SpanState::library;
  Probe a = probe(first);
  if (!a.ok || a.offset < INT32_MIN || a.offset > INT32_MAX) return false;
  int at = name_index(r, a.zone);
  if (at < 0) return true;  // a long name: the library has it
  const char* name = r.calendar.zone.names.data() + at;
  Probe b = probe(last);
  if (!b.ok || b.offset != a.offset || b.isdst != a.isdst || std::strcmp(b.zone, name) != 0) return false;
  if (e.offset != a.offset || e.isdst != a.isdst || (e.name != nullptr && std::strcmp(e.name, name) != 0)) return false;
  s.offset = static_cast<int32_t>(a.offset);
  s.zone = static_cast<uint8_t>(at);
  s.zone_len = static_cast<uint8_t>(std::strlen(name));
  s.state = SpanState::known;
  return true;
}

// Span k, whose times from `first` to `last` are broken down here.
[[gnu::cold]] bool learn_span(Run& r, size_t k, time_t first, time_t last) {
  Span& s = r.calendar.zone.spans[k];
  if (k < r.calendar.zone.transitions) {
    const LocalType& type = r.calendar.zone.type_info[s.type];
    return learn(r, s, first, last, {type.utoff, type.isdst, r.calendar.zone.chars.data() + type.abbr});
  }
  // The footer's rule. With daylight saving time it has spans of its own
  // (below); with no transitions glibc may follow it for every time.
  if (r.calendar.zone.footer == Footer::fixed) {
    Probe a = probe(first);
    return learn(r, s, first, last, {a.offset, a.isdst, nullptr});
  }
  s.state = SpanState::library;
  return true;
}

// ---- the spans of the footer's rule ----
//
// After the last transition glibc follows the footer's TZ string: for a
// time in UTC year Y it computes the two changes of year Y, and the time
// has daylight saving time when it lies between them (from the change to it
// up to the change back, or outside them when the change back comes first).
// So each year has up to three spans, cut at its changes, computed here as
// glibc computes them; each is then learnt from localtime_r, and checked,
// like any other.

bool is_leap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// January 1, 00:00:00 UTC of year `y`, from 1970 on.
time_t year_start(int y) {
  int64_t days =
      int64_t{y - 1970} * 365 + ((y - 1) / 4 - 1970 / 4) - ((y - 1) / 100 - 1970 / 100) + ((y - 1) / 400 - 1970 / 400);
  return days * SECS_PER_DAY;
}

// The days before each month and in the year, in a common and a leap year.
constexpr std::array<std::array<int, 13>, 2> MONTH_STARTS = {{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
}};

// The time of the change `r` in year `y`, with `offset` in effect before it.
time_t change_time(const ChangeRule& r, int y, int32_t offset) {
  int64_t day = 0;  // of the year, from 0
  const std::array<int, 13>& starts = MONTH_STARTS[is_leap(y) ? 1 : 0];
  if (r.kind == 'J') {
    day = r.day - 1 + (r.day >= 60 && is_leap(y) ? 1 : 0);
  } else if (r.kind == 'D') {
    day = r.day;
  } else {
    // The weekday of the month's first day, by Zeller's congruence, then
    // the first weekday r.day, then week by week while the month lasts.
    int m1 = (r.month + 9) % 12 + 1;
    int yy0 = r.month <= 2 ? y - 1 : y;
    int yy1 = yy0 / 100;
    int yy2 = yy0 % 100;
    int dow = ((26 * m1 - 2) / 10 + 1 + yy2 + yy2 / 4 + yy1 / 4 - 2 * yy1) % 7;
    if (dow < 0) dow += 7;
    int d = r.day - dow;
    if (d < 0) d += 7;
    int month_days = starts[static_cast<size_t>(r.month)] - starts[static_cast<size_t>(r.month) - 1];
    for (int week = 1; week < r.week && d + 7 < month_days; ++week) d += 7;
    day = starts[static_cast<size_t>(r.month) - 1] + d;
  }
  return year_start(y) + day * SECS_PER_DAY - offset + r.secs;
}

bool dst_in(const FooterYear& fy, time_t t) {
  return fy.start > fy.end ? t < fy.end || t >= fy.start : t >= fy.start && t < fy.end;
}

FooterYear& footer_year(Run& r, int y) {
  auto i = static_cast<size_t>(y - FIRST_YEAR);
  FooterYear& fy = r.calendar.footer_years[i];
  if (fy.computed) return fy;
  const TzRule& rule = r.calendar.zone.footer_rule;
  fy.start = change_time(rule.start, y, rule.std_offset);
  fy.end = change_time(rule.end, y, rule.dst_offset);
  time_t from = year_start(y);
  time_t to = year_start(y + 1);
  time_t lo = std::clamp(std::min(fy.start, fy.end), from, to);
  time_t hi = std::clamp(std::max(fy.start, fy.end), from, to);
  for (Span& s : fy.spans) s = {0, 0, SpanState::unknown, 0, 0, 0};
  fy.spans[0].end = lo;
  fy.spans[1].end = hi;
  fy.spans[2].end = to;
  fy.computed = true;
  r.calendar.footer_years_first = std::min(r.calendar.footer_years_first, i);
  r.calendar.footer_years_end = std::max(r.calendar.footer_years_end, i + 1);
  return fy;
}

// A local time at or after the last transition of a zone whose footer has
// daylight saving time; false when localtime_r's answers rule out the spans.
[[gnu::noinline]] bool footer_time(Run& r, time_t t, CalendarTime& c) {
  CalendarTime utc{};
  break_down(t, utc);
  FooterYear& fy = footer_year(r, utc.year);
  size_t i = t < fy.spans[0].end ? 0 : t < fy.spans[1].end ? 1 : 2;
  Span& s = fy.spans[i];
  if (s.state == SpanState::unknown) {
    time_t first = i == 0 ? year_start(utc.year) : fy.spans[i - 1].end;
    if (r.calendar.zone.transitions > 0)
      first = std::max(first, r.calendar.zone.spans[r.calendar.zone.transitions - 1].end);
    first = std::max(first, FIRST_TIME);
    time_t last = std::min(s.end - 1, LAST_TIME);
    bool dst = dst_in(fy, first);
    const TzRule& rule = r.calendar.zone.footer_rule;
    if (!learn(r, s, first, last, {dst ? rule.dst_offset : rule.std_offset, dst, nullptr})) return false;
  }
  if (s.state == SpanState::known)
    from_span(r, t, s, c);
  else
    library_local(t, c);
  return true;
}

// A local time whose bucket has not been looked up or whose span is not
// known: reads the zone file on the first time of the run, and learns the
// span on its first time.
[[gnu::noinline]] void local_time_first_seen(Run& r, time_t t, CalendarTime& c) {
  if (r.calendar.zone_state == ZoneState::unread) read_zone(r);
  if (r.calendar.zone_state != ZoneState::spans || t < FIRST_TIME || t > LAST_TIME) {
    library_local(t, c);
    return;
  }
  size_t k = span_of(r, t);
  Span& s = r.calendar.zone.spans[k];
  time_t first = k == 0 ? FIRST_TIME : std::max(r.calendar.zone.spans[k - 1].end, FIRST_TIME);
  time_t last = std::min(s.end - 1, LAST_TIME);
  if (s.state == SpanState::unknown && !learn_span(r, k, first, last)) {
    r.calendar.zone_state = ZoneState::library;
    forget_buckets(r);
    library_local(t, c);
    return;
  }
  if (s.state == SpanState::known) {
    from_span(r, t, s, c);
    return;
  }
  if (k == r.calendar.zone.transitions && r.calendar.zone.footer == Footer::dst && r.calendar.zone.transitions > 0) {
    if (footer_time(r, t, c)) return;
    r.calendar.zone_state = ZoneState::library;
    forget_buckets(r);
  }
  library_local(t, c);
}

// A time in UTC while gmtime_r has not been seen to count no leap seconds,
// or outside the times broken down here.
[[gnu::noinline]] void utc_time_by_library(Run& r, time_t t, CalendarTime& c) {
  if (r.calendar.zone_state == ZoneState::unread) {
    read_zone(r);
    if (r.calendar.utc_plain) {
      calendar_time(r, t, true, c);
      return;
    }
  }
  library_utc(t, c);
}

// ---- the text ----

constexpr std::array<char[5], 7> WEEKDAY_TEXT = {"Sun ", "Mon ", "Tue ", "Wed ", "Thu ", "Fri ", "Sat "};
constexpr std::array<char[5], 12> MONTH_TEXT = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                                "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};

// "00" to "99".
constexpr std::array<char, 200> TWO_DIGITS = [] {
  std::array<char, 200> t{};
  for (size_t i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// "%2d" of 0 to 99: a blank before one digit. The day of the month takes
// its text from here, with no branch on it to mispredict.
constexpr std::array<char, 200> BLANK_TWO_DIGITS = [] {
  std::array<char, 200> t = TWO_DIGITS;
  for (size_t i = 0; i < 10; ++i) t[2 * i] = ' ';
  return t;
}();

// `v` lies in 0 to 99.
void two_digits(char* d, int v) { std::memcpy(d, &TWO_DIGITS[2 * static_cast<size_t>(v)], 2); }

bool in(int v, int lo, int hi) { return static_cast<unsigned int>(v - lo) <= static_cast<unsigned int>(hi - lo); }

}  // namespace

void calendar_time(Run& r, time_t t, bool utc, CalendarTime& c) {
  if (utc) {
    if (!r.calendar.utc_plain || t < FIRST_TIME || t > LAST_TIME) {
      utc_time_by_library(r, t, c);
      return;
    }
    break_down(t, c);
    c.zone = "UTC";
    c.zone_len = 3;
    return;
  }
  if (t >= FIRST_TIME && t <= LAST_TIME) {
    size_t k = r.calendar.bucket_spans[static_cast<size_t>(t >> BUCKET_SHIFT)];
    if (k != 0) {
      const Span& s = r.calendar.zone.spans[span_from(r, k - 1, t)];
      if (s.state == SpanState::known) {
        from_span(r, t, s, c);
        return;
      }
    }
  }
  local_time_first_seen(r, t, c);
}

int calendar_known_spans(Run& r) {
  if (r.calendar.zone_state != ZoneState::spans) return 0;
  auto known = [](const Span& s) { return s.state == SpanState::known; };
  auto n = std::count_if(r.calendar.zone.spans.begin(),
                         r.calendar.zone.spans.begin() + static_cast<std::ptrdiff_t>(r.calendar.zone.transitions) + 1,
                         known);
  for (size_t i = r.calendar.footer_years_first; i < r.calendar.footer_years_end; ++i)
    if (r.calendar.footer_years[i].computed)
      n += std::count_if(r.calendar.footer_years[i].spans.begin(), r.calendar.footer_years[i].spans.end(), known);
  return static_cast<int>(n);
}

namespace {

// "hh:mm:ss", in both texts of a time.
void put_clock(char* out, const CalendarTime& c) {
  two_digits(out, c.hour);
  out[2] = ':';
  two_digits(out + 3, c.minute);
  out[5] = ':';
  two_digits(out + 6, c.second);
}

// "Www Mmm dd hh:mm:ss ", the first 20 characters of a time's text.
void put_day_and_clock(char* out, const CalendarTime& c) {
  std::memcpy(out, WEEKDAY_TEXT[static_cast<size_t>(c.wday)], 4);
  std::memcpy(out + 4, MONTH_TEXT[static_cast<size_t>(c.month)], 4);
  std::memcpy(out + 8, &BLANK_TWO_DIGITS[2 * static_cast<size_t>(c.mday)], 2);
  out[10] = ' ';
  put_clock(out + 11, c);
  out[19] = ' ';
}

}  // namespace

size_t time_text(const CalendarTime& c, char* out, size_t room) {
  // "%.3s %.3s%3d %.2d:%.2d:%.2d %s %d\n" for the fields that it writes in
  // their width.
  if (!in(c.wday, 0, 6) || !in(c.month, 0, 11) || !in(c.mday, 1, 99) || !in(c.hour, 0, 99) || !in(c.minute, 0, 99) ||
      !in(c.second, 0, 99) || c.year < 0)
    return 0;
  std::array<char, 12> year{};
  char* y = year.end();
  auto v = static_cast<unsigned int>(c.year);
  if (v >= 1000 && v <= 9999) {
    y -= 4;
    two_digits(y, static_cast<int>(v / 100));
    two_digits(y + 2, static_cast<int>(v % 100));
  } else {
    do {
      *--y = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
  }
  auto year_len = static_cast<size_t>(year.end() - y);
  size_t len = 20 + c.zone_len + 1 + year_len + 1;
  if (len > room) return 0;
  put_day_and_clock(out, c);
  char* d = out + 20;
  // Most zone names have three or four letters: copies of a known length
  // need no call.
  if (c.zone_len == 3)
    std::memcpy(d, c.zone, 3);
  else if (c.zone_len == 4)
    std::memcpy(d, c.zone, 4);
  else
    std::memcpy(d, c.zone, c.zone_len);
  d += c.zone_len;
  *d++ = ' ';
  if (year_len == 4)
    std::memcpy(d, y, 4);
  else
    std::memcpy(d, y, year_len);
  d[year_len] = '\n';
  return len;
}

size_t calendar_text(Run& r, time_t t, bool utc, char* out, size_t room) {
  if (t < FIRST_TIME || t > LAST_TIME) return 0;
  int64_t local;
  const char* name;
  size_t name_len;
  if (utc) {
    if (!r.calendar.utc_plain) return 0;
    local = t;
    name = "UTC";
    name_len = 3;
  } else {
    size_t k = r.calendar.bucket_spans[static_cast<size_t>(t >> BUCKET_SHIFT)];
    if (k == 0) return 0;
    const Span& s = r.calendar.zone.spans[span_from(r, k - 1, t)];
    if (s.state != SpanState::known) return 0;
    local = t + s.offset;
    name = r.calendar.zone.names.data() + s.zone;
    name_len = s.zone_len;
  }
  // What time_text writes of calendar_time's fields. Every field lies in its
  // width here, and the year (1969 to 2514) has four digits.
  size_t len = 20 + name_len + 6;
  if (len > room) return 0;
  CalendarTime c;
  break_down_fields(local, c);
  put_day_and_clock(out, c);
  char* d = out + 20;
  // A name and its NUL (the kept names end in one, as "UTC" does): four
  // octets of a known length for the three-letter names of most zones.
  if (name_len == 3)
    std::memcpy(d, name, 4);
  else
    std::memcpy(d, name, name_len);
  d += name_len;
  *d++ = ' ';
  auto year = static_cast<unsigned int>(c.year);
  two_digits(d, static_cast<int>(year / 100));
  two_digits(d + 2, static_cast<int>(year % 100));
  d[4] = '\n';
  return len;
}

// ---- the kept texts ----
//
// Breaking a time down and writing its text costs several times the copy of
// a kept text, and listings repeat the same times (a keyring's
// certifications are made within seconds of one another). A time is kept in
// its slot the second time it comes: on a keyring whose every time is
// distinct, the text of a new time is written straight to `out`, since
// copying it from the slot just after its characters were stored there one
// by one waits for the stores (most of what a time line cost, in perf).

namespace {

// The listing's text of a time that calendar_text does not write (a span
// not yet known, the library's times), from calendar_time's fields; 0 when
// the zone's name is too long for the room.
[[gnu::noinline]] size_t listing_text_first_seen(Run& r, time_t t, char* out) {
  CalendarTime c;
  calendar_time(r, t, r.uflag != 0, c);
  return time_text(c, out, TIME_TEXT_ROOM);
}

// "1970-01-01T00:00:00Z" of a time in UTC.
size_t rfc3339_text(Run& r, time_t t, char* out) {
  CalendarTime c;
  calendar_time(r, t, true, c);
  std::array<char, 24> year{};
  char* y = year.end();
  auto v = static_cast<unsigned long long>(static_cast<long long>(c.year));
  do {
    *--y = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  auto year_len = static_cast<size_t>(year.end() - y);
  std::memcpy(out, y, year_len);
  char* d = out + year_len;
  // -MM-DDTHH:MM:SSZ
  d[0] = '-';
  two_digits(d + 1, c.month + 1);
  d[3] = '-';
  two_digits(d + 4, c.mday);
  d[6] = 'T';
  put_clock(d + 7, c);
  d[15] = 'Z';
  return year_len + 16;
}

}  // namespace

namespace {

// A time's text of one kind (`lens` and `texts` are that kind's in the
// run's kept texts), put at `out`, made by `make(text)` the first time the
// time comes to its slot and kept the second time; returns its end, or
// nullptr where `make` makes none (0).
template <size_t ROOM, class Make>
[[gnu::always_inline]] inline char* put_kept_text(Run& r, time_t t, char* out,
                                                  std::array<uint8_t, TIME_SLOTS> TimeTexts::*lens,
                                                  std::array<std::array<char, ROOM>, TIME_SLOTS> TimeTexts::*texts,
                                                  Make make) {
  TimeTexts& kept = r.calendar.texts;
  size_t slot = static_cast<uint64_t>(t) % TIME_SLOTS;
  uint8_t& len = (kept.*lens)[slot];
  std::array<char, ROOM>& text = (kept.*texts)[slot];
  if (len == 0 || kept.times[slot] != t) {
    bool keep = kept.times[slot] == t;
    if (!keep) {
      kept.times[slot] = t;
      kept.listing_lens[slot] = 0;
      kept.rfc3339_lens[slot] = 0;
    }
    size_t n = make(keep ? text.data() : out);
    if (n == 0) return nullptr;
    if (!keep) return out + n;
    len = static_cast<uint8_t>(n);
  }
  // The whole room, a constant size, copied without a call of memcpy.
  std::memcpy(out, text.data(), ROOM);
  return out + len;
}

}  // namespace

char* calendar_put_text(Run& r, time_t t, char* out) {
  return put_kept_text(r, t, out, &TimeTexts::listing_lens, &TimeTexts::listing, [&](char* text) {
    size_t n = calendar_text(r, t, r.uflag != 0, text, TIME_TEXT_ROOM);
    return n != 0 ? n : listing_text_first_seen(r, t, text);
  });
}

void calendar_print_text(Run& r, time_t t) {
  // localtime_r's and gmtime_r's fields lie in the widths that
  // put_day_and_clock writes; only the zone's name is too long for a line.
  CalendarTime c;
  calendar_time(r, t, r.uflag != 0, c);
  char* d = line_begin(r);
  put_day_and_clock(d, c);
  line_end(r, d + 20, false);
  print_bytes(r, c.zone, c.zone_len);
  d = line_begin(r);
  *d++ = ' ';
  d = put_decimal(d, c.year);
  *d++ = '\n';
  line_end(r, d, true);
}

char* calendar_put_rfc3339(Run& r, time_t t, char* out) {
  return put_kept_text(r, t, out, &TimeTexts::rfc3339_lens, &TimeTexts::rfc3339,
                       [&](char* text) { return rfc3339_text(r, t, text); });
}
