// Gaussianisation: the pooled samples of the deformers, the gap rules, the
// single-precision position, the gaussianising pass and the normalisation
// report.
#include "identification/gaussianisation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "core/thread_pool.h"
#include "stats/distributions.h"
#include "testutil.h"
#include "series_builder.h"
#include "text/number_format.h"
#include "text/report.h"

namespace tamboril {
namespace {

// Distinct values in an order unrelated to the index.
TVectR Scrambled(int32_t n) {
  TVectR x(n);
  for (int32_t j = 1; j <= n; ++j) x[j] = std::fmod(j * 7919.0, 100003.0) + j * 1e-3;
  return x;
}

std::vector<double> Table(const Tf_ddp_VectDeMuestras& d) {
  std::vector<double> v;
  for (int32_t u = 1; u <= d.Count(); ++u) v.push_back(d.Samples().Get(u));
  return v;
}

// The deformer table of a gap-free sample with NPD = S: the sorted sample
// read at the positions of the configuration (exactly the sorted sample in
// the current one, where the position is rounded to single precision).
std::vector<double> SortedValuesAt(const TVectR& x, const std::vector<int32_t>& indices) {
  std::vector<double> v;
  for (int32_t i : indices) v.push_back(x.Get(i));
  std::sort(v.begin(), v.end());
  if (!kConfiguration.Earlier) return v;
  const int32_t n = static_cast<int32_t>(v.size());
  std::vector<double> t;
  for (int32_t u = 1; u <= n; ++u) {
    const double pos = (static_cast<double>(u) / n) * n;
    const int32_t q = static_cast<int32_t>(pos);
    t.push_back(q >= n ? v[static_cast<size_t>(n - 1)]
                       : (q < 1 ? v[0] : v[static_cast<size_t>(q - 1)] + (pos - q) * (v[static_cast<size_t>(q)] - v[static_cast<size_t>(q - 1)])));
  }
  return t;
}

TEST(BuildDeformers, WeeklyPoolingFoldsAtBothEnds) {
  // 30 years of weekly data, w = 3: 7 * 30 = 210 values per season; with
  // NPD = 210 and no gaps the table is the sorted sample itself.
  const int32_t years = 30, P = 52, N = years * P;
  const TVectR x = Scrambled(N);
  const auto D = BuildDeformers(testutil::Pool(), x, P, 3, 0, 0, true, -1111, 210);
  ASSERT_EQ(D.size(), 52u);
  for (int32_t k : {1, 2, 10, 51, 52}) {
    // Year y, week wk of the neighbourhood; weeks before the first and
    // after the last week of the series come from that same first or last
    // year.
    std::vector<int32_t> idx;
    for (int32_t y = 1; y <= years; ++y)
      for (int32_t d = -3; d <= 3; ++d) {
        int32_t wk = k + d, yy = y;
        if (wk < 1) { wk += 52; if (y > 1) yy = y - 1; }
        if (wk > 52) { wk -= 52; if (y < years) yy = y + 1; }
        idx.push_back((yy - 1) * 52 + wk);
      }
    ASSERT_EQ(idx.size(), 210u);
    EXPECT_EQ(Table(D[static_cast<size_t>(k - 1)]), SortedValuesAt(x, idx)) << "season " << k;
  }
  // Week 1 of the first year pools weeks 50..52 of that year.
  const auto& first = Table(D[0]);
  EXPECT_EQ(std::count(first.begin(), first.end(), x.Get(50)), 2);  // years 1 and 2
}

TEST(BuildDeformers, MiniCyclesPoolTheSameHourOfNeighbouringDays) {
  const int32_t P = 168, N = P * 4;
  const TVectR x = Scrambled(N);
  const auto D = BuildDeformers(testutil::Pool(), x, P, 0, 1, 24, true, -1111, 12);  // S = 1 * 4 * 3
  // The same hour of the day before and after in every week; out of the
  // series they fold onto the same hour of the first or last week.
  for (int32_t season : {50, 1, 160}) {
    std::vector<int32_t> idx;
    for (int32_t week = 0; week < 4; ++week)
      for (int32_t off : {-24, 0, 24}) {
        int32_t i = week * P + season + off;
        if (i < 1) i += P;
        if (i > N) i -= P;
        idx.push_back(i);
      }
    EXPECT_EQ(Table(D[static_cast<size_t>(season - 1)]), SortedValuesAt(x, idx)) << season;
  }
  // Hour 50: hours 26, 50 and 74 of each of the four weeks.
  EXPECT_EQ(Table(D[49]), SortedValuesAt(x, {26, 50, 74, 194, 218, 242, 362, 386, 410, 530, 554, 578}));
}

TEST(BuildDeformers, PooledSamplesMatchTheLiteralRule) {
  // The literal collection loop (fold by repeated steps of P) against the
  // deformer tables with NPD = S, which are then the sorted samples. The
  // cases include an incomplete last cycle, mini-cycles beyond one cycle
  // and negative mini-cycle lengths.
  struct Case {
    int32_t P, N, w, T, M;
  };
  const Case cases[] = {{52, 52 * 6 + 20, 2, 0, 0}, {12, 12 * 9, 3, 2, 5},  {24, 24 * 5 + 3, 1, 1, 30},
                        {10, 10 * 8, 1, 2, 60},     {7, 7 * 6, 0, 1, -9},   {5, 5 * 4, 6, 0, 0}};
  for (const Case& c : cases) {
    const TVectR x = Scrambled(c.N);
    const int32_t C = c.N / c.P, S = (2 * c.w + 1) * C * (2 * c.T + 1);
    const auto D = BuildDeformers(testutil::Pool(), x, c.P, c.w, c.T, c.M, true, -1111, S);
    for (int32_t k = 1; k <= c.P; ++k) {
      std::vector<int32_t> idx;
      for (int32_t cy = 1; cy <= C; ++cy)
        for (int32_t m = -c.T; m <= c.T; ++m)
          for (int32_t d = -c.w; d <= c.w; ++d) {
            int32_t i = (cy - 1) * c.P + k + m * c.M + d;
            while (i < 1) i += c.P;
            while (i > c.N) i -= c.P;
            idx.push_back(i);
          }
      ASSERT_EQ(Table(D[static_cast<size_t>(k - 1)]), SortedValuesAt(x, idx)) << c.P << " " << c.M << " " << k;
    }
  }
}

// One season holding the whole series: P = 1, w = 0, T = 0.
std::vector<double> OneSeasonTable(const std::vector<double>& values, bool filterLow, double threshold,
                                   int32_t NPD) {
  TVectR x(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) x[static_cast<int32_t>(i) + 1] = values[i];
  return Table(BuildDeformers(testutil::Pool(), x, 1, 0, 0, 0, filterLow, threshold, NPD)[0]);
}

TEST(BuildDeformers, GapsAndThresholds) {
  const std::vector<double> v = {7, -1111, 3, -1110, MissingMark, 5, -1111, -2e15};
  struct Case {
    bool filterLow;
    double threshold;
    std::vector<double> table;  // NPD = number of valid values: the valid values sorted
  };
  const Case cases[] = {
      {true, -1111, {-1110, 3, 5, 7}},
      {true, -1110, {3, 5, 7}},
      {false, -1111, {-1111, -1111, -1110, 3, 5, 7}},  // only MissingMark and below are gaps
      {true, -3e15, {-1111, -1111, -1110, 3, 5, 7}},   // a threshold below MissingMark
  };
  for (const Case& c : cases)
    EXPECT_EQ(OneSeasonTable(v, c.filterLow, c.threshold, static_cast<int32_t>(c.table.size())), c.table)
        << c.filterLow << " " << c.threshold;
}

TEST(BuildDeformers, PositionInSinglePrecision) {
  // V = 7 valid values after h = 2 gaps, NPD = 3: positions 2 + f with
  // f = max((u / 3) 7, 1) rounded to float; large steps make the rounding
  // visible.
  const std::vector<double> v = {-1111, -1111, 0, 1e6, 2e6, 3e6, 4e6, 5e6, 6e6};
  const auto t = OneSeasonTable(v, true, -1111, 3);
  const double s[] = {0, -1111, -1111, 0, 1e6, 2e6, 3e6, 4e6, 5e6, 6e6};  // 1-based sorted sample
  for (int32_t u = 1; u <= 3; ++u) {
    double f = (u / 3.0) * 7;
    if (!kConfiguration.Earlier) f = static_cast<float>(std::max(f, 1.0));
    const double pos = 2 + f;
    const int32_t q = static_cast<int32_t>(pos);
    const double expected = q >= 9 ? s[9] : s[q] + (pos - q) * (s[q + 1] - s[q]);
    EXPECT_EQ(t[static_cast<size_t>(u - 1)], expected) << u;
  }
  if (!kConfiguration.Earlier) {
    EXPECT_NE(t[0], (2 + 7.0 / 3 - 4) * 1e6);  // not the double-precision position
  }
  // Fewer valid values than points: the lowest points all read the first
  // valid value (f is at least 1).
  if (!kConfiguration.Earlier) {
    const auto low = OneSeasonTable({-1111, 4, 8, 16}, true, -1111, 10);
    EXPECT_EQ(low[0], 4);
    EXPECT_EQ(low[1], 4);
    EXPECT_EQ(low[2], 4);
    EXPECT_EQ(low[3], 4 + (1 + static_cast<double>(1.2f) - 2) * 4);
    EXPECT_EQ(low[9], 16);
  }
}

TEST(BuildDeformers, TooManyGaps) {
  const char* msg = "Imposible continuar, demasiados huecos!!";
  // Season 2 holds only gaps.
  TVectR x(52 * 3);
  for (int32_t j = 1; j <= x.Count(); ++j) x[j] = ((j - 1) % 52 == 1) ? -1111 : j;
  EXPECT_THROW_MSG(BuildDeformers(testutil::Pool(), x, 52, 0, 0, 0, true, -1111, 200), ESeasonFailure, msg);
  EXPECT_NO_THROW(BuildDeformers(testutil::Pool(), x, 52, 0, 0, 0, false, -1111, 200));
  EXPECT_NO_THROW(BuildDeformers(testutil::Pool(), x, 52, 1, 0, 0, true, -1111, 200));  // neighbours fill it
  // A series shorter than one cycle: no sample at all.
  EXPECT_THROW_MSG(BuildDeformers(testutil::Pool(), TVectR(51), 52, 3, 0, 0, true, -1111, 200), ESeasonFailure, msg);
}

TSeriesDeDatos TwoWeeklySeries(int32_t years) {
  return testdata::BuildSeries({"X1", "X2"}, 52 * years, 52, 168, {1990, 1, 1, 0, 0, 0}, [](int32_t i, int32_t j) {
    return 20 + 10 * std::sin(j * 0.37 * i) + std::fmod(j * 0.618, 1.0);
  });
}

TEST(Gaussianise, FixedRuleWithGaussThresholdAndFileReadBack) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  TSeriesDeDatos s = TwoWeeklySeries(10);
  s.Series[0][5] = 9.99;    // below the gaussianisation threshold
  s.Series[0][6] = -1111;   // a gap
  s.Series[1][7] = -1110;   // data
  const TSeriesDeDatos original = s;
  TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::CreateEmpty(2, s.Names, 1, 52, 50, 168, 2);
  for (int32_t i = 0; i < 2; ++i)
    model.Deformers[static_cast<size_t>(i)] = BuildDeformers(testutil::Pool(), s.Series[static_cast<size_t>(i)], 52, 3, 0, 0, true, -1111, 50);
  TGaussRule rule;
  rule.FilterAtGauss = true;
  GaussianiseSeries(testutil::Pool(), s, model, rule);
  WriteGaussianSeries(place, s, testutil::Pool());
  const TSeriesDeDatos back = TSeriesDeDatos::LoadFromFile(dir.file("series_gaussianas.xlt"));
  ASSERT_EQ(back.NPoints, s.NPoints);
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= s.NPoints; ++j) {
      const double v = original.Series[static_cast<size_t>(i - 1)].Get(j);
      const int32_t season = (j - 1) % 52 + 1;
      double expected;
      if (!kConfiguration.Earlier && v < 10)
        expected = -1121;
      else if (v > -1111)
        expected = NormalQuantile(model.Deformers[static_cast<size_t>(i - 1)][static_cast<size_t>(season - 1)].Area(v));
      else
        expected = v;
      ASSERT_EQ(s.Series[static_cast<size_t>(i - 1)].Get(j), expected) << i << " " << j;
      ASSERT_NEAR(back.Series[static_cast<size_t>(i - 1)].Get(j), expected, 1e-13 * (1 + std::fabs(expected)));
    }
  EXPECT_EQ(back.Series[0].Get(5), kConfiguration.Earlier ? s.Series[0].Get(5) : -1121);
  EXPECT_EQ(back.Series[0].Get(6), kConfiguration.Earlier ? -1111 : -1121);  // a gap is below 10 too
  EXPECT_NE(back.Series[1].Get(7), -1110);  // gaussianised as data

