// calendar: proleptic Gregorian calendar arithmetic on day numbers and the
// formatting of a date and time with the program's date patterns.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tamboril {

/// A calendar date and time of day.
struct TFechaHora {
  int32_t Year = 1, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};

/// True when (year, month, day) is a date of the years 1 .. 9999.
bool IsValidDate(int32_t year, int32_t month, int32_t day);

/// Day number of a proleptic Gregorian date (30 December 1899 is day 0);
/// any year, months 1 .. 12, days 1 .. 31 (not checked).
int64_t DayNumber(int32_t year, int32_t month, int32_t day);

/// The date of a day number (inverse of DayNumber).
void DateOfDay(int64_t dayNumber, int32_t& year, int32_t& month, int32_t& day);

/// Days in the month (1 .. 12) of the year.
int32_t DaysInMonth(int32_t year, int32_t month);

/// DayNumber of a valid date; otherwise EConvertError with the date
/// conversion message "Fecha inválida: y-m-d".
int64_t EncodeDate(int32_t year, int32_t month, int32_t day);

/// The calendar month (1 .. 12) of a date-time in days, decoded to the
/// millisecond; a time beyond +-1e12 days fails as EncodeDate does.
int32_t MonthOfDateTime(double days);

/// A series whose cycle has 12 points and whose step lies between 672 and
/// 744 hours (28 to 31 days) holds calendar months: its point k belongs to
/// the month `start` + (k - 1) months, whatever the step says. Every other
/// series is dated by its step in hours.
bool IsCalendarMonthly(int32_t pointsPerCycle, double hoursBetweenSamples);

/// Months per step of a series file dated by calendar months: 1 for 12
/// points per cycle and 672 to 744 hours, 3 for 4 points and 2160 to 2208
/// hours, 12 for 1 point and 8760 to 8784 hours; 0 for every other file,
/// which steps by its hours.
int32_t CalendarMonthsPerStep(int32_t pointsPerCycle, double hoursBetweenSamples);

/// Year, month, day, hour, minute, second of a series' point, as a series
/// file's start date holds them.
using TFechaSerie = std::array<int32_t, 6>;

/// The date `steps` points after `start` of a series of the given cycle and
/// step: PointDate(start, ..., steps + 1), so that a series continued from
/// another (a synthesis from the end of a history) is dated as the files
/// are imported and exported.
TFechaSerie DateOfStep(const TFechaSerie& start, int32_t pointsPerCycle, double hoursBetweenSamples,
                       int64_t steps);

/// The same instant as a date-time in days (day number plus the fraction
/// of the day).
double DateTimeOfStep(const TFechaSerie& start, int32_t pointsPerCycle, double hoursBetweenSamples,
                      int64_t steps);

/// The date of point k (k = 1 is the start) of a series file, as files are
/// imported and exported: monthly, quarterly and yearly files (see
/// CalendarMonthsPerStep) step by whole months, on the start's day of the
/// month, or on the last day of each month when the start is the last day
/// of its month (or the month is shorter); every other file steps by its
/// hours, to the second.
TFechaSerie PointDate(const TFechaSerie& start, int32_t pointsPerCycle, double hoursBetweenSamples, int64_t k);

/// "YYYY-MM-DD", or "YYYY-MM-DD HH:MM:SS" with the time.
std::string IsoDate(const TFechaSerie& d, bool withTime);

/// The local date and time now.
TFechaHora Now();

/// `format` with yyyy, yy, MM, M, dd, d, HH, H, hh, h, mm, m, ss, s
/// replaced by the parts of `t`, "/" by the current date separator and
/// every other character copied.
std::string FormatDateTime(const std::string& format, const TFechaHora& t);

}  // namespace tamboril
