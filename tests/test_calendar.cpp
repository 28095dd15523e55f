// The calendar module against the C library: the text of every time, broken
// down in a span between two transitions of the zone or by the library, is
// the one that localtime_r (gmtime_r for -u), tzname and snprintf give, on a
// few million times in five zones: random ones, the seconds around every
// transition from 1970 to 2106, and the ends of the 31-, 32- and 33-bit
// ranges of creation and expiration times.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "calendar.h"
#include "harness.h"
#include "run.h"

namespace {

constexpr std::array<const char*, 7> WEEKDAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The text as the time lines were made before the calendar module.
std::string library_text(time_t t, bool utc) {
  struct tm tm {};
  if (utc)
    gmtime_r(&t, &tm);
  else
    localtime_r(&t, &tm);
  const char* zone = utc ? "UTC" : tzname[tm.tm_isdst > 0 ? 1 : 0];
  std::array<char, 256> text{};
  int n = std::snprintf(text.data(), text.size(), "%.3s %.3s%3d %.2d:%.2d:%.2d %s %d\n",
                        WEEKDAYS[static_cast<size_t>(tm.tm_wday) % 7], MONTHS[static_cast<size_t>(tm.tm_mon) % 12],
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, zone, tm.tm_year + 1900);
  return {text.data(), static_cast<size_t>(n)};
}

// The calendar is the run's: a fresh run has a calendar that reads the zone
// (after tzset) at its first time.
std::unique_ptr<Run> calendar_run;
void fresh_calendar() { calendar_run = std::make_unique<Run>(stdin, stdout, stderr); }

// The text as the module writes it: from calendar_time's fields, and also
// straight from the time (calendar_text) where the time's span is known,
// which must then be the same; `direct` counts those.
std::string module_text(time_t t, bool utc, size_t& direct) {
  if (!calendar_run) fresh_calendar();
  CalendarTime c{};
  calendar_time(*calendar_run, t, utc, c);
  std::array<char, 64> text{};
  std::string fields(text.data(), time_text(c, text.data(), text.size()));
  constexpr size_t KEPT_TEXT_ROOM = 48;  // as much as the listing gives it
  std::array<char, 64> straight{};
  size_t n = calendar_text(*calendar_run, t, utc, straight.data(), KEPT_TEXT_ROOM);
  if (n == 0) return fields;
  ++direct;
  std::string from_time(straight.data(), n);
  return from_time == fields ? fields : "straight from the time: " + from_time;
}

// What localtime_r says of one second, but for the fields.
struct ZoneAt {
  long offset;
  bool isdst;
  std::string name;
  bool operator==(const ZoneAt&) const = default;
};

ZoneAt zone_at(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return {tm.tm_gmtoff, tm.tm_isdst > 0, tzname[tm.tm_isdst > 0 ? 1 : 0]};
}

// The seconds from `from` to `to` at which localtime_r's offset, flag or
// name changes, found with localtime_r alone (not from the zone file): a step
// of six hours, then halving. No zone here changes twice within six hours.
std::vector<time_t> library_transitions(time_t from, time_t to) {
  constexpr time_t STEP = 6 * 3600;
  std::vector<time_t> found;
  ZoneAt before = zone_at(from);
  for (time_t t = from; t < to; t += STEP) {
    time_t next = t + STEP;
    ZoneAt after = zone_at(next);
    if (after == before) continue;
    time_t lo = t;  // zone_at(lo) == before, zone_at(hi) != before
    time_t hi = next;
    while (hi - lo > 1) {
      time_t mid = lo + (hi - lo) / 2;
      (zone_at(mid) == before ? lo : hi) = mid;
    }
    found.push_back(hi);
    before = after;
  }
  return found;
}

constexpr time_t T31 = (time_t{1} << 31) - 1;
constexpr time_t T32 = (time_t{1} << 32) - 1;
constexpr time_t T33 = (time_t{1} << 33) - 2;  // the latest expiration

// The times compared in every zone, in this order: the ends of the ranges,
// the seconds around each transition, then random ones.
std::vector<time_t> times_to_compare(const std::vector<time_t>& transitions) {
  std::vector<time_t> times = {0, 1, T31 - 1, T31, T31 + 1, T32 - 1, T32, T32 + 1, T33 - 1, T33};
  for (time_t at : transitions) {
    for (time_t d = -120; d <= 120; ++d) times.push_back(at + d);
    for (time_t d = -7200; d <= 7200; d += 61) times.push_back(at + d);
    for (time_t d : {1799, 1800, 1801, 3599, 3600, 3601, 86399, 86400, 86401}) {
      times.push_back(at - d);
      times.push_back(at + d);
    }
  }
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<time_t> any(0, T33);       // creations and expirations
  std::uniform_int_distribution<time_t> signed32(0, T31);  // where most keyrings' times lie
  for (int i = 0; i < 250000; ++i) {
    times.push_back(any(random));
    times.push_back(signed32(random));
  }
  return times;
}

struct Comparison {
  size_t compared = 0;
  size_t direct = 0;  // of them, written straight from the time too
  size_t differ = 0;
  std::string first_difference;
};

void compare(const std::vector<time_t>& times, bool utc, Comparison& r) {
  for (time_t t : times) {
    if (t < 0) continue;
    std::string want = library_text(t, utc);
    std::string got = module_text(t, utc, r.direct);
    ++r.compared;
    if (got != want && r.differ++ == 0)
      r.first_difference = "at " + std::to_string(t) + (utc ? " in UTC" : "") + ":\n  " + got + "instead of\n  " + want;
  }
}

struct ZoneCase {
  const char* tz;
  // Spans that the run breaks down itself at the least (0: the library
  // converts every time), with the zone files of Debian's tzdata, whose
  // transitions are written out up to 2037.
  int spans;
};

// The five zones: UTC, daylight saving time of an hour in the north and in
// the south, of half an hour (Lord Howe Island) and none since 1945 with a
// half-hour offset (India); then a zone file with leap seconds and a zone
// that is a TZ string alone, which the library converts.
const ZoneCase ZONES[] = {
    {"UTC", 1},          {"America/New_York", 100},     {"Europe/Berlin", 100},        {"Australia/Lord_Howe", 100},
    {"Asia/Kolkata", 1}, {"right/America/New_York", 0}, {"EST5EDT,M3.2.0,M11.1.0", 0},
};

void PrintTo(const ZoneCase& z, std::ostream* os) { *os << z.tz; }

class AgainstTheLibrary : public testing::TestWithParam<ZoneCase> {};

TEST_P(AgainstTheLibrary, EveryText) {
  const ZoneCase& z = GetParam();
  bool is_file = z.spans > 0 || std::string(z.tz).starts_with("right/");
  if (is_file && !std::filesystem::exists(std::string("/usr/share/zoneinfo/") + z.tz))
    GTEST_SKIP() << "no zone file for " << z.tz;
  ZoneGuard zone(z.tz);
  tzset();
  fresh_calendar();
  std::vector<time_t> times = times_to_compare(library_transitions(0, T32 + 1));
  Comparison local;
  compare(times, false, local);
  EXPECT_EQ(local.differ, 0u) << local.first_difference;
  if (z.spans == 0) {
    EXPECT_EQ(calendar_known_spans(*calendar_run), 0);
    EXPECT_EQ(local.direct, 0u);
  } else {
    EXPECT_GE(calendar_known_spans(*calendar_run), z.spans);
    // Most times lie in a span of the zone file, learnt at its first time.
    EXPECT_GT(local.direct, local.compared / 2);
  }

  // gmtime_r counts the leap seconds of the zone file too.
  times.resize(std::min(times.size(), size_t{200000}));
  Comparison utc;
  compare(times, true, utc);
  EXPECT_EQ(utc.differ, 0u) << utc.first_difference;
  EXPECT_GT(local.compared + utc.compared, size_t{500000});
}

INSTANTIATE_TEST_SUITE_P(Zones, AgainstTheLibrary, testing::ValuesIn(ZONES),
                         [](const testing::TestParamInfo<ZoneCase>& info) { return case_name(info.param.tz); });

// Every day that the module breaks down itself, from 1970 to 2514, each at
// another second of the day.
TEST(CalendarDays, EveryDayAgainstGmtime) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/UTC")) GTEST_SKIP() << "no zone database";
  ZoneGuard zone("UTC");
  tzset();
  fresh_calendar();
  constexpr time_t DAYS = (time_t{1} << 34) / 86400;
  std::vector<time_t> times;
  for (time_t day = 0; day < DAYS; ++day) times.push_back(day * 86400 + day * 7919 % 86400);
  Comparison r;
  compare(times, true, r);
  EXPECT_EQ(r.differ, 0u) << r.first_difference;
  EXPECT_EQ(r.compared, static_cast<size_t>(DAYS));
}

