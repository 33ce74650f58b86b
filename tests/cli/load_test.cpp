// tamboril-cli load: the summary of a series file, and its failures.
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

using testutil::Lines;
using testutil::RunCli;
using testutil::SourcePath;

namespace {

// min, mean and max of the values above -1111 of every series of a
// version-2 file, read here with the standard library's own parser.
struct Stats {
  // The initialiser of hi reads lo, so lo has to be declared first. The pair starts at +infinity
  // and -infinity, which lets the first real value replace both; a series holding nothing but gaps
  // keeps n at 0 and the infinities.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo, sum = 0;
  long n = 0;
};
// Skips the eight header lines, then takes each row as an integer label followed by nseries values
// in series order. Reading stops at the first label that cannot be read, normally the end of the
// file.
std::vector<Stats> DirectStats(const std::string& file, int nseries) {
  std::istringstream in(testutil::ReadFile(file));
  std::string line;
  for (int i = 0; i < 8; ++i) std::getline(in, line);
  std::vector<Stats> st(nseries);
  long label;
  while (in >> label)
    for (auto& s : st) {
      double x;
      in >> x;
      // The limit itself counts as a gap, so -1111 and -5000 are both left out of min, mean and
      // max.
      if (x <= -1111) continue;
      s.lo = std::min(s.lo, x);
      s.hi = std::max(s.hi, x);
      s.sum += x;
      ++s.n;
    }
  return st;
}

// Ten significant digits without trailing zeros (5.75 stays "5.75"), because the summary lines are
// compared as text and not as numbers.
std::string G10(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", x);
  return buf;
}

TEST(CliLoad, SummaryOfTheWeeklyExample) {
  const std::string file = SourcePath("examples/co2_semanal.txt");
  const auto r = RunCli({"load", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = Lines(r.out);
  // Six header lines plus one line for each of the two series.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "format version: 2");
  EXPECT_EQ(lines[1], "series: 2");
  EXPECT_EQ(lines[2], "start date: 1958-03-29 00:00:00");
  EXPECT_EQ(lines[3], "hours between samples: 168");
  EXPECT_EQ(lines[4], "points: 2284");
  EXPECT_EQ(lines[5], "points per cycle: 52");
  const auto st = DirectStats(file, 2);
  const char* names[] = {"CO2", "dCO2"};
  for (int i = 0; i < 2; ++i) {
    // Stops the test before the mean below divides by zero.
    ASSERT_GT(st[i].n, 0);
    EXPECT_EQ(lines[6 + i], "serie " + std::to_string(i + 1) + "\t" + names[i] + "\tSALIDA\tmin " + G10(st[i].lo) +
                                "\tmean " + G10(st[i].sum / st[i].n) + "\tmax " + G10(st[i].hi));
  }
}

TEST(CliLoad, Version0KindsGapsAndWindows1252Names) {
  testutil::TempDir dir;
  // Names are in Windows-1252 (F1, ED) and must come out as UTF-8. In "xyy", x is reported as
  // SALIDA and y as ENTRADA. The first series has 5, a gap and 6.5, giving a mean of 5.75; the
  // second has only gaps, hence "sin valores"; the third has -2, 4 and 1, giving a mean of 1.
  testutil::WriteFile(dir.file("a.txt"),
                      "VERSION_FORMATO_SERIES:\t1\r\n3\r\n2001\t7\t2\t6\t30\t5\r\n24\r\n3\r\n12\r\nxyy\r\n"
                      "A\xF1o\tvac\xEDo\tQ\r\n1 5 -1111 -2\r\n2 -1111 -5000 4\r\n3 6.5 -1111 1\r\n");
  // Version 0 starts directly with the series count and has no line of kinds; its one series is
  // still reported as SALIDA.
  testutil::WriteFile(dir.file("v0.txt"), "1\n1990 1 1 0 0 0\n730\n1\n12\nN\n1 3\n");
  auto r = RunCli({"load", "a.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "format version: 1", "series: 3", "start date: 2001-07-02 06:30:05",
                              "hours between samples: 24", "points: 3", "points per cycle: 12",
                              "serie 1\tA\xC3\xB1o\tSALIDA\tmin 5\tmean 5.75\tmax 6.5",
                              "serie 2\tvac\xC3\xADo\tENTRADA\tsin valores",
                              "serie 3\tQ\tENTRADA\tmin -2\tmean 1\tmax 4"}));
  r = RunCli({"load", "v0.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out)[0], "format version: 0");
  EXPECT_EQ(Lines(r.out)[6], "serie 1\tN\tSALIDA\tmin 3\tmean 3\tmax 3");
}

TEST(CliLoad, FailuresAndUsage) {
  testutil::TempDir dir;
  auto r = RunCli({"load", "no_existe.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "No puedo abrir el archivo: no_existe.txt\n");

  // The decimal comma is in the second data row, the eighth line of the file counting from 1,
  // which is the number the message must give.
  testutil::WriteFile(dir.file("coma.txt"), "1\n1990 1 1 0 0 0\n168\n2\n52\nX\n1 2.5\n2 2,5\n");
  r = RunCli({"load", "coma.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error leyendo l\xC3\xADnea: 8\n");  // shown in UTF-8

  // No file, two files and an unknown option. None of these files exists in the folder, so status
  // 2 instead of 1 shows that the arguments are refused before a file is opened.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"load"}, {"load", "a.txt", "b.txt"}, {"load", "--bogus", "a.txt"}}) {
    r = RunCli(args, dir.path());
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_NE(r.err.find("usage: tamboril-cli [-C DIR] load [--threads N] FILE"), std::string::npos);
  }
  r = RunCli({"load", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: tamboril-cli [-C DIR] load [--threads N] FILE\n", 0), 0u);
}

}  // namespace