  // The variable-filter rule has no gaussianisation threshold.
  TSeriesDeDatos v = original;
  GaussianiseSeries(testutil::Pool(), v, model, TGaussRule{});
  EXPECT_EQ(v.Series[0].Get(5), model.ToGaussian(1, 5, 9.99));
  EXPECT_EQ(v.Series[0].Get(6), -1111);
}

TEST(Gaussianise, NormaliseReportsAndScales) {
  TSeriesDeDatos s = TwoWeeklySeries(3);
  s.Series[1][3] = -1111;
  s.Series[1][9] = -1500;
  // Direct sums over the values above the threshold.
  std::vector<double> mean(2), var(2);
  for (int32_t i = 0; i < 2; ++i) {
    double sum = 0, n = 0;
    for (int32_t j = 1; j <= s.NPoints; ++j)
      if (s.Series[i][j] > -1111) { sum += s.Series[i][j]; ++n; }
    mean[i] = sum / n;
    double ss = 0;
    for (int32_t j = 1; j <= s.NPoints; ++j)
      if (s.Series[i][j] > -1111) ss += (s.Series[i][j] - mean[i]) * (s.Series[i][j] - mean[i]);
    var[i] = ss / n;
  }
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  NormaliseGaussianSeries(testutil::InDir(""), s, -1111);
  const std::vector<std::string> lines = testutil::Lines(capturedOut.Take());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " Varianza y promedio de las series gaussianadas. Deber\xC3\xAD" "an ser 1 y 0 respectivamente.");
  for (int32_t i = 0; i < 2; ++i) {
    const std::string head = " varianza xg(" + std::to_string(i + 1) + "): ";
    ASSERT_EQ(lines[static_cast<size_t>(i + 1)].substr(0, head.size()), head);
    const std::string rest = lines[static_cast<size_t>(i + 1)].substr(head.size());
    ASSERT_EQ(rest.size(), 22u + 9u + 22u) << rest;
    EXPECT_EQ(rest.substr(22, 9), " , prom: ");
    EXPECT_NEAR(std::stod(rest.substr(0, 22)), var[static_cast<size_t>(i)], 1e-12 * var[static_cast<size_t>(i)]);
    EXPECT_NEAR(std::stod(rest.substr(31)), mean[static_cast<size_t>(i)], 1e-12 * std::fabs(mean[static_cast<size_t>(i)]));
  }
  for (int32_t i = 0; i < 2; ++i) {
    double sum = 0, ss = 0, n = 0;
    for (int32_t j = 1; j <= s.NPoints; ++j)
      if (s.Series[i][j] > -1111) { sum += s.Series[i][j]; ss += s.Series[i][j] * s.Series[i][j]; ++n; }
    EXPECT_NEAR(sum / n, 0, 1e-12);
    EXPECT_NEAR(ss / n, 1, 1e-12);
  }
  EXPECT_EQ(s.Series[1][3], -1111);  // gaps keep their values
  EXPECT_EQ(s.Series[1][9], -1500);
}

