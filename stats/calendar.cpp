/*
 * Converts calendar dates to day numbers and back, and dates the points of a series on top of that
 * pair. CalendarMonthsPerStep decides whether a series moves by whole months or by hours;
 * PointDate follows that decision, and DateOfStep delegates to PointDate, so the two agree on each
 * date. The remaining functions validate dates, read the local clock and render dates as text.
 * DayNumber and DaysInMonth do not check their input, so callers must pass a month in 1 .. 12.
 */
#include "stats/calendar.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/errors.h"
#include "text/number_format.h"

namespace tamboril {

namespace {

// Days from 0000-03-01 of the civil calendar to 1899-12-30.
constexpr int64_t kEpochShift = 693899;

// Rounds toward minus infinity where C++ division rounds toward zero: FloorDiv(-1, 12) is -1, not
// 0. Remainders taken from it stay non-negative for a positive divisor, which dates before the
// epoch rely on.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::string DateText(int32_t year, int32_t month, int32_t day) {
  return FormatInt(year) + "-" + FormatInt(month) + "-" + FormatInt(day);
}

}  // namespace

// `month` indexes the table directly, so it must already be in 1 .. 12.
int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

bool IsValidDate(int32_t year, int32_t month, int32_t day) {
  // The month test has to come before DaysInMonth, which would otherwise read outside its table.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return day <= DaysInMonth(year, month);
}

// Counting years from March, so that the leap day ends the year: 400-year
// eras of 146097 days, then years of 365 days plus the leap rules.
int64_t DayNumber(int32_t year, int32_t month, int32_t day) {
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;                                  // 0 .. 399
  const int64_t mp = (month + 9) % 12;                                // March = 0
  // (153 * mp + 2) / 5 is the number of days before month mp of a year starting in March: 0, 31,
  // 61 for March, April, May.
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;                   // 0 .. 365
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          // 0 .. 146096
  // For 1900-03-01, era is 4, yoe 300 and doe 109572, so the result is 584388 + 109572 - 693899 =
  // 61.
  return era * 146097 + doe - kEpochShift;
}

void DateOfDay(int64_t dayNumber, int32_t& year, int32_t& month, int32_t& day) {
  const int64_t z = dayNumber + kEpochShift;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;                                        // 0 .. 146096
  // The three corrections take out the leap days before dividing by 365. On the era's last day,
  // 146096, they give 145999 / 365 = 399; without the final term it would be 146000 / 365 = 400, a
  // year too many.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 .. 399
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0 .. 365
  // Inverts the month formula of DayNumber: doy 365 gives mp 11, and the next line gives day 365 -
  // 337 + 1 = 29, the leap day.
  const int64_t mp = (5 * doy + 2) / 153;                                      // 0 .. 11
  day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int32_t>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int64_t EncodeDate(int32_t year, int32_t month, int32_t day) {
  if (!IsValidDate(year, month, day)) throw EConvertError("Fecha inv\xE1lida: " + DateText(year, month, day));
  return DayNumber(year, month, day);
}

int32_t MonthOfDateTime(double days) {
  // The negated comparison also rejects NaN, and the bound keeps the cast to int64_t in range. The
  // literal is split because "a" is a hex digit and would be read as part of the \xED escape.
  if (!(std::fabs(days) < 1e12)) throw EConvertError("Fecha inv\xE1lida: " + FormatGeneral(days) + " d\xED" "as");
  // Half a millisecond up, so that a time a rounding error short of
  // midnight falls on the day it names.
  const int64_t d = static_cast<int64_t>(std::floor(days + 0.5 / 86400000.0));
  int32_t y, m, dd;
  DateOfDay(d, y, m, dd);
  return m;
}

bool IsCalendarMonthly(int32_t pointsPerCycle, double hoursBetweenSamples) {
  return CalendarMonthsPerStep(pointsPerCycle, hoursBetweenSamples) == 1;
}

// The hour ranges are the shortest and longest month (28 to 31 days), quarter (90 to 92 days) and
// year (365 or 366 days), so an average step such as 730 hours with 12 points still counts as
// monthly.
int32_t CalendarMonthsPerStep(int32_t pointsPerCycle, double h) {
  if (pointsPerCycle == 12 && h >= 672 && h <= 744) return 1;
  if (pointsPerCycle == 4 && h >= 2160 && h <= 2208) return 3;
  if (pointsPerCycle == 1 && h >= 8760 && h <= 8784) return 12;
  return 0;
}

namespace {

// `months` whole months after `start`, keeping the time of day and the day
// of the month (the month's last day when it is shorter, or always when
// `monthEnd`).
TFechaSerie AddMonths(const TFechaSerie& start, int64_t months, bool monthEnd) {
  TFechaSerie r = start;
  // Months are counted from zero on one axis, so year changes need no special case, even
  // backwards: January 2024 minus 1 gives 24287, which splits into 2023 and month 12.
  const int64_t m0 = static_cast<int64_t>(start[0]) * 12 + (start[1] - 1) + months;
  r[0] = static_cast<int32_t>(FloorDiv(m0, 12));
  r[1] = static_cast<int32_t>(m0 - FloorDiv(m0, 12) * 12 + 1);
  const int32_t last = DaysInMonth(r[0], r[1]);
  // 31 January plus one month becomes 28 or 29 February; with `monthEnd`, 30 April plus one month
  // becomes 31 May.
  if (monthEnd || r[2] > last) r[2] = last;
  return r;
}

// `hours` after `start`, rounded to the second.
TFechaSerie AddHours(const TFechaSerie& start, double hours) {
  TFechaSerie r = start;
  const double startSec = static_cast<double>(DayNumber(start[0], start[1], start[2])) * 86400.0 +
                          start[3] * 3600.0 + start[4] * 60.0 + start[5];
  const double t = startSec + hours * 3600.0;
  // The total is rounded before it is split, so a carry reaches every field: 23:59:59.6 becomes
  // 00:00:00 of the next day, never a second of 60.
  const int64_t secs = static_cast<int64_t>(std::floor(t + 0.5));
  const int64_t days = FloorDiv(secs, 86400);
  const int64_t rem = secs - days * 86400;
  DateOfDay(days, r[0], r[1], r[2]);
  r[3] = static_cast<int32_t>(rem / 3600);
  r[4] = static_cast<int32_t>(rem % 3600 / 60);
  r[5] = static_cast<int32_t>(rem % 60);
  return r;
}

}  // namespace

TFechaSerie PointDate(const TFechaSerie& start, int32_t pointsPerCycle, double hoursBetweenSamples, int64_t k) {
  const int32_t months = CalendarMonthsPerStep(pointsPerCycle, hoursBetweenSamples);
  if (months > 0) {
    // The month range is tested first to protect the table lookup in DaysInMonth.
    const bool monthEnd = start[1] >= 1 && start[1] <= 12 && start[2] == DaysInMonth(start[0], start[1]);
    // Each point is offset from `start`, not from the previous point, so a day shortened by
    // February comes back: 30 January, 28 February, 30 March.
    return AddMonths(start, (k - 1) * months, monthEnd);
  }
  return AddHours(start, static_cast<double>(k - 1) * hoursBetweenSamples);
}

TFechaSerie DateOfStep(const TFechaSerie& start, int32_t pointsPerCycle, double hoursBetweenSamples,
                       int64_t steps) {
  return PointDate(start, pointsPerCycle, hoursBetweenSamples, steps + 1);
}

std::string IsoDate(const TFechaSerie& d, bool withTime) {
  char buf[64];
  if (withTime)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d[0], d[1], d[2], d[3], d[4], d[5]);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d[0], d[1], d[2]);
  return buf;
}

