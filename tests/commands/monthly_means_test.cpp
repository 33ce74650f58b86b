// Monthly means: grouping by calendar month, the gap filter, the layout of
// "promedios_mensuales.xlt" and its failures.
#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "testutil.h"
#include "text/number_format.h"

namespace tamboril {
namespace {

using testutil::Fields;
using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;

// A version-2 series file with the given start, step and columns.
std::string SeriesText(const std::string& start, double hours, const std::vector<std::vector<double>>& cols) {
  std::string t = "VERSION_FORMATO_SERIES:\t2\r\n" + std::to_string(cols.size()) + "\r\n" + start + "\r\n" +
                  FormatReal(hours) + "\r\n" + std::to_string(cols[0].size()) + "\r\n52\r\n" +
                  std::string(cols.size(), 'x') + "\r\n";
  for (size_t s = 0; s < cols.size(); ++s) t += (s ? "\t" : "") + std::string("S") + std::to_string(s + 1);
  t += "\r\n";
  for (size_t i = 0; i < cols[0].size(); ++i) {
    t += std::to_string(i + 1);
    for (const auto& c : cols) t += "\t" + FormatReal(c[i]);
    t += "\r\n";
  }
  return t;
}

// The 12 month lines of the output, split into fields.
std::vector<std::vector<std::string>> MonthRows(const std::string& file) {
  const auto lines = Lines(ReadFile(file));
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. A
  // file of the wrong length therefore still yields rows, and callers that index them check the
  // count first where it matters.
  EXPECT_EQ(lines.size(), 16u);
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 4; i < lines.size(); ++i) rows.push_back(Fields(lines[i]));
  return rows;
}

TEST(PromediosMensuales, WeeklyDataFilterAndLayout) {
  // Separate directories show that the output goes to the context's directory and not beside the
  // input.
  TempDir in, out;
  // Weekly from 1 January: values 1 .. 5 fall in January (days 0 .. 28),
  // value 6 (day 35) in February.
  const std::string semanal = in.file("semanal.txt");
  // In the second column January holds 10, -1111, 20, 30, 40. Without the gap the mean is 100 / 4
  // = 25; with it, -1011 / 5 = -202.2. February has only the gap, so filtering leaves it no value.
  testutil::WriteFile(semanal, SeriesText("2001\t1\t1\t0\t0\t0", 168,
                                                {{1, 2, 3, 4, 5, 6}, {10, -1111, 20, 30, 40, -1111}}));
  struct Case {
    bool filter;
    std::string threshold;
    // Numbers are padded to 12 characters, while the no-value mark is written unpadded.
    std::string jan1, feb1, jan2, feb2;
  } cases[] = {
      {true, "-1111", "       3.000", "       6.000", "      25.000", "-SIN VALOR-"},
      // A value equal to the threshold is left out.
      {true, "5*2", "-SIN VALOR-", "-SIN VALOR-", "      30.000", "-SIN VALOR-"},
      // Filter off: the threshold is not read, every value counts.
      {false, "no es un numero", "       3.000", "       6.000", "    -202.200", "   -1111.000"},
  };
  // All cases write to the same file, so each run must replace the previous one: appended output
  // would break the count of 16 lines.
  for (const Case& c : cases) {
    TMonthlyMeansParams p;
    p.SeriesFile = semanal;
    p.FilterBelow = c.filter;
    p.Threshold = c.threshold;
    PromediosMensuales(p, testutil::InDir(out.path()));
    const auto lines = Lines(ReadFile(out.file("promedios_mensuales.xlt")));
    ASSERT_EQ(lines.size(), 16u);
    // The time stamp differs between runs, so only its form is checked.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << lines[0];
    EXPECT_EQ(lines[1], "#TAMBORIL_PROMEDIOS_MENSUALES");
    EXPECT_EQ(lines[2], "Serie de datos: " + semanal);  // the name as given
    EXPECT_EQ(lines[3], "Valores esperados por mes:::::");
    EXPECT_EQ(lines[4], "       1\t" + c.jan1 + "\t" + c.jan2);
    EXPECT_EQ(lines[5], "       2\t" + c.feb1 + "\t" + c.feb2);
    for (int m = 3; m <= 12; ++m)
      EXPECT_EQ(lines[3 + m], FormatInt(m, 8) + "\t-SIN VALOR-\t-SIN VALOR-");
  }
  EXPECT_FALSE(testutil::Exists(in.file("promedios_mensuales.xlt")));
}

TEST(PromediosMensuales, MeansOverAllYearsByCalendarMonth) {
  TempDir dir;
  // Every 6 hours from 31 December 2003, 18:00, for three years (2004 is a
  // leap year); the value of each sample is its index.
  const int n = 4 * 1100;
  std::vector<double> v(n);
  // Distinct, growing values make a sample put in the wrong month shift the means. The second
  // sample already falls on 1 January 2004 at 00:00, which tests the month boundary.
  for (int i = 0; i < n; ++i) v[i] = i + 1;
  testutil::WriteFile(dir.file("seis.txt"), SeriesText("2003\t12\t31\t18\t0\t0", 6, {v}));

  // The expected means from the standard library's calendar.
  using namespace std::chrono;
  // Indexed by month number 1 to 12; element 0 stays unused.
  double sum[13] = {}, count[13] = {};
  const sys_seconds start = sys_days{year{2003} / December / 31} + hours{18};
  for (int i = 0; i < n; ++i) {
    const year_month_day ymd{floor<days>(start + hours{6} * i)};
    const unsigned m = static_cast<unsigned>(ymd.month());
    sum[m] += v[i];
    count[m] += 1;
  }

  TMonthlyMeansParams p;
  p.SeriesFile = dir.file("seis.txt");
  PromediosMensuales(p, testutil::InDir(dir.path()));
  const auto rows = MonthRows(dir.file("promedios_mensuales.xlt"));
  ASSERT_EQ(rows.size(), 12u);
  for (int m = 1; m <= 12; ++m) {
    // One series: two fields per line.
    ASSERT_EQ(rows[m - 1].size(), 2u);
    // Compared as text, so the width and the rounding to three decimals must match too.
    EXPECT_EQ(rows[m - 1][1], FormatFixed(sum[m] / count[m], 12, 3)) << "month " << m;
  }
}

TEST(PromediosMensuales, MonthlyFileGroupsByCalendarMonth) {
  // The monthly Niño 3.4 example: 12 points per cycle, 730 hours between
  // samples, from January 1950. Row j is the month (j - 1) mod 12 + 1.
  const std::string file = testutil::SourcePath("examples/nino_mensual.txt");
  const auto lines = Lines(ReadFile(file));
  // These two checks pin the header values on which the grouping by row number rests.
  ASSERT_EQ(lines[3], " 7.30000000000000E+002");
  ASSERT_EQ(lines[5], "12");
  double sum[13] = {}, count[13] = {};
  for (size_t i = 8; i < lines.size(); ++i) {
    const auto f = Fields(lines[i]);
    // Skips lines without a value, such as a blank one at the end.
    if (f.size() < 2) continue;
    const int row = std::stoi(f[0]);
    // Months are counted by row, not by adding hours: 730 hours after midnight on 1 January is
    // still 31 January, 10:00, yet row 2 belongs to February.
    sum[(row - 1) % 12 + 1] += std::stod(f[1]);
    count[(row - 1) % 12 + 1] += 1;
  }
  ASSERT_EQ(count[1], 61);
  TempDir dir;
  TMonthlyMeansParams p;
  p.SeriesFile = file;
  PromediosMensuales(p, testutil::InDir(dir.path()));
  const auto rows = MonthRows(dir.file("promedios_mensuales.xlt"));
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0][1], FormatFixed(sum[1] / count[1], 12, 3));  // January
  for (int m = 2; m <= 12; ++m) EXPECT_EQ(rows[m - 1][1], FormatFixed(sum[m] / count[m], 12, 3)) << m;
}

