/*
 * Checks the Hurst, Autoco and H2f analyses on small series whose results can be worked out by
 * hand. SeriesText and the vector helpers make an input file in a temporary directory, a command
 * turns it into an .xlt table, and Lines, Fields and Num take that table apart for comparison.
 * Some tests call the commands inside the process, where the loaded series and the collected
 * warnings can be inspected; others run the program for its exit status, its messages and its
 * handling of directories.
 */
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "model/series_file.h"
#include "testutil.h"
#include "text/report.h"

using namespace tamboril;
using testutil::Fields;
using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// A series data file written by hand: version 2, one column per series.
std::string SeriesText(const std::vector<std::string>& names, const std::vector<std::vector<double>>& cols) {
  // The header has a fixed order: version, number of series, start date, hours per step (168, a
  // week), number of points, points per cycle (52), one x per series, then the names. The number
  // of points comes from the first column and the loop below indexes the others by it, so cols
  // must not be empty and no column may be shorter than the first.
  std::string t = "VERSION_FORMATO_SERIES:\t2\r\n";
  t += std::to_string(names.size()) + "\r\n";
  t += "2000\t1\t1\t0\t0\t0\r\n168\r\n";
  t += std::to_string(cols[0].size()) + "\r\n52\r\n";
  t += std::string(names.size(), 'x') + "\r\n";
  for (size_t i = 0; i < names.size(); ++i) t += (i ? "\t" : "") + names[i];
  t += "\r\n";
  char buf[64];
  for (size_t j = 0; j < cols[0].size(); ++j) {
    t += std::to_string(j + 1);
    for (const auto& c : cols) {
      // Seventeen significant digits identify a double exactly, so the text adds no rounding of
      // its own to the tight tolerances used below.
      std::snprintf(buf, sizeof buf, "\t%.17g", c[j]);
      t += buf;
    }
    t += "\r\n";
  }
  return t;
}

std::vector<double> Repeat(double x, int n) { return std::vector<double>(static_cast<size_t>(n), x); }
std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

double Num(const std::string& field) { return std::stod(field); }

// Every line of a written table ends with CR LF.
void ExpectCrLf(const std::string& text) {
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      ++lf;
      if (i > 0 && text[i - 1] == '\r') ++crlf;
    }
  // Without this a text with no line end at all would pass the next comparison as 0 equal to 0.
  EXPECT_GT(lf, 0u);
  EXPECT_EQ(lf, crlf);
  // The checks above do not stop on failure, and back() of an empty string is undefined. ASSERT
  // leaves this helper but not the test that called it.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
}

// The mean is 4.5 and the variance 5.25, both over all 16 values and over each half. The running
// sum of deviations falls to -8 at the fourth value, is back at 0 after the eighth, rises to 8 and
// ends at 0. Its range is thus 16 over the whole and 8 within each half.
const std::vector<double> kUpDown = {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1};

}  // namespace

TEST(HurstCommand, TableWithFitsNoFitAndLaddersOfDifferentLengths) {
  TempDir dir;
  // Series 1 stops at its second level (constant halves), series 2 has two
  // levels, series 3 is constant (no level at all).
  const std::string file = dir.file("series.txt");
  // 0.1 has no exact binary form, so a computed mean may differ from it in the last bit; the third
  // series must still count as constant and not yield a level from rounding noise.
  WriteFile(file, SeriesText({"uno", "dos", "tres"}, {Concat(Repeat(1, 8), Repeat(2, 8)), kUpDown, Repeat(0.1, 16)}));
  std::unique_ptr<TSeriesDeDatos> loaded;
  ASSERT_FALSE(Hurst(file, testutil::InDir(dir.path()), &loaded).empty());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->NSeries, 3);

  const std::string text = ReadFile(dir.file("hurst.xlt"));
  ExpectCrLf(text);
  const auto lines = Lines(text);
  // Header, one fit per series, a blank line, the second header and one row for each of the levels
  // 16 and 8.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "serie\tslope\tintercept");
  const std::string noFit = "1\tSIN AJUSTE (menos de dos niveles)\tSIN AJUSTE (menos de dos niveles)";
  EXPECT_EQ(lines[1], noFit);
  auto f = Fields(lines[2]);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0], "2");
  EXPECT_EQ(f[1].size(), 22u);  // default real format
  // R/S is 16/sqrt(5.25) at m = 16 and 8/sqrt(5.25) at m = 8. Halving m halves R/S, so the slope
  // in base 2 logarithms is exactly 1, and the intercept is what remains: log2(16/sqrt(5.25)) - 4
  // = -0.5 log2(5.25).
  EXPECT_NEAR(Num(f[1]), 1, 1e-13);
  EXPECT_NEAR(Num(f[2]), -0.5 * std::log2(5.25), 1e-13);
  EXPECT_EQ(lines[3], "3\tSIN AJUSTE (menos de dos niveles)\tSIN AJUSTE (menos de dos niveles)");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "logN\tlogRS_uno\tlogRS_dos\tlogRS_tres");
  // Level m = 16: the constant halves give R/S = 4 / 0.5 = 8.
  f = Fields(lines[6]);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_NEAR(Num(f[0]), 4, 1e-14);
  EXPECT_NEAR(Num(f[1]), 3, 1e-14);
  EXPECT_NEAR(Num(f[2]), std::log2(16 / std::sqrt(5.25)), 1e-14);
  // A series without a value at this level keeps its column as an empty field, so the columns stay
  // aligned with the header.
  EXPECT_EQ(f[3], "");
  // Level m = 8 exists for series 2 only.
  f = Fields(lines[7]);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_NEAR(Num(f[0]), 3, 1e-14);
  EXPECT_EQ(f[1], "");
  EXPECT_NEAR(Num(f[2]), std::log2(8 / std::sqrt(5.25)), 1e-14);
  EXPECT_EQ(f[3], "");
}

