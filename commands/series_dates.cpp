/*
 * Turns a point's index into a date and formats dates as text or day numbers. PointDate first asks
 * CalendarMonthsPerStep whether the file steps by months; if so it does month arithmetic,
 * otherwise it counts seconds. Both paths work from the start date, so errors don't build up from
 * point to point.
 */
#include "commands/series_dates.h"

#include <cmath>
#include <cstdio>

#include "model/series_file.h"
#include "stats/calendar.h"

namespace tamboril {

int32_t CalendarMonthsPerStep(int32_t pointsPerCycle, double h) {
  // The bounds are 28 and 31 days in hours; quarters span 90 to 92 days, years 365 to 366.
  if (pointsPerCycle == 12 && h >= 672 && h <= 744) return 1;
  if (pointsPerCycle == 4 && h >= 2160 && h <= 2208) return 3;
  if (pointsPerCycle == 1 && h >= 8760 && h <= 8784) return 12;
  return 0;
}

int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

TDate6 PointDate(const TDate6& start, double hours, int32_t pointsPerCycle, int64_t k) {
  const int32_t months = CalendarMonthsPerStep(pointsPerCycle, hours);
  TDate6 d = start;
  if (months > 0) {
    const int64_t m0 = static_cast<int64_t>(start[0]) * 12 + (start[1] - 1) + (k - 1) * months;
    // Floors the quotient, since C++ division truncates toward zero: m0 = -1 gives year -1, month
    // 12.
    const int64_t y = m0 >= 0 ? m0 / 12 : (m0 - 11) / 12;
    d[0] = static_cast<int32_t>(y);
    d[1] = static_cast<int32_t>(m0 - y * 12 + 1);
    // The month is range-checked first because DaysInMonth indexes its table unchecked. From 31
    // January 2000, k = 2 gives 29 February and k = 3 gives 31 March.
    const bool monthEnd = start[1] >= 1 && start[1] <= 12 && start[2] == DaysInMonth(start[0], start[1]);
    const int32_t last = DaysInMonth(d[0], d[1]);
    d[2] = monthEnd || start[2] > last ? last : start[2];
    return d;
  }
  const double startSec = static_cast<double>(DayNumber(start[0], start[1], start[2])) * 86400.0 +
                          start[3] * 3600.0 + start[4] * 60.0 + start[5];
  // Adding 0.5 before the floor rounds to the nearest second, also for negative totals.
  const int64_t secs = static_cast<int64_t>(std::floor(startSec + static_cast<double>(k - 1) * hours * 3600.0 + 0.5));
  int64_t days = secs / 86400;
  int64_t rem = secs % 86400;
  // Before day 0 the remainder is negative: -1 second becomes 23:59:59 of day -1.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  DateOfDay(days, d[0], d[1], d[2]);
  d[3] = static_cast<int32_t>(rem / 3600);
  d[4] = static_cast<int32_t>(rem % 3600 / 60);
  d[5] = static_cast<int32_t>(rem % 60);
  return d;
}

TDate6 PointDate(const TSeriesDeDatos& s, int64_t k) {
  return PointDate(s.StartDate, s.HoursBetweenSamples, s.PointsPerCycle, k);
}

std::string IsoDate(const TDate6& d, bool withTime) {
  char buf[64];
  if (withTime)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d[0], d[1], d[2], d[3], d[4], d[5]);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d[0], d[1], d[2]);
  return buf;
}

double DateAsDays(const TDate6& d) {
  // Noon adds 43200 / 86400 = 0.5.
  return static_cast<double>(DayNumber(d[0], d[1], d[2])) + (d[3] * 3600.0 + d[4] * 60.0 + d[5]) / 86400.0;
}

}  // namespace tamboril