TEST(PromediosMensuales, FailuresWriteNothing) {
  TempDir dir;
  testutil::WriteFile(dir.file("malo.txt"), SeriesText("2001\t2\t30\t0\t0\t0", 168, {{1, 2}}));
  testutil::WriteFile(dir.file("bueno.txt"), SeriesText("2001\t2\t28\t0\t0\t0", 168, {{1, 2}}));
  TMonthlyMeansParams p;
  p.SeriesFile = dir.file("malo.txt");
  // The expected text is in Latin-1 bytes. The literal is split after \xED because the following
  // "a" would otherwise be read as another hexadecimal digit.
  EXPECT_THROW_MSG(PromediosMensuales(p, testutil::InDir(dir.path())), Exception,
                   "Error leyendo l\xEDnea: 3 (fecha inicial inexistente: a\xF1o 1 a 9999, mes 1 a 12, d\xED"
                   "a del mes, hora 0 a 23, minuto y segundo 0 a 59)");
  p.SeriesFile = dir.file("no-existe.txt");
  EXPECT_THROW_MSG(PromediosMensuales(p, testutil::InDir(dir.path())), EInOutError, "No puedo abrir el archivo: " + p.SeriesFile);
  p.SeriesFile = dir.file("bueno.txt");
  // The file is readable here, so the threshold alone causes the failure. It is evaluated because
  // the filter is on by default.
  p.Threshold = "abc";
  EXPECT_THROW_MSG(PromediosMensuales(p, testutil::InDir(dir.path())), EConvertError,
                   "Error: no se puede evaluar \"abc\" a un n\xFAmero real");
  // Checked once after the three failures, as a file left by any of them would still be there.
  EXPECT_FALSE(testutil::Exists(dir.file("promedios_mensuales.xlt")));
}

TEST(PromediosMensuales, CommandLine) {
  TempDir dir;
  testutil::WriteFile(dir.file("s.txt"), SeriesText("2001\t1\t1\t0\t0\t0", 168, {{1, -5, 3, 4, 5, 6}}));
  auto r = testutil::RunCli({"-C", dir.path(), "monthly-means", "s.txt", "--threshold", "0"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // January keeps 1, 3, 4 and 5, giving 13 / 4 = 3.25. With the filter off, -5 counts as well: 8 /
  // 5 = 1.6.
  EXPECT_EQ(MonthRows(dir.file("promedios_mensuales.xlt"))[0][1], "       3.250");
  r = testutil::RunCli({"monthly-means", "s.txt", "--no-filter-below"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(MonthRows(dir.file("promedios_mensuales.xlt"))[0][1], "       1.600");
  // A missing argument exits with 2, a failure while running with 1.
  EXPECT_EQ(testutil::RunCli({"monthly-means"}, dir.path()).status, 2);
  r = testutil::RunCli({"monthly-means", "falta.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "No puedo abrir el archivo: falta.txt\n");
}

}  // namespace
}  // namespace tamboril
