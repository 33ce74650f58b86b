// One calendar for every command: the dates export-csv writes for a series
// file are the dates monthly-means counts its values in and the dates the
// series chart draws them at.
#include <string>
#include <vector>

#include "charts/chart_data.h"
#include "commands/commands.h"
#include "commands/csv_files.h"
#include "model/series_file.h"
#include "stats/calendar.h"
#include "testutil.h"
#include "text/number_format.h"

namespace tamboril {
namespace {

using testutil::Fields;
using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;

struct TCalendarCase {
  const char* name;
  const char* start;  // the series file's start line
  double hours;
  int32_t pointsPerCycle;
  int32_t points;
};

// Monthly from July, quarterly, yearly across leap years, daily, monthly on
// the last day of the month, and yearly from a leap day.
const TCalendarCase kCases[] = {
    {"mensual_julio", "1920\t7\t1\t0\t0\t0", 730, 12, 30},
    {"trimestral", "1945\t1\t1\t0\t0\t0", 2190, 4, 30},
    {"anual", "1875\t1\t1\t0\t0\t0", 8766, 1, 98},
    {"diaria", "1973\t5\t1\t0\t0\t0", 24, 365, 153},
    {"fin_de_mes", "2001\t1\t31\t0\t0\t0", 730, 12, 26},
    {"anual_bisiesto", "1996\t2\t29\t12\t0\t0", 8784, 1, 9},
};

std::string SeriesText(const TCalendarCase& c) {
  std::string t = "VERSION_FORMATO_SERIES:\t2\r\n1\r\n" + std::string(c.start) + "\r\n" + FormatReal(c.hours) +
                  "\r\n" + std::to_string(c.points) + "\r\n" + std::to_string(c.pointsPerCycle) + "\r\nx\r\nS\r\n";
  for (int32_t i = 1; i <= c.points; ++i) t += std::to_string(i) + "\t" + std::to_string(i) + "\r\n";
  return t;
}

// The dates of the exported CSV, one per point, as (year, month, day).
std::vector<std::array<int32_t, 3>> ExportedDates(const std::string& series, const std::string& dir) {
  TCsvExportParams p;
  p.SeriesFile = series;
  p.Output = dir + "/fechas.csv";
  ExportarCsv(p, testutil::InDir(dir));
  std::vector<std::array<int32_t, 3>> dates;
  const auto lines = Lines(ReadFile(p.Output));
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::string d = lines[i].substr(0, 10);
    dates.push_back({std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2))});
  }
  return dates;
}

TEST(PointDates, MonthlyMeansAndChartFollowTheExportedDates) {
  for (const TCalendarCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string series = dir.file(std::string(c.name) + ".txt");
    testutil::WriteFile(series, SeriesText(c));
    const auto dates = ExportedDates(series, dir.path());
    ASSERT_EQ(dates.size(), static_cast<size_t>(c.points));

    // The value of point i is i: each month's mean is the mean of the
    // points export-csv dates in that month.
    std::vector<double> sum(13, 0);
    std::vector<int32_t> count(13, 0);
    for (int32_t i = 1; i <= c.points; ++i) {
      sum[static_cast<size_t>(dates[static_cast<size_t>(i - 1)][1])] += i;
      ++count[static_cast<size_t>(dates[static_cast<size_t>(i - 1)][1])];
    }
    TMonthlyMeansParams mp;
    mp.SeriesFile = series;
    PromediosMensuales(mp, testutil::InDir(dir.path()));
    const auto lines = Lines(ReadFile(dir.file("promedios_mensuales.xlt")));
    ASSERT_GE(lines.size(), 16u);
    for (int32_t m = 1; m <= 12; ++m) {
      const auto f = Fields(lines[static_cast<size_t>(m + 3)]);
      ASSERT_EQ(f.size(), 2u);
      if (count[static_cast<size_t>(m)] == 0)
        EXPECT_EQ(f[1], "-SIN VALOR-") << "month " << m;
      else
        EXPECT_NEAR(std::stod(f[1]), sum[static_cast<size_t>(m)] / count[static_cast<size_t>(m)], 5e-4)
            << "month " << m;
    }

    // The chart puts point i at the day of its exported date.
    const TPlotChart chart = SeriesChart(TSeriesDeDatos::LoadFromFile(series), false, 0, c.name);
    ASSERT_EQ(chart.Series.size(), 1u);
    ASSERT_EQ(chart.Series[0].Points.size(), dates.size());
    for (size_t i = 0; i < dates.size(); ++i)
      EXPECT_EQ(static_cast<int64_t>(chart.Series[0].Points[i].X), DayNumber(dates[i][0], dates[i][1], dates[i][2]))
          << "point " << i + 1;
  }
}

// Closed forms of the cases above that once went wrong: a quarterly file
// has its means in the months 1, 4, 7, 10 only, and a yearly file from
// January counts every year in January however many leap days it crosses.
TEST(PointDates, QuarterlyAndYearlyMonths) {
  TempDir dir;
  const TCalendarCase quarterly = kCases[1], yearly = kCases[2];
  for (const TCalendarCase& c : {quarterly, yearly}) {
    const std::string series = dir.file(std::string(c.name) + ".txt");
    testutil::WriteFile(series, SeriesText(c));
    TMonthlyMeansParams mp;
    mp.SeriesFile = series;
    PromediosMensuales(mp, testutil::InDir(dir.path()));
    const auto lines = Lines(ReadFile(dir.file("promedios_mensuales.xlt")));
    for (int32_t m = 1; m <= 12; ++m) {
      const bool has = c.pointsPerCycle == 4 ? (m - 1) % 3 == 0 : m == 1;
      EXPECT_EQ(Fields(lines[static_cast<size_t>(m + 3)])[1] != "-SIN VALOR-", has) << c.name << " month " << m;
    }
    // Yearly: every point in January, so January's mean is the mean of 1 .. 98.
    if (c.pointsPerCycle == 1) {
      EXPECT_EQ(Fields(lines[4])[1], "      49.500");
    }
  }
}

}  // namespace
}  // namespace tamboril
