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

namespace {

using byte = unsigned char;

constexpr int64_t SECS_PER_DAY = 86400;

// The times broken down here: from 1970 to 2^34 - 1 (in the year 2514),
// past the latest expiration (2^33 - 2, in 2242). Others go to the library.
constexpr int TIME_BITS = 34;
constexpr time_t FIRST_TIME = 0;
constexpr time_t LAST_TIME = (time_t{1} << TIME_BITS) - 1;

// ---- breaking a time down ----

// `local` seconds after 1970-01-01 00:00:00, in the proleptic Gregorian
// calendar; `local` is at least -LOCAL_BIAS (400 years before 1970), so that
// all the arithmetic is on unsigned numbers. The date comes from the day
// number by Neri and Schneider's algorithm ("Euclidean affine functions and
// their application to calendar algorithms", 2022): multiplications and
// shifts instead of divisions.
constexpr uint32_t ERA_DAYS = 146097;  // 400 years, a whole number of weeks
constexpr int64_t LOCAL_BIAS = int64_t{ERA_DAYS} * SECS_PER_DAY;

void break_down(int64_t local, CalendarTime& c) {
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

// tzcode's own limits for a zone file (TZ_MAX_TIMES, TZ_MAX_TYPES); a file
// beyond them is left to the library.
constexpr size_t MAX_TRANSITIONS = 2000;
constexpr size_t MAX_TYPES = 256;
constexpr size_t MAX_CHARS = 256;
constexpr size_t MAX_NAME = 32;  // of a zone name kept
constexpr size_t HEADER_LEN = 44;
constexpr time_t END_OF_TIME = INT64_MAX;

enum class SpanState : uint8_t { unknown, known, library };

// Span k of the zone runs from transition k - 1 up to transition k, its
// `end`: span 0 from the beginning of time, the last span to the end of
// time, under the rule of the file's footer.
struct Span {
  time_t end;
  int32_t offset;  // once known: seconds east of UTC
  SpanState state;
  uint8_t type;      // the zone file's type for the span
  uint8_t zone;      // once known: the index of its name in `names`
  uint8_t zone_len;  // and its length
};

struct LocalType {
  int32_t utoff;
  bool isdst;
  uint8_t abbr;  // index in `chars`
};

// What the zone file gives, and what localtime_r has told of its spans. The
// small parts come first, so that a zone with a few hundred transitions
// lies in two pages.
struct Zone {
  size_t transitions;  // at most MAX_TRANSITIONS
  size_t types;
  // The footer's rule keeps one offset: it is empty (glibc keeps the last
  // type) or has no daylight-saving part.
  bool footer_fixed;
  size_t names_len;
  std::array<char, MAX_CHARS + 1> chars;  // the file's type names
  std::array<char, 256> names;            // the names of the known spans, each ending in a NUL
  std::array<LocalType, MAX_TYPES> type_info;
  std::array<Span, MAX_TRANSITIONS + 1> spans;
};
Zone zone;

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

// A TZ string (POSIX, as glibc reads it) that names a standard time and its
// offset and nothing more: "IST-5:30", "<+0530>-5:30", "UTC0".
bool fixed_rule(const char* s, const char* end) {
  if (s < end && *s == '<') {
    const char* close = std::find(s, end, '>');
    if (close == end || close - s - 1 < 3) return false;
    s = close + 1;
  } else {
    const char* name = s;
    while (s < end && ((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z'))) ++s;
    if (s - name < 3) return false;
  }
  if (s < end && (*s == '+' || *s == '-')) ++s;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (s == end || *s != ':') break;
      ++s;
    }
    const char* digits = s;
    while (s < end && *s >= '0' && *s <= '9') ++s;
    if (s == digits || s - digits > 3) return false;
  }
  return s == end;
}

// Before the first transition glibc takes the first standard-time type, or
// the first type when there is none.
uint8_t type_before_transitions() {
  for (size_t i = 0; i < zone.types; ++i)
    if (!zone.type_info[i].isdst) return static_cast<uint8_t>(i);
  return 0;
}

// Reads the file's 64-bit data into `zone`, every span unknown; false when
// the file is not one that is understood here.
bool parse_zone_file(const byte* d, size_t size) {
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
  zone.transitions = n.time;
  zone.types = n.type;
  for (size_t i = 0; i < n.type; ++i) {
    const byte* t = info + 6 * i;
    zone.type_info[i] = {static_cast<int32_t>(be32(t)), t[4] != 0, t[5]};
    if (t[5] >= n.chars) return false;
  }
  std::memcpy(zone.chars.data(), chars, n.chars);
  zone.chars[n.chars] = '\0';
  zone.spans[0] = {END_OF_TIME, 0, SpanState::unknown, type_before_transitions(), 0, 0};
  for (size_t i = 0; i < n.time; ++i) {
    time_t t = be64(at + 8 * i);
    if ((i > 0 && t <= zone.spans[i - 1].end) || type[i] >= n.type) return false;
    zone.spans[i].end = t;
    zone.spans[i + 1] = {END_OF_TIME, 0, SpanState::unknown, type[i], 0, 0};
  }

  // The footer: a newline, the TZ string, a newline, to the end of the file.
  const char* footer = reinterpret_cast<const char*>(chars + n.chars + n.isstd + n.isut);
  const char* footer_end = reinterpret_cast<const char*>(end);
  zone.footer_fixed = false;
  if (footer_end - footer >= 2 && footer[0] == '\n' && footer_end[-1] == '\n') {
    const char* rule = footer + 1;
    const char* rule_end = footer_end - 1;
    zone.footer_fixed = rule == rule_end || fixed_rule(rule, rule_end);
  }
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
bool read_zone_file() {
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
      ok = parse_zone_file(static_cast<const byte*>(m), size);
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
constexpr int BUCKET_SHIFT = 22;
std::array<uint16_t, size_t{1} << (TIME_BITS - BUCKET_SHIFT)> bucket_spans;
size_t buckets_first = bucket_spans.size();  // the range that is not 0
size_t buckets_end;
static_assert(MAX_TRANSITIONS + 2 <= UINT16_MAX && LAST_TIME >> BUCKET_SHIFT < bucket_spans.size());

void forget_buckets() {
  if (buckets_first < buckets_end)
    std::fill(bucket_spans.begin() + static_cast<std::ptrdiff_t>(buckets_first),
              bucket_spans.begin() + static_cast<std::ptrdiff_t>(buckets_end), 0);
  buckets_first = bucket_spans.size();
  buckets_end = 0;
}

// The span of `t`, from span k on; the last span ends at the end of time.
size_t span_from(size_t k, time_t t) {
  while (zone.spans[k].end <= t) ++k;
  return k;
}

// The span of `t`, a time broken down here, looked up for its bucket when
// the bucket has not been.
size_t span_of(time_t t) {
  auto b = static_cast<size_t>(t >> BUCKET_SHIFT);
  size_t k = bucket_spans[b];
  if (k != 0) return span_from(k - 1, t);
  k = span_from(0, static_cast<time_t>(b) << BUCKET_SHIFT);
  bucket_spans[b] = static_cast<uint16_t>(k + 1);
  buckets_first = std::min(buckets_first, b);
  buckets_end = std::max(buckets_end, b + 1);
  return span_from(k, t);
}

enum class ZoneState : uint8_t { unread, spans, library };
ZoneState zone_state;
bool utc_plain;  // gmtime_r counts no leap seconds: the fields come from the time alone

[[gnu::cold]] void read_zone() {
  bool ok = read_zone_file();
  zone_state = ok ? ZoneState::spans : ZoneState::library;
  // glibc's gmtime_r counts the leap seconds of the zone file it has read.
  utc_plain = ok;
  zone.names_len = 0;
}

// The zone's type for span k as the file gives it, or nullptr when the file
// does not say (the footer's rule).
const LocalType* file_type(size_t k) {
  if (k == zone.transitions) return nullptr;
  return &zone.type_info[zone.spans[k].type];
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
int name_index(const char* name) {
  size_t len = std::strlen(name);
  if (len > MAX_NAME) return -1;
  char* names = zone.names.data();
  for (size_t i = 0; i < zone.names_len; i += std::strlen(names + i) + 1)
    if (std::strcmp(names + i, name) == 0) return static_cast<int>(i);
  if (zone.names_len + len + 1 > zone.names.size()) return -1;
  size_t at = zone.names_len;
  std::memcpy(names + at, name, len + 1);
  zone.names_len += len + 1;
  return static_cast<int>(at);
}

// Asks localtime_r about span k, whose times from `first` to `last` are
// broken down here; false when its answers rule out the spans.
[[gnu::cold]] bool learn_span(size_t k, time_t first, time_t last) {
  Span& s = zone.spans[k];
  s.state = SpanState::library;
  // The footer's rule changes the offset every year when it has daylight
  // saving time (no transitions: glibc may take the footer's rule for every
  // time).
  if (k == zone.transitions && !zone.footer_fixed) return true;
  Probe a = probe(first);
  if (!a.ok || a.offset < INT32_MIN || a.offset > INT32_MAX) return false;
  int at = name_index(a.zone);
  if (at < 0) return true;  // a long name: the library has it
  const char* name = zone.names.data() + at;
  Probe b = probe(last);
  if (!b.ok || b.offset != a.offset || b.isdst != a.isdst || std::strcmp(b.zone, name) != 0) return false;
  if (const LocalType* type = file_type(k)) {
    if (type->utoff != a.offset || type->isdst != a.isdst || std::strcmp(zone.chars.data() + type->abbr, name) != 0)
      return false;
  }
  s.offset = static_cast<int32_t>(a.offset);
  s.zone = static_cast<uint8_t>(at);
  s.zone_len = static_cast<uint8_t>(std::strlen(name));
  s.state = SpanState::known;
  return true;
}

void from_span(time_t t, const Span& s, CalendarTime& c) {
  break_down(t + s.offset, c);
  c.zone = zone.names.data() + s.zone;
  c.zone_len = s.zone_len;
}

// A local time whose bucket has not been looked up or whose span is not
// known: reads the zone file on the first time of the run, and learns the
// span on its first time.
[[gnu::noinline]] void local_time_first_seen(time_t t, CalendarTime& c) {
  if (zone_state == ZoneState::unread) read_zone();
  if (zone_state != ZoneState::spans || t < FIRST_TIME || t > LAST_TIME) {
    library_local(t, c);
    return;
  }
  size_t k = span_of(t);
  Span& s = zone.spans[k];
  time_t first = k == 0 ? FIRST_TIME : std::max(zone.spans[k - 1].end, FIRST_TIME);
  time_t last = std::min(s.end - 1, LAST_TIME);
  if (s.state == SpanState::unknown && !learn_span(k, first, last)) {
    zone_state = ZoneState::library;
    forget_buckets();
    library_local(t, c);
    return;
  }
  if (s.state != SpanState::known) {
    library_local(t, c);
    return;
  }
  from_span(t, s, c);
}

// A time in UTC while gmtime_r has not been seen to count no leap seconds,
// or outside the times broken down here.
[[gnu::noinline]] void utc_time_by_library(time_t t, CalendarTime& c) {
  if (zone_state == ZoneState::unread) {
    read_zone();
    if (utc_plain) {
      calendar_time(t, true, c);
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

// `v` lies in 0 to 99.
void two_digits(char* d, int v) { std::memcpy(d, &TWO_DIGITS[2 * static_cast<size_t>(v)], 2); }

bool in(int v, int lo, int hi) { return static_cast<unsigned int>(v - lo) <= static_cast<unsigned int>(hi - lo); }

}  // namespace

void calendar_reset() {
  zone_state = ZoneState::unread;
  utc_plain = false;
  forget_buckets();
}

void calendar_time(time_t t, bool utc, CalendarTime& c) {
  if (utc) {
    if (!utc_plain || t < FIRST_TIME || t > LAST_TIME) {
      utc_time_by_library(t, c);
      return;
    }
    break_down(t, c);
    c.zone = "UTC";
    c.zone_len = 3;
    return;
  }
  if (t >= FIRST_TIME && t <= LAST_TIME) {
    size_t k = bucket_spans[static_cast<size_t>(t >> BUCKET_SHIFT)];
    if (k != 0) {
      const Span& s = zone.spans[span_from(k - 1, t)];
      if (s.state == SpanState::known) {
        from_span(t, s, c);
        return;
      }
    }
  }
  local_time_first_seen(t, c);
}

int calendar_known_spans() {
  if (zone_state != ZoneState::spans) return 0;
  return static_cast<int>(std::count_if(zone.spans.begin(),
                                        zone.spans.begin() + static_cast<std::ptrdiff_t>(zone.transitions) + 1,
                                        [](const Span& s) { return s.state == SpanState::known; }));
}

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
  std::memcpy(out, WEEKDAY_TEXT[static_cast<size_t>(c.wday)], 4);
  std::memcpy(out + 4, MONTH_TEXT[static_cast<size_t>(c.month)], 4);
  two_digits(out + 8, c.mday);
  if (c.mday < 10) out[8] = ' ';
  out[10] = ' ';
  two_digits(out + 11, c.hour);
  out[13] = ':';
  two_digits(out + 14, c.minute);
  out[16] = ':';
  two_digits(out + 17, c.second);
  out[19] = ' ';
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