double DateTimeOfStep(const TFechaSerie& start, int32_t pointsPerCycle, double hoursBetweenSamples,
                      int64_t steps) {
  const double t0 = static_cast<double>(DayNumber(start[0], start[1], start[2])) +
                    (start[3] + (start[4] + start[5] / 60.0) / 60.0) / 24.0;
  // Hourly series are computed directly in days, which keeps fractions of a second that DateOfStep
  // would round away. Month-stepped series need the calendar date first, because their months
  // differ in length.
  if (CalendarMonthsPerStep(pointsPerCycle, hoursBetweenSamples) == 0)
    return t0 + static_cast<double>(steps) * (hoursBetweenSamples / 24.0);
  const TFechaSerie d = DateOfStep(start, pointsPerCycle, hoursBetweenSamples, steps);
  return static_cast<double>(DayNumber(d[0], d[1], d[2])) + (d[3] + (d[4] + d[5] / 60.0) / 60.0) / 24.0;
}

TFechaHora Now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's own struct, so threads do not share a result buffer. Its years
  // count from 1900 and its months from 0, hence the adjustments below.
  localtime_r(&now, &tm);
  TFechaHora t;
  t.Year = tm.tm_year + 1900;
  t.Month = tm.tm_mon + 1;
  t.Day = tm.tm_mday;
  t.Hour = tm.tm_hour;
  t.Minute = tm.tm_min;
  t.Second = tm.tm_sec;
  return t;
}

// Works on runs of the same character: the run's length picks the width, and the whole run is
// consumed at once. Letters are case-sensitive, M being the month and m the minute, while H and h
// both give the 24-hour value.
std::string FormatDateTime(const std::string& format, const TFechaHora& t) {
  std::string out;
  const size_t n = format.size();
  for (size_t i = 0; i < n;) {
    const char c = format[i];
    size_t run = 1;
    while (i + run < n && format[i + run] == c) ++run;
    // Pads with zeros up to `width` but never cuts: 5 with width 2 gives "05", 12 with width 1
    // stays "12".
    auto put = [&](int64_t value, int width) {
      std::string digits = FormatInt(value);
      for (size_t k = digits.size(); k < static_cast<size_t>(width); ++k) out += '0';
      out += digits;
    };
    switch (c) {
      case 'y':
        // Any run shorter than four gives the two-digit year, so 2005 under "yy" is "05".
        if (run >= 4) {
          put(t.Year, 4);
        } else {
          put(t.Year % 100, 2);
        }
        break;
      case 'M': put(t.Month, run >= 2 ? 2 : 1); break;
      case 'd': put(t.Day, run >= 2 ? 2 : 1); break;
      case 'H':
      case 'h': put(t.Hour, run >= 2 ? 2 : 1); break;
      case 'm': put(t.Minute, run >= 2 ? 2 : 1); break;
      case 's': put(t.Second, run >= 2 ? 2 : 1); break;
      case '/':
        for (size_t k = 0; k < run; ++k) out += FormatSettings().DateSeparator;
        break;
      default: out.append(run, c); break;
    }
    i += run;
  }
  return out;
}

}  // namespace tamboril