TEST(Gaussianise, SeriesWithoutDataFails) {
  TSeriesDeDatos s = TwoWeeklySeries(1);
  for (int32_t j = 1; j <= s.NPoints; ++j) s.Series[1][j] = -1111;
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  EXPECT_THROW_MSG(NormaliseGaussianSeries(testutil::InDir(""), s, -1111), EMathError, "Invalid floating point operation");
  capturedOut.Take();
}

// The first series that fails is named, whether the series are built one
// after another or side by side (2 threads for 2 series).
TEST(Gaussianise, SeasonFailureNamesTheSeriesAndSeason) {
  struct Case {
    int32_t failingSeasonOfFirst;  // 0: the first series does not fail
    const char* msg;
  } cases[] = {
      {0, "Imposible continuar, demasiados huecos!!\nEn la serie 2 (X2), estaci\xF3n 5."},
      {9, "Imposible continuar, demasiados huecos!!\nEn la serie 1 (X1), estaci\xF3n 9."},
  };
  for (const Case& c : cases)
    for (int32_t threads : {1, 2, 8}) {
      const testutil::PoolScope scope(threads);
      testutil::TempDir dir;
      const TOutputPlace place(dir.path());
      TSeriesDeDatos s = TwoWeeklySeries(3);
      for (int32_t j = 5; j <= s.NPoints; j += 52) s.Series[1][j] = -1111;
      if (c.failingSeasonOfFirst > 0)
        for (int32_t j = c.failingSeasonOfFirst; j <= s.NPoints; j += 52) s.Series[0][j] = -1111;
      TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::CreateEmpty(2, s.Names, 1, 52, 200, 168, 2);
      EXPECT_THROW_MSG(GaussianiseForIdentification(testutil::InDir(""), place, s, model, 0, 0, 0, 200, TGaussRule{}), Exception, c.msg);
      EXPECT_FALSE(testutil::Exists(dir.file("series_gaussianas.xlt")));
    }
}

