// series_dates: the date of each point of a series file.
//
// A file holds only its start date and the hours between samples. Monthly,
// quarterly and yearly files step by calendar months (a month is not a
// fixed number of hours): a file with 12 points per cycle and a step of
// 672 to 744 hours is monthly, 4 points and 2160 to 2208 hours quarterly,
// 1 point and 8760 to 8784 hours yearly. Point k then lies k - 1 steps of
// whole months after the start, on the start's day of the month (on the
// last day of each month when the start is the last day of its month).
// Every other file steps by its hours.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tamboril {

class TSeriesDeDatos;

using TDate6 = std::array<int32_t, 6>;  // year, month, day, hour, minute, second

/// Months per step of a calendar-stepped file (1, 3 or 12), 0 otherwise.
int32_t CalendarMonthsPerStep(int32_t pointsPerCycle, double hoursBetweenSamples);

/// Date of point k (k = 1 is the start) of a file with this start and step.
TDate6 PointDate(const TDate6& start, double hoursBetweenSamples, int32_t pointsPerCycle, int64_t k);
TDate6 PointDate(const TSeriesDeDatos& s, int64_t k);

/// Days in the month (proleptic Gregorian).
int32_t DaysInMonth(int32_t year, int32_t month);

/// "YYYY-MM-DD", or "YYYY-MM-DD HH:MM:SS" with the time.
std::string IsoDate(const TDate6& d, bool withTime);

/// Date-time as a day number with the fraction of the day (day 0 is
/// 30 December 1899, as the charts count).
double DateAsDays(const TDate6& d);

}  // namespace tamboril