TEST(AutocoCommand, TableOfAutocovariances) {
  TempDir dir;
  const std::string file = dir.file("s.txt");
  WriteFile(file, SeriesText({"a", "b"}, {{1, 2, 3, 4}, {2, 2, 2, 2}}));
  std::unique_ptr<TSeriesDeDatos> loaded;
  ASSERT_FALSE(Autoco(file, testutil::InDir(dir.path()), &loaded).empty());
  const std::string text = ReadFile(dir.file("autoco.xlt"));
  ExpectCrLf(text);
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "k\tr_a\tr_b");
  // Deviations -1.5, -0.5, 0.5, 1.5 with divisor 4 at every lag.
  const double want[] = {1.25, 0.3125, -0.375, -0.5625};
  // Lag 1, for example, sums the products 0.75, -0.25 and 0.75 to 1.25, and 1.25 / 4 = 0.3125. The
  // constant series b has zero deviations and so gives 0 at every lag.
  for (int l = 0; l < 4; ++l) {
    const auto f = Fields(lines[static_cast<size_t>(l) + 1]);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], std::to_string(l));
    EXPECT_NEAR(Num(f[1]), want[l], 1e-14) << l;
    EXPECT_NEAR(Num(f[2]), 0, 1e-14) << l;
  }
  // The loaded series holds the results instead of the data.
  ASSERT_TRUE(loaded);
  // Get counts from 1, so element 1 is lag 0, the variance.
  EXPECT_NEAR(loaded->Series[0].Get(1), 1.25, 1e-14);
}

TEST(H2fCommand, HannWindowedSpectrumRows) {
  TempDir dir;
  const std::string file = dir.file("s.txt");
  WriteFile(file, SeriesText({"a", "b"}, {{1, 2, 3, 4}, {7, 7, 7, 7}}));
  ASSERT_FALSE(H2f(file, testutil::InDir(dir.path())).empty());
  const std::string text = ReadFile(dir.file("h2f.xlt"));
  ExpectCrLf(text);
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u);  // header and k = 0, 1, 2
  EXPECT_EQ(lines[0], "k\th2_a\th2_b");
  // Deviations -1.5, -0.5, 0.5, 1.5 under the weights 0, 0.5, 1, 0.5.
  const double y[4] = {0, -0.25, 0.5, 0.75};
  for (int k = 0; k <= 2; ++k) {
    std::complex<double> sum = 0;
    // The angle -pi k j / 4 is -2 pi k j / 8: the frequencies are those of a transform of length
    // 2n = 8, which is also why the squared modulus is divided by 64 = 8 * 8.
    for (int j = 0; j < 4; ++j) sum += y[j] * std::polar(1.0, -M_PI * k * j / 4);
    // Rows after k = 0 count twice; std::norm is already the squared modulus, so no further square
    // is taken.
    const double want = (k == 0 ? 1.0 : 2.0) * std::norm(sum) / 64;
    const auto f = Fields(lines[static_cast<size_t>(k) + 1]);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], std::to_string(k));
    EXPECT_NEAR(Num(f[1]), want, 1e-15) << k;
    EXPECT_NEAR(Num(f[2]), 0, 1e-15) << k;
  }
  EXPECT_NEAR(Num(Fields(lines[1])[1]), 0.015625, 1e-16);   // (sum / 2n)^2
  // At k = 2 each step is a quarter turn: -0.25 times -i, 0.5 times -1 and 0.75 times i add up to
  // -0.5 + i, whose squared modulus is 1.25. These two literals also check the loop's own formula.
  EXPECT_NEAR(Num(Fields(lines[3])[1]), 0.0390625, 1e-16);  // 2 |-0.5 + i|^2 / 64
}

