// The Gaussian test table, its normal draws, and the rectified noise.
#include "commands/normal_table_and_noise.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "commands/commands.h"
#include "core/errors.h"
#include "testutil.h"

namespace tamboril {
namespace {

using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;

// Standard normal distribution function, from the identity Phi(x) = erfc(-x / sqrt 2) / 2, rounded
// to the six decimals the table prints. Phi6(0) is 0.5.
double Phi6(double x) { return std::round(0.5 * std::erfc(-x / std::sqrt(2.0)) * 1e6) / 1e6; }

TEST(TestDistribucionGaussiana, GammaTableLayoutAndValues) {
  TempDir dir;
  TestDistribucionGaussiana(testutil::InDir(dir.path()));
  const std::string text = ReadFile(dir.file("gamma.txt"));
  const auto lines = Lines(text);
  // One header, 37 rows for x = 0.0 to 3.6, and an empty line before rows 0, 5, ..., 35, which
  // makes 8.
  ASSERT_EQ(lines.size(), 1u + 8u + 37u);
  EXPECT_EQ(lines[0],
            "           0.00    0.01    0.02    0.03    0.04    0.05    0.06    0.07    0.08    0.09");
  // rows counts data rows only, so it doubles as the index that gives the expected label: row 36
  // must read 3.6.
  int empty = 0, rows = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty()) {
      ++empty;
      // An empty line before every fifth row.
      EXPECT_EQ(rows % 5, 0) << "line " << i;
      continue;
    }
    // An 8-character label, then ten fields of 10 characters, each ending in a comma: 108 in all.
    // The substr offsets below depend on this width.
    ASSERT_EQ(l.size(), 8u + 10u * 10u) << l;
    const double x0 = std::atof(l.substr(0, 8).c_str());
    EXPECT_NEAR(x0, rows * 0.1, 1e-12);
    for (int q = 0; q < 10; ++q) {
      const std::string field = l.substr(8 + 10 * q, 10);
      ASSERT_EQ(field.back(), ',') << l;
      EXPECT_EQ(field[0], ' ');
      // The table saturates at 1 from 3.69 up.
      const double expected = (rows == 36 && q == 9) ? 1.0 : Phi6(rows * 0.1 + q * 0.01);
      // The tolerance lets the last printed digit differ by one unit (1e-6) but not by two.
      EXPECT_NEAR(std::atof(field.c_str()), expected, 1.5e-6) << field;
    }
    ++rows;
  }
  EXPECT_EQ(empty, 8);
  EXPECT_EQ(rows, 37);
  // lines[1] is the empty line before row 0, so the row for x = 0.0 is lines[2].
  EXPECT_EQ(lines[2].substr(8, 10), " 0.500000,");
  EXPECT_EQ(lines[2].substr(0, 8), "     0.0");
  // CR LF line ends throughout.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find("\r\n"), lines[0].size());
}

TEST(TestDistribucionGaussiana, NormalDrawsOnlyInTheCurrentConfiguration) {
  TempDir dir;
  TestDistribucionGaussiana(testutil::InDir(dir.path()));
  // The earlier configuration must not write the draws at all, so the absence of the file is
  // checked and the rest is skipped.
  if constexpr (kConfiguration.Earlier) {
    EXPECT_FALSE(testutil::Exists(dir.file("serie_gaussiana_test.xlt")));
    return;
  }
  const auto lines = Lines(ReadFile(dir.file("serie_gaussiana_test.xlt")));
  ASSERT_EQ(lines.size(), 20000u);
  double sum = 0, sum2 = 0;
  for (const auto& l : lines) {
    ASSERT_EQ(l.size(), 22u) << l;
    const double z = std::atof(l.c_str());
    // The bound is the argument at which the table reaches 1.
    ASSERT_LE(std::fabs(z), 3.69);
    sum += z;
    sum2 += z * z;
  }
  // 20,000 standard normal draws: the mean within 4 standard errors (0.028)
  // of 0, the variance within 4 standard errors (0.04) of 1.
  const double mean = sum / 20000, var = sum2 / 20000 - mean * mean;
  EXPECT_NEAR(mean, 0, 0.03);
  EXPECT_NEAR(var, 1, 0.04);
}