// ---- through the listing ----

// A literal data packet whose file time is `t`, and its listing.
std::string literal_packet(uint32_t t) {
  std::string p = hex("cb 06  62 00");
  for (int shift = 24; shift >= 0; shift -= 8) p += static_cast<char>(t >> shift & 0xFF);
  return p;
}

std::string literal_listing(const std::string& time_text) {
  return "New: Literal Data Packet(tag 11)(6 bytes)\n"
         "\tFormat - binary\n"
         "\tFilename - \n"
         "\tFile modified time - " +
         time_text + "\tLiteral - ...\n";
}

// Times from 1970 to 2106 across the seasons, in one run.
const std::vector<uint32_t> SEASONS = {0, 15638400, 1000000000, 1015000000, 1700000000, 2147483647, 4294967295};

// A run listing a literal packet for each of the SEASONS under the zone that
// TZ names, against the texts of localtime_r.
void expect_seasons_listed() {
  tzset();
  std::string input;
  std::string want;
  for (uint32_t t : SEASONS) {
    input += literal_packet(t);
    want += literal_listing(library_text(t, false));
  }
  EXPECT_EQ(run({}, input), (Result{want, "", 0})) << std::getenv("TZ");
}

TEST(CalendarInListings, ZoneFilesChangeBetweenRuns) {
  for (const char* tz : {"America/New_York", "Europe/Berlin", "Australia/Lord_Howe", "Asia/Kolkata", "UTC"}) {
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + tz)) GTEST_SKIP() << "no zone database";
    ZoneGuard zone(tz);
    expect_seasons_listed();
  }
}

