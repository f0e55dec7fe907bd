#include "config/day_count.h"

#include <locale.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>

namespace vexa {
namespace {

namespace chr = std::chrono;

constexpr double kSecondsPerDay = 86400.0;
// 1899-12-30 as days since 1970-01-01.
constexpr long long kEpochOffset =
    chr::sys_days{chr::year{1899} / chr::December / 30}.time_since_epoch().count();

// Local calendar fields of a day count, rounded to the nearest second.
std::tm FieldsOf(double days) {
  long long whole = static_cast<long long>(std::floor(days));
  long long seconds = std::llround((days - static_cast<double>(whole)) * kSecondsPerDay);
  if (seconds >= 86400) {
    ++whole;
    seconds -= 86400;
  }
  const chr::sys_days date{chr::days{whole + kEpochOffset}};
  const chr::year_month_day ymd{date};
  const chr::year_month_day jan1{ymd.year() / chr::January / 1};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = static_cast<int>(seconds / 3600);
  tm.tm_min = static_cast<int>(seconds / 60 % 60);
  tm.tm_sec = static_cast<int>(seconds % 60);
  tm.tm_wday = static_cast<int>(chr::weekday{date}.c_encoding());
  tm.tm_yday = static_cast<int>((date - chr::sys_days{jan1}).count());
  tm.tm_isdst = -1;
  return tm;
}

double DayCountOf(const std::tm& tm, double extra_seconds = 0) {
  return DayCount(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec + extra_seconds);
}

}  // namespace

double DayCount(int year, int month, int day, int hour, int minute, double second) {
  const chr::sys_days date{chr::year{year} / chr::month{static_cast<unsigned>(month)} /
                           chr::day{static_cast<unsigned>(day)}};
  const double days = static_cast<double>(date.time_since_epoch().count() - kEpochOffset);
  return days + (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
}

double DayCountFromTime(std::time_t time) { return DayCountFromTimespec({time, 0}); }

double DayCountFromTimespec(const std::timespec& time) {
  std::tm tm{};
  localtime_r(&time.tv_sec, &tm);
  return DayCountOf(tm, static_cast<double>(time.tv_nsec) / 1e9);
}

double Now() {
  std::timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return DayCountFromTimespec(now);
}

std::time_t TimeFromDayCount(double days) {
  std::tm tm = FieldsOf(days);
  return std::mktime(&tm);
}

std::string DateTimeText(double days) {
  if (!IsKnownDayCount(days)) return {};
  const std::tm tm = FieldsOf(days);
  char buffer[128];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%x %X", &tm);
  return std::string(buffer, n);
}

std::string StoredDateTimeText(double days) {
  if (!IsKnownDayCount(days)) return {};
  const std::tm tm = FieldsOf(days);
  char buffer[64];
  const int n =
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return std::string(buffer, static_cast<std::size_t>(n));
}

namespace {

// "YYYY-MM-DD hh:mm:ss" with every field in range.
bool ParseStoredForm(std::string_view text, std::tm& tm) {
  constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  tm.tm_year = number(0, 4) - 1900;
  tm.tm_mon = number(5, 2) - 1;
  tm.tm_mday = number(8, 2);
  tm.tm_hour = number(11, 2);
  tm.tm_min = number(14, 2);
  tm.tm_sec = number(17, 2);
  return tm.tm_mon >= 0 && tm.tm_mon < 12 && tm.tm_mday >= 1 && tm.tm_mday <= 31 &&
         tm.tm_hour < 24 && tm.tm_min < 60 && tm.tm_sec < 61;
}

// The whole text in `format` under the calling thread's locale.
bool ParseInThreadLocale(const std::string& text, const char* format, std::tm& tm) {
  tm = std::tm{};
  const char* end = strptime(text.c_str(), format, &tm);
  return end != nullptr && *end == '\0';
}

// The whole text in one of `formats` under the LC_TIME of `name` ("" for the
// environment's), for this thread only.
bool ParseInNamedLocale(const char* name, std::initializer_list<const char*> formats,
                        const std::string& text, std::tm& tm) {
  const locale_t named = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
  if (!named) return false;
  const locale_t previous = uselocale(named);
  bool read = false;
  for (const char* format : formats)
    if ((read = ParseInThreadLocale(text, format, tm))) break;
  uselocale(previous);
  freelocale(named);
  return read;
}

}  // namespace

double DayCountOfText(std::string_view text) {
  std::tm tm{};
  if (ParseStoredForm(text, tm)) return DayCountOf(tm);
  // Earlier versions wrote "%x %X" in the writer's locale. The reader may be in another
  // one: a cron job, "env -i" or a host of the automation library keeps "C" while the
  // indexer ran in the user's, and the other way round. So the reader's locale, the
  // environment's, then the forms of "C" and of the common locales (2-digit years first,
  // so that "C"'s texts do not read as the year 24).
  const std::string copy(text);
  if (ParseInThreadLocale(copy, "%x %X", tm) || ParseInNamedLocale("", {"%x %X"}, copy, tm) ||
      ParseInNamedLocale("C",
                         {"%m/%d/%y %H:%M:%S",     // C
                          "%m/%d/%Y %I:%M:%S %p",  // en_US
                          "%d.%m.%Y %H:%M:%S",     // de_DE, ru_RU, pl_PL and kin
                          "%d/%m/%Y %H:%M:%S",     // fr_FR, es_ES, it_IT and kin
                          "%d/%m/%y %H:%M:%S"},    // en_GB
                         copy, tm))
    return DayCountOf(tm);
  return kUnknownDayCount;
}

double ParseDateTimeText(std::string_view text) {
  const double days = DayCountOfText(text);
  if (!IsKnownDayCount(days))
    throw std::runtime_error("\"" + std::string(text) + "\" is not a valid date and time");
  return days;
}

}  // namespace vexa