TEST(AnalysisCommands, SingleValueSeries) {
  TempDir dir;
  const std::string file = dir.file("s.txt");
  WriteFile(file, SeriesText({"a"}, {{3.5}}));
  ASSERT_FALSE(Autoco(file, testutil::InDir(dir.path())).empty());
  ASSERT_FALSE(H2f(file, testutil::InDir(dir.path())).empty());
  ASSERT_FALSE(Hurst(file, testutil::InDir(dir.path())).empty());
  for (const char* name : {"autoco.xlt", "h2f.xlt"}) {
    const auto lines = Lines(ReadFile(dir.file(name)));
    // One value has zero deviation from its mean, so both tables shrink to the header and a row 0
    // holding 0, with no division by zero showing up as NaN.
    ASSERT_EQ(lines.size(), 2u) << name;
    const auto f = Fields(lines[1]);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], "0");
    EXPECT_EQ(Num(f[1]), 0) << name;
  }
  const auto h = Lines(ReadFile(dir.file("hurst.xlt")));
  // With no level to report, the second table is reduced to its header.
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[1], "1\tSIN AJUSTE (menos de dos niveles)\tSIN AJUSTE (menos de dos niveles)");
  EXPECT_EQ(h[3], "logN\tlogRS_a");
}

TEST(AnalysisCommands, MissingFileDirectoryAndUnreadableFile) {
  TempDir dir;
  ::mkdir(dir.file("sub").c_str(), 0755);
  using TCommand = TWrittenFiles (*)(const std::string&, TCommandContext&, std::unique_ptr<TSeriesDeDatos>*);
  // The pointer type selects the overload with three parameters, the one without a threshold; the
  // gap test further down selects the one with four.
  const std::pair<TCommand, const char*> commands[] = {
      {&Hurst, "hurst.xlt"}, {&Autoco, "autoco.xlt"}, {&H2f, "h2f.xlt"}};
  // The file opens but cannot be parsed: the second row has x in place of a number, and the header
  // announces three rows where two follow.
  WriteFile(dir.file("bad.txt"), "VERSION_FORMATO_SERIES:\t2\r\n1\r\n2000 1 1 0 0 0\r\n168\r\n3\r\n52\r\nx\r\na\r\n1 1\r\n2 x\r\n");
  for (const auto& [command, output] : commands) {
    SCOPED_TRACE(output);
    // Starts out non-null so that the checks can tell a command that leaves the pointer alone from
    // one that clears it.
    auto loaded = std::make_unique<TSeriesDeDatos>();
    EXPECT_TRUE(command(dir.file("none.txt"), testutil::InDir(dir.path()), &loaded).empty());
    EXPECT_TRUE(loaded) << "a missing file changes nothing";
    EXPECT_TRUE(command(dir.file("sub"), testutil::InDir(dir.path()), &loaded).empty());
    EXPECT_TRUE(command("", testutil::InDir(dir.path()), &loaded).empty());
    EXPECT_FALSE(testutil::Exists(dir.file(output)));
    // A file that cannot be read: the reader's error, no loaded series, the
    // previous output untouched.
    WriteFile(dir.file(output), "previous");
    // Unlike a missing file, which returns an empty list, a file that opens but fails to parse
    // throws. By then the old series is already released, while the output has not yet been opened
    // for writing.
    EXPECT_THROW(command(dir.file("bad.txt"), testutil::InDir(dir.path()), &loaded), std::exception);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(ReadFile(dir.file(output)), "previous");
  }
}

