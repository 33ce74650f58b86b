// Calendar arithmetic against the standard library's calendar, and the
// date pattern formatter.
#include "stats/calendar.h"

#include <chrono>

#include "testutil.h"
#include "text/number_format.h"

namespace tamboril {
namespace {

TEST(Fechas, DayNumbersAgreeWithTheStandardCalendar) {
  using namespace std::chrono;
  // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2; earlier dates have
  // negative numbers.
  const sys_days epoch = sys_days{year{1899} / December / 30};
  EXPECT_EQ(DayNumber(1899, 12, 30), 0);
  EXPECT_EQ(DayNumber(1900, 1, 1), 2);
  // Every day from year 1 to 9999 and a little beyond on both sides.
  const int64_t first = (sys_days{year{0} / January / 1} - epoch).count();
  // The end is exclusive: the last day tried is 31 December 10000.
  const int64_t last = (sys_days{year{10001} / January / 1} - epoch).count();
  for (int64_t d = first; d < last; ++d) {
    const year_month_day ymd{epoch + days{d}};
    const int32_t y = static_cast<int>(ymd.year()), m = static_cast<unsigned>(ymd.month()),
                  dd = static_cast<unsigned>(ymd.day());
    // A fatal assertion, since one wrong leap year would otherwise report a failure for every
    // later day of some 3.65 million.
    ASSERT_EQ(DayNumber(y, m, dd), d);
    int32_t y2, m2, d2;
    // The way back from the number must give the same date, also for negative numbers.
    DateOfDay(d, y2, m2, d2);
    ASSERT_EQ(y2, y);
    ASSERT_EQ(m2, m);
    ASSERT_EQ(d2, dd);
  }
}

TEST(Fechas, ValidDatesAndMonths) {
  // 2000 is a leap year as a multiple of 400, 1900 is not as a multiple of 100 only. Years 0 and
  // 10000 are invalid here although DayNumber computes them.
  struct Case {
    int y, m, d;
    bool valid;
  } cases[] = {{2000, 2, 29, true}, {1900, 2, 29, false}, {2024, 2, 29, true}, {2023, 2, 29, false},
               {2023, 4, 31, false}, {2023, 12, 31, true}, {2023, 13, 1, false}, {2023, 0, 1, false},
               {0, 1, 1, false},     {9999, 12, 31, true}, {10000, 1, 1, false}, {2023, 1, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidDate(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
  // The message is in a single-byte encoding, where \xE1 is the accented a; month and day are not
  // padded.
  EXPECT_THROW_MSG(EncodeDate(2023, 4, 31), EConvertError, "Fecha inv\xE1lida: 2023-4-31");
  // A time a rounding error short of midnight is the next day.
  const double feb1 = static_cast<double>(DayNumber(2001, 2, 1));
  // 1e-10 days is about 9 microseconds and counts as rounding; 1e-3 days is 86.4 seconds and stays
  // in January.
  EXPECT_EQ(MonthOfDateTime(feb1 - 1e-10), 2);
  EXPECT_EQ(MonthOfDateTime(feb1 - 1e-3), 1);
  EXPECT_EQ(MonthOfDateTime(feb1 + 0.99), 2);
}

TEST(Fechas, CalendarMonthlySeriesStepByMonthsOthersByHours) {
  // The limits are the shortest and longest month, 28 * 24 = 672 and 31 * 24 = 744 hours, both
  // included; 12 points per cycle are required as well.
  EXPECT_TRUE(IsCalendarMonthly(12, 730));
  EXPECT_TRUE(IsCalendarMonthly(12, 672));
  EXPECT_TRUE(IsCalendarMonthly(12, 744));
  EXPECT_FALSE(IsCalendarMonthly(12, 671.9));
  EXPECT_FALSE(IsCalendarMonthly(12, 744.1));
  EXPECT_FALSE(IsCalendarMonthly(52, 730));
  // Steps count from 0 at the start and may be negative. With 13 points per cycle 730 hours are
  // plain hours: 24 * 730 = 17520 hours are 730 days, which end on 31 December because 1980 has
  // 366.
  struct Case {
    TFechaSerie start;
    int32_t P;
    double hours;
    int64_t steps;
    TFechaSerie want;
  } cases[] = {
      {{1979, 1, 1, 0, 0, 0}, 12, 730, 12, {1980, 1, 1, 0, 0, 0}},
      {{1979, 1, 1, 0, 0, 0}, 12, 730, 1, {1979, 2, 1, 0, 0, 0}},
      {{1950, 1, 1, 6, 30, 0}, 12, 730, 732, {2011, 1, 1, 6, 30, 0}},
      // A day the month lacks becomes its last day; the next month keeps 31.
      {{2004, 1, 31, 0, 0, 0}, 12, 730, 1, {2004, 2, 29, 0, 0, 0}},
      {{2004, 1, 31, 0, 0, 0}, 12, 730, 2, {2004, 3, 31, 0, 0, 0}},
      {{2000, 3, 1, 0, 0, 0}, 12, 730, -3, {1999, 12, 1, 0, 0, 0}},
      // Other files: hours.
      {{1979, 1, 1, 0, 0, 0}, 52, 168, 52, {1979, 12, 31, 0, 0, 0}},
      {{1979, 1, 1, 0, 0, 0}, 13, 730, 24, {1980, 12, 31, 0, 0, 0}},
      {{2000, 1, 1, 0, 0, 0}, 48, 0.5, 3, {2000, 1, 1, 1, 30, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateOfStep(c.start, c.P, c.hours, c.steps), c.want) << c.P << " " << c.steps;
    // The wanted date as a day number plus a fraction of a day, 6:30 being 6.5 / 24. Seconds are
    // left out because they are 0 in each row.
    const double want = static_cast<double>(DayNumber(c.want[0], c.want[1], c.want[2])) +
                        (c.want[3] + c.want[4] / 60.0) / 24.0;
    EXPECT_NEAR(DateTimeOfStep(c.start, c.P, c.hours, c.steps), want, 1e-9);
  }
}

TEST(Fechas, FilePointsStepByMonthsQuartersYearsOrHours) {
  EXPECT_EQ(CalendarMonthsPerStep(12, 730), 1);
  EXPECT_EQ(CalendarMonthsPerStep(4, 2190), 3);
  EXPECT_EQ(CalendarMonthsPerStep(1, 8760), 12);
  // Just past the longest quarter, 92 * 24 = 2208 hours, and the longest year, 366 * 24 = 8784; 0
  // means the step is taken in hours.
  EXPECT_EQ(CalendarMonthsPerStep(4, 2209), 0);
  EXPECT_EQ(CalendarMonthsPerStep(1, 8785), 0);
  EXPECT_EQ(CalendarMonthsPerStep(52, 168), 0);
  // Points count from 1, so point k lies k - 1 steps after the start. Months are added to the
  // start, not to the previous point: 30 January gives 28 February, then 30 March again. A step of
  // 2209 hours is 92 days and 1 hour, hence 2 April 01:00.
  struct Case {
    TFechaSerie start;
    int32_t P;
    double hours;
    int64_t k;
    TFechaSerie want;
  } cases[] = {
      {{1979, 1, 1, 0, 0, 0}, 12, 730, 1, {1979, 1, 1, 0, 0, 0}},
      {{1979, 1, 15, 6, 0, 0}, 12, 730, 14, {1980, 2, 15, 6, 0, 0}},
      // A start on the last day of its month stays on the last day.
      {{2003, 2, 28, 0, 0, 0}, 12, 730, 2, {2003, 3, 31, 0, 0, 0}},
      {{2003, 4, 30, 0, 0, 0}, 12, 730, 11, {2004, 2, 29, 0, 0, 0}},
      {{2003, 1, 30, 0, 0, 0}, 12, 730, 2, {2003, 2, 28, 0, 0, 0}},
      {{2003, 1, 30, 0, 0, 0}, 12, 730, 3, {2003, 3, 30, 0, 0, 0}},
      // Quarters and years.
      {{2000, 1, 1, 0, 0, 0}, 4, 2190, 5, {2001, 1, 1, 0, 0, 0}},
      {{2000, 3, 31, 0, 0, 0}, 4, 2190, 2, {2000, 6, 30, 0, 0, 0}},
      {{1900, 1, 1, 0, 0, 0}, 1, 8760, 101, {2000, 1, 1, 0, 0, 0}},
      {{2000, 2, 29, 0, 0, 0}, 1, 8760, 2, {2001, 2, 28, 0, 0, 0}},
      // Other files: hours, to the second.
      {{1979, 1, 1, 0, 0, 0}, 52, 168, 53, {1979, 12, 31, 0, 0, 0}},
      {{2000, 1, 1, 0, 0, 0}, 24, 1.0 / 3600, 3601, {2000, 1, 1, 1, 0, 0}},
      {{2000, 1, 1, 0, 0, 0}, 4, 2209, 2, {2000, 4, 2, 1, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointDate(c.start, c.P, c.hours, c.k), c.want) << c.P << " " << c.hours << " " << c.k;
  // The flag adds the time of day; the year is padded to four digits.
  EXPECT_EQ(IsoDate({2004, 2, 9, 0, 0, 0}, false), "2004-02-09");
  EXPECT_EQ(IsoDate({987, 12, 31, 6, 5, 4}, true), "0987-12-31 06:05:04");
}

TEST(Fechas, FormatDateTimePatterns) {
  const TFechaHora t{2003, 7, 4, 9, 5, 3};
  // Case tells months (M) from minutes (m). A doubled letter pads to two digits, a single one does
  // not, and yy keeps the last two digits of the year.
  EXPECT_EQ(FormatDateTime("yyyy-MM-dd HH:mm:ss", t), "2003-07-04 09:05:03");
  EXPECT_EQ(FormatDateTime("d.M.yy H:m:s", t), "4.7.03 9:5:3");
  // "/" is the current date separator.
  EXPECT_EQ(FormatDateTime("dd/MM/yyyy", t),
            std::string("04") + FormatSettings().DateSeparator + "07" + FormatSettings().DateSeparator + "2003");
  {
    // While this object lives the date separator is "-", whatever the settings held before.
    TStandardFormatsScope standard;
    EXPECT_EQ(FormatDateTime("dd/MM/yyyy", t), "04-07-2003");
  }
}

}  // namespace
}  // namespace tamboril