TEST(RectifiedNoise, RectifierAndFilterOnScriptedDraws) {
  struct Case {
    std::vector<double> draws;
    std::vector<double> expected;  // first samples
  };
  const Case cases[] = {
      // u = 400: charge 0.05 * 400; u = -400: decay only; u = 40 > 19: charge.
      {{0.9, 0.1, 0.54}, {20, 19, 0.95 * 19 + 0.05 * (40 - 19)}},
      // The first input is not positive: the first sample is 0.
      {{0.3, 0.5, 1.0}, {0, 0, 25}},
  };
  for (const Case& c : cases) {
    size_t next = 0;
    // Once the script runs out the lambda returns 0, an input of -500, which can never charge the
    // output.
    const auto y = RectifiedNoise([&] { return next < c.draws.size() ? c.draws[next++] : 0.0; });
    ASSERT_EQ(y.size(), 4096u);
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_NEAR(y[k], c.expected[k], 1e-12) << k;
    // Without further charge (input -500) the output only decays by 0.95.
    const size_t k = c.expected.size();
    EXPECT_NEAR(y[k], 0.95 * y[k - 1], 1e-12);
  }
}

TEST(GenerarRuidoRectificado, FileLayoutAndNeverNegative) {
  TempDir dir;
  GenerarRuidoRectificado(testutil::InDir(dir.path()));
  const std::string first = ReadFile(dir.file("series_ruidorectificado.xls"));
  const auto lines = Lines(first);
  ASSERT_EQ(lines.size(), 4u + 4096u);
  EXPECT_EQ(lines[0], "1\tNSeries");
  EXPECT_EQ(lines[1], "4096\tNPuntos");
  EXPECT_EQ(lines[2], "1\tPuntos por ciclo");
  EXPECT_EQ(lines[3], "\tRuido");
  double previous = 0;
  for (int k = 0; k < 4096; ++k) {
    const auto f = testutil::Fields(lines[4 + k]);
    ASSERT_EQ(f.size(), 2u);
    ASSERT_EQ(f[0], std::to_string(k));
    ASSERT_EQ(f[1].size(), 12u);
    const double y = std::atof(f[1].c_str());
    ASSERT_GE(y, 0) << k;
    // Charging adds at most 0.05 * 1000; decay keeps 0.95 (one decimal).
    ASSERT_GE(y, 0.95 * previous - 0.1) << k;
    // Both values are rounded to one decimal, so the error is at most 0.05 + 0.95 * 0.05 = 0.0975,
    // which the 0.1 covers.
    ASSERT_LE(y, 0.95 * previous + 0.05 * 500 + 0.1) << k;
    // The output starts from zero, so the first sample is at most 0.05 * 500 = 25, and rounding
    // cannot lift it above 25.0. No slack is needed.
    if (k == 0) {
      EXPECT_LE(y, 25.0);
    }
    previous = y;
  }

  // The uniform sequence continues across commands within one run.
  GenerarRuidoRectificado(testutil::InDir(dir.path()));
  // The second call overwrites the same file, hence the comparison with the text kept in first.
  EXPECT_NE(ReadFile(dir.file("series_ruidorectificado.xls")), first);
}

// Unlike repeated calls inside one process, each command line run has to start the random sequence
// afresh, so two directories filled by the same commands must match exactly.
TEST(GaussCli, FreshRunsWriteTheSameFilesAndPrintNothing) {
  TempDir a, b;
  for (const auto* d : {&a, &b}) {
    const auto r = testutil::RunCli({"-C", d->path(), "rectified-noise"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const auto g = testutil::RunCli({"-C", d->path(), "gaussian-test"});
    EXPECT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out, "");
  }
  EXPECT_EQ(ReadFile(a.file("series_ruidorectificado.xls")), ReadFile(b.file("series_ruidorectificado.xls")));
  EXPECT_EQ(ReadFile(a.file("gamma.txt")), ReadFile(b.file("gamma.txt")));
  if constexpr (!kConfiguration.Earlier) {
    EXPECT_EQ(ReadFile(a.file("serie_gaussiana_test.xlt")), ReadFile(b.file("serie_gaussiana_test.xlt")));
  }
  // A surplus argument is refused with status 2 rather than ignored.
  EXPECT_EQ(testutil::RunCli({"gaussian-test", "extra"}).status, 2);
}

}  // namespace
}  // namespace tamboril
