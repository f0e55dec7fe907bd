/*
 * Tests the day count used for dates, a double whose whole part counts days from 1899-12-30 and
 * whose fraction is the time of day. It covers conversion from and to local time_t and timespec
 * values, the locale-dependent text of DateTimeText and its readers, and the stored text form.
 * ScopedTimeZone and ScopedLocale change process-wide state, and they restore it when the test
 * ends.
 */
#include "config/day_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "scoped_locale.h"

namespace vexa {
namespace {

// Sets the process time zone (a POSIX TZ rule, so no tz database is needed).
class ScopedTimeZone {
 public:
  // Saves any previous TZ before overwriting it; tzset makes the C library reread the variable, so
  // the conversions use the new zone.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Restores the saved TZ, or removes it when there was none, and calls tzset again so later tests
  // see the process's own zone.
  ~ScopedTimeZone() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// One hour east of UTC in winter and two in summer, as the checks below rely on: epoch zero reads
// as 01:00 local time.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Day 0 is 1899-12-30, so 1900-01-01 is day 2; the hour argument becomes the fraction, 12 hours
// giving .5.
TEST(DayCount, CalendarFields) {
  EXPECT_EQ(DayCount(1899, 12, 30), 0.0);
  EXPECT_EQ(DayCount(1900, 1, 1), 2.0);
  EXPECT_EQ(DayCount(1970, 1, 1), 25569.0);
  EXPECT_EQ(DayCount(2000, 1, 1, 12), 36526.5);
}

TEST(DayCount, TimeRoundTripKeepsLocalTime) {
  ScopedTimeZone tz(kCentralEurope);
  EXPECT_DOUBLE_EQ(DayCountFromTime(0), 25569.0 + 1.0 / 24);
  // 2024-07-01 10:00:00 UTC is 12:00 summer time.
  EXPECT_DOUBLE_EQ(DayCountFromTime(1719828000), DayCount(2024, 7, 1, 12));
  // 1711846799 is the last second before the spring change and 1700000000 is a winter instant;
  // each must come back as the same time_t.
  for (std::time_t t :
       {std::time_t{0}, std::time_t{1719828000}, std::time_t{1711846799}, std::time_t{1700000000}})
    EXPECT_EQ(TimeFromDayCount(DayCountFromTime(t)), t) << t;
  // The nanoseconds add to the fraction: 500000000 ns is half a second.
  EXPECT_DOUBLE_EQ(DayCountFromTimespec({1719828000, 500000000}), DayCount(2024, 7, 1, 12, 0, 0.5));
}

TEST(DayCount, NowFollowsTheClock) {
  const double before = DayCountFromTime(std::time(nullptr));
  const double now = Now();
  EXPECT_GE(now, before);
  // The two readings must lie within five seconds, written in days as 5/86400.
  EXPECT_LT(now - before, 5.0 / 86400);
}

TEST(DateTimeText, CLocaleRoundTrip) {
  test::ScopedLocale c(LC_TIME, "C");
  const double dt = DayCount(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(DateTimeText(dt), "03/05/24 14:07:09");
  EXPECT_DOUBLE_EQ(ParseDateTimeText("03/05/24 14:07:09"), dt);
  // Rounded to the nearest second, also across midnight.
  EXPECT_EQ(DateTimeText(DayCount(2024, 3, 5, 23, 59, 59.6)), "03/06/24 00:00:00");
}

TEST(DateTimeText, FollowsTheUserLocale) {
  test::ScopedLocale german(LC_TIME, "de_DE.UTF-8");
  if (!german.Active()) GTEST_SKIP() << "no German locale on this machine";
  const double dt = DayCount(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(DateTimeText(dt), "05.03.2024 14:07:09");
  EXPECT_DOUBLE_EQ(ParseDateTimeText(DateTimeText(dt)), dt);
}

// Passes only if ParseDateTimeText also tries the locale named by LC_ALL in the environment, not
// just the process's LC_TIME, which is "C" here.
TEST(DateTimeText, ReadsTheUsersTextInAProcessLeftInTheCLocale) {
  const double dt = DayCount(2024, 3, 5, 14, 7, 9);
  std::string written;
  {
    test::ScopedLocale german(LC_TIME, "de_DE.UTF-8");
    if (!german.Active()) GTEST_SKIP() << "no German locale on this machine";
    written = DateTimeText(dt);
  }
  // The environment names the user's locale; the process itself stays in "C".
  const std::filesystem::path compiled =
      std::filesystem::temp_directory_path() / "vexa-test-locales";
  test::ScopedEnv lc_all("LC_ALL", "de_DE.UTF-8");
  // Points LOCPATH at the locales compiled by ScopedLocale when German was built there; otherwise
  // the empty value removes LOCPATH.
  test::ScopedEnv locpath("LOCPATH", std::filesystem::exists(compiled / "de_DE.UTF-8")
                                         ? compiled.string()
                                         : std::string());
  test::ScopedLocale c(LC_TIME, "C");
  EXPECT_DOUBLE_EQ(ParseDateTimeText(written), dt);
}

// Texts written under one locale (earlier files) and the stored form, read by processes
// in other locales whose environment names no locale (cron, "env -i").
TEST(DayCountOfText, ReadsEveryFormInEveryLocale) {
  const double dt = DayCount(2024, 3, 5, 14, 7, 9);
  // Empty values remove the three variables, so the environment names no locale.
  test::ScopedEnv lc_all("LC_ALL", ""), lc_time("LC_TIME", ""), lang("LANG", "");
  const struct {
    const char* writer;  // the locale DateTimeText ran under, or null for the stored form
    const char* text;
  } forms[] = {
      {nullptr, "2024-03-05 14:07:09"},          {"C", "03/05/24 14:07:09"},
      {"en_US.UTF-8", "03/05/2024 02:07:09 PM"}, {"de_DE.UTF-8", "05.03.2024 14:07:09"},
      {"en_GB.UTF-8", "05/03/24 14:07:09"},
  };
  for (const char* reader : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
    for (const auto& form : forms) {
      if (form.writer) {
        test::ScopedLocale writer(LC_TIME, form.writer);
        if (!writer.Active()) continue;
        ASSERT_EQ(DateTimeText(dt), form.text) << form.writer;
      } else {
        EXPECT_EQ(StoredDateTimeText(dt), form.text);
      }
      test::ScopedLocale in(LC_TIME, reader);
      if (!in.Active()) continue;
      const double read = DayCountOfText(form.text);
      // en_GB's day-first texts look like "C"'s month-first ones: "C" is read.
      if (form.writer && std::string(form.writer) == "en_GB.UTF-8")
        EXPECT_TRUE(IsKnownDayCount(read)) << form.text << " under " << reader;
      else
        EXPECT_DOUBLE_EQ(read, dt) << form.text << " under " << reader;
      // A text without seconds is refused by every reader: DayCountOfText returns an unknown day
      // count instead of throwing.
      EXPECT_FALSE(IsKnownDayCount(DayCountOfText("05.03.2024 14:07"))) << reader;
    }
  }
  // An unknown day count is written as an empty text in both forms.
  EXPECT_EQ(StoredDateTimeText(kUnknownDayCount), "");
  EXPECT_EQ(DateTimeText(kUnknownDayCount), "");
}

TEST(DateTimeText, UnreadableTextThrows) {
  test::ScopedLocale c(LC_TIME, "C");
  // Empty text, a lone word, a date without a time and trailing text all throw runtime_error.
  for (const char* text : {"", "yesterday", "03/05/24", "03/05/24 14:07:09 extra"})
    EXPECT_THROW(ParseDateTimeText(text), std::runtime_error) << text;
}

}  // namespace
}  // namespace vexa