// JSON's RFC 3339 text of a time, as gmtime_r gives it (which counts the
// leap seconds of a zone file that has them).
std::string library_rfc3339(time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  std::array<char, 64> text{};
  int n = std::snprintf(text.data(), text.size(), "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return {text.data(), static_cast<size_t>(n)};
}

// The values of every `"time":"..."` of a JSON listing.
std::vector<std::string> json_times(const std::string& listing) {
  std::vector<std::string> times;
  const std::string member = "\"time\":\"";
  for (size_t at = listing.find(member); at != std::string::npos; at = listing.find(member, at)) {
    at += member.size();
    size_t end = listing.find('"', at);
    times.push_back(listing.substr(at, end - at));
  }
  return times;
}

// The calendar keeps a time's texts the second time it comes, in a slot
// chosen by its value: times that come once, twice and three times, and
// times 256 seconds apart that take each other's slot, in one run, give the
// library's texts in the listing, under -u and in JSON, in a zone with
// daylight saving time and in one with leap seconds.
TEST(CalendarInListings, KeptTextsAsTheLibraryGivesThem) {
  const std::vector<uint32_t> times = {1000000000, 1000000000, 1000000000, 1000000256, 1000000000, 1000000256,
                                       1000000512, 0,          0,          256,        1700000000, 1000000000};
  std::string input;
  for (uint32_t t : times) input += literal_packet(t);
  for (const char* tz : {"America/New_York", "right/UTC"}) {
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + tz)) GTEST_SKIP() << "no zone database";
    ZoneGuard zone(tz);
    tzset();
    for (bool utc : {false, true}) {
      std::string want;
      for (uint32_t t : times) want += literal_listing(library_text(t, utc));
      EXPECT_EQ(run(utc ? std::vector<std::string>{"-u"} : std::vector<std::string>{}, input), (Result{want, "", 0}))
          << tz << (utc ? " -u" : "");
    }
    std::vector<std::string> want;
    for (uint32_t t : times) want.push_back(library_rfc3339(t));
    EXPECT_EQ(json_times(run({"--json"}, input).out), want) << tz;
  }
}