TEST(AnalysisCommands, RelativeInputAndOutputDirectory) {
  // Names relative to where the program runs: the input and the output
  // directory as a user types them.
  TempDir dir;
  ::mkdir(dir.file("out").c_str(), 0755);
  WriteFile(dir.file("s.txt"), SeriesText({"a"}, {kUpDown}));
  for (const char* command : {"hurst", "autoco", "h2f"})
    EXPECT_EQ(testutil::RunCli({"-C", "out", command, "s.txt"}, dir.path()).status, 0) << command;
  for (const char* name : {"hurst.xlt", "autoco.xlt", "h2f.xlt"}) {
    EXPECT_TRUE(testutil::Exists(dir.file(std::string("out/") + name))) << name;
    EXPECT_FALSE(testutil::Exists(dir.file(name))) << name;
  }
}

TEST(AnalysisCli, WritesTheTablesAndRejectsAMissingFile) {
  TempDir dir;
  ::mkdir(dir.file("out").c_str(), 0755);
  WriteFile(dir.file("s.txt"), SeriesText({"a", "b"}, {kUpDown, Concat(Repeat(1, 8), Repeat(2, 8))}));
  const std::pair<const char*, const char*> commands[] = {
      {"hurst", "hurst.xlt"}, {"autoco", "autoco.xlt"}, {"h2f", "h2f.xlt"}};
  for (const auto& [command, output] : commands) {
    SCOPED_TRACE(command);
    auto r = testutil::RunCli({command, "s.txt"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(testutil::Exists(dir.file(output)));
    r = testutil::RunCli({"-C", "out", command, "s.txt"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The output directory must not influence the contents, so the table written by the first run
    // serves as the reference.
    EXPECT_EQ(ReadFile(dir.file(std::string("out/") + output)), ReadFile(dir.file(output)));
    r = testutil::RunCli({command, "none.txt"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The in-process command reports a missing file by an empty list; the program turns that into
    // status 1 and a message with the name as it was typed.
    EXPECT_EQ(r.err, "No puedo abrir el archivo: none.txt\n");
  }
}

TEST(AnalysisGaps, EachSeriesWithValuesAtOrBelowTheThresholdIsNamed) {
  TempDir dir;
  // Series "a" has two gap marks; "b" has none.
  std::vector<double> a = Concat(Repeat(1, 8), Repeat(2, 8));
  // Indices 3 and 10 put one mark in each half, replacing a 1 and a 2.
  a[3] = -1111;
  a[10] = -1111;
  WriteFile(dir.file("s.txt"), SeriesText({"a", "b"}, {a, kUpDown}));
  struct Case {
    TWrittenFiles (*run)(const std::string&, TCommandContext&, std::unique_ptr<TSeriesDeDatos>*, const std::string&);
    const char* name;
    const char* output;
  } cases[] = {{&Hurst, "Hurst", "hurst.xlt"}, {&Autoco, "Autoco", "autoco.xlt"}, {&H2f, "H2(f)", "h2f.xlt"}};
  for (const Case& c : cases) {
    ASSERT_FALSE(c.run(dir.file("s.txt"), testutil::InDir(dir.path()), nullptr, "").empty());
    const std::string plain = ReadFile(dir.file(c.output));
    TCommandContext warnings(dir.path());
    ASSERT_FALSE(c.run(dir.file("s.txt"), warnings, nullptr, "-1111").empty());
    // The whole list is compared, so a warning about b, whose smallest value is 1, would fail the
    // test too. The accented letters are expected as single bytes (E1, F3), not as UTF-8 pairs.
    EXPECT_EQ(warnings.Warnings(),
              std::vector<std::string>{std::string("Aviso: ") + c.name +
                                       ", serie 1 (a): 2 de 16 valores est\xE1n en o por debajo del umbral de "
                                       "huecos (-1111) y el an\xE1lisis los tom\xF3 como valores."});
    EXPECT_EQ(ReadFile(dir.file(c.output)), plain) << "the output stays as it was";
  }
  // On the command line the threshold is --threshold (default -1111).
  auto r = testutil::RunCli({"autoco", "s.txt"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("serie 1 (a): 2 de 16 valores"), std::string::npos) << r.err;
  // Seven of the eight ones are left and both marks lie below 1, so the count is 9. Had the
  // comparison been strict, it would be 2, the same as with the default threshold.
  int atOrBelow = 0;
  for (double v : a) atOrBelow += v <= 1;
  r = testutil::RunCli({"autoco", "--threshold", "1", "s.txt"}, dir.path());
  EXPECT_NE(r.err.find("serie 1 (a): " + std::to_string(atOrBelow) + " de 16 valores"), std::string::npos) << r.err;
}