// A monthly series of `years` years: a seasonal cycle plus a spread.
TSeriesDeDatos MonthlySeries(int32_t years) {
  return testdata::BuildSeries({"T"}, 12 * years, 12, 730, {1990, 1, 1, 0, 0, 0}, [](int32_t, int32_t j) {
    return 25 + 3 * std::sin(j * M_PI / 6) + std::fmod(j * 0.618034, 1.0);
  });
}

TEST(Gaussianise, WarnsOfSmallOrWideSeasonsAndOffVariance) {
  struct Case {
    int32_t years, w;
    bool few, wide;
  } cases[] = {
      {6, 0, true, false},    // 6 values per season
      {6, 3, false, true},    // 42 values, but 7 of 12 months pooled
      {40, 1, false, false},  // 120 values, 3 months pooled
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    const TOutputPlace place(dir.path());
    TSeriesDeDatos s = MonthlySeries(c.years);
    TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::CreateEmpty(1, s.Names, 1, 12, 200, 730, 1);
    TCommandContext warnings;
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    GaussianiseForIdentification(warnings, place, s, model, c.w, 0, 0, 200, TGaussRule{});
    const std::string out = capturedOut.Take();
    // The variance as reported.
    const size_t at = out.find("varianza xg(1): ");
    ASSERT_NE(at, std::string::npos) << out;
    const double var = std::stod(out.substr(at + 16, 22));
    auto has = [&](const std::string& start) {
      for (const std::string& w : warnings.Warnings())
        if (w.rfind(start, 0) == 0) return true;
      return false;
    };
    SCOPED_TRACE(std::to_string(c.years) + " years, w " + std::to_string(c.w) + ", var " + std::to_string(var));
    EXPECT_EQ(has("Aviso: serie 1 (T): 12 de 12 estaciones tienen menos de 30 valores v\xE1lidos para su "
                  "deformador (el menor: 6, estaci\xF3n 1)"),
              c.few);
    EXPECT_EQ(has("Aviso: la ventana de cada estaci\xF3n (2\xB7" + std::to_string(c.w) + " + 1 = " +
                  std::to_string(2 * c.w + 1) +
                  " puntos) cubre m\xE1s de un cuarto del ciclo (12 puntos): cada deformador mezcla estaciones "
                  "vecinas. Pruebe un solapamiento menor (Overlapping, --overlapping)."),
              c.wide);
    EXPECT_EQ(has("Aviso: la varianza gaussianizada de la serie 1 (T) es "), var < 0.8 || var > 1.25);
    EXPECT_EQ(warnings.Warnings().size(), size_t{c.few} + size_t{c.wide} + size_t{var < 0.8 || var > 1.25});
  }
}

}  // namespace
}  // namespace tamboril