// A zone name that does not fit the time texts kept: the line is written in
// pieces, the same.
TEST(CalendarInListings, LongZoneName) {
  std::string name(60, 'Z');
  ZoneGuard zone((name + "-3").c_str());
  expect_seasons_listed();
  EXPECT_NE(library_text(1000000000, false).find(name + " 2001\n"), std::string::npos);
}

// The zone file is the one that glibc reads for TZ: with a leading colon,
// for TZ="" (UTC, the file Universal), by its path, in TZDIR; and none when
// TZDIR holds no such file (glibc then reads TZ as a TZ string).
TEST(CalendarZoneFile, FoundAsTheLibraryFindsIt) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York")) GTEST_SKIP() << "no zone database";
  struct {
    const char* tz;
    const char* tzdir;  // nullptr: TZDIR unset
    bool spans;
  } cases[] = {
      {":America/New_York", nullptr, true},
      {"", nullptr, true},
      {"/usr/share/zoneinfo/Europe/Berlin", nullptr, true},
      {"New_York", "/usr/share/zoneinfo/America", true},
      {"America/New_York", "/nonexistent", false},
  };
  std::vector<time_t> times;
  for (time_t t = 0; t < T33; t += 7777777) times.push_back(t);
  for (const auto& c : cases) {
    ZoneGuard zone(c.tz);
    if (c.tzdir != nullptr) setenv("TZDIR", c.tzdir, 1);
    tzset();
    fresh_calendar();
    Comparison r;
    compare(times, false, r);
    EXPECT_EQ(r.differ, 0u) << c.tz << ": " << r.first_difference;
    EXPECT_EQ(calendar_known_spans(*calendar_run) > 0, c.spans) << c.tz;
    unsetenv("TZDIR");
  }
}

// ---- the text ----

struct TextCase {
  CalendarTime c;
  const char* text;  // nullptr: not written
};

const TextCase TEXT_CASES[] = {
    {{1970, 0, 1, 0, 0, 0, 4, "UTC", 3}, "Thu Jan  1 00:00:00 UTC 1970\n"},
    {{2242, 2, 16, 12, 56, 30, 3, "EDT", 3}, "Wed Mar 16 12:56:30 EDT 2242\n"},
    {{1969, 11, 31, 19, 0, 0, 3, "EST", 3}, "Wed Dec 31 19:00:00 EST 1969\n"},
    {{2016, 11, 31, 23, 59, 60, 6, "UTC", 3}, "Sat Dec 31 23:59:60 UTC 2016\n"},  // a leap second
    {{2038, 0, 19, 14, 44, 7, 2, "+1030", 5}, "Tue Jan 19 14:44:07 +1030 2038\n"},
    {{999, 0, 9, 1, 2, 3, 1, "LMT", 3}, "Mon Jan  9 01:02:03 LMT 999\n"},
    {{12345, 0, 9, 1, 2, 3, 1, "LMT", 3}, "Mon Jan  9 01:02:03 LMT 12345\n"},
    {{2000, 0, 1, 0, 0, 0, 6, "", 0}, "Sat Jan  1 00:00:00  2000\n"},
    // Fields that the format would write wider or with a sign.
    {{2000, 0, 100, 0, 0, 0, 6, "UTC", 3}, nullptr},
    {{2000, 0, 0, 0, 0, 0, 6, "UTC", 3}, nullptr},
    {{2000, 0, 1, 100, 0, 0, 6, "UTC", 3}, nullptr},
    {{2000, 0, 1, 0, -1, 0, 6, "UTC", 3}, nullptr},
    {{-1, 0, 1, 0, 0, 0, 6, "UTC", 3}, nullptr},
};

TEST(TimeText, AsTheFormatWritesIt) {
  for (const TextCase& tc : TEXT_CASES) {
    std::array<char, 64> out{};
    size_t n = time_text(tc.c, out.data(), out.size());
    EXPECT_EQ(std::string(out.data(), n), tc.text ? tc.text : "") << (tc.text ? tc.text : "(none)");
  }
}

TEST(TimeText, NotWrittenWhenItDoesNotFit) {
  CalendarTime c{1970, 0, 1, 0, 0, 0, 4, "UTC", 3};
  std::array<char, 64> out{};
  EXPECT_EQ(time_text(c, out.data(), 29), 29u);
  EXPECT_EQ(time_text(c, out.data(), 28), 0u);
}

}  // namespace
