#include "stats/series_analysis.h"

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "testutil.h"

using namespace tamboril;

namespace {

constexpr long double kPi = 3.141592653589793238462643383279L;

std::vector<double> Noise(size_t n, uint32_t seed, double scale = 1, double offset = 0) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> g(0, 1);
  std::vector<double> v(n);
  // A little memory so that neighbouring values are correlated.
  double prev = 0;
  for (double& x : v) {
    prev = 0.6 * prev + g(gen);
    x = offset + scale * prev;
  }
  return v;
}

double PopulationMean(const std::vector<double>& x) {
  long double s = 0;
  for (double v : x) s += v;
  return static_cast<double>(s / x.size());
}

// c_l = (1/n) sum_{j < n-l} (x_j - m)(x_{j+l} - m).
double DirectAutocovariance(const std::vector<double>& x, size_t lag) {
  const double m = PopulationMean(x);
  long double s = 0;
  for (size_t j = 0; j + lag < x.size(); ++j) s += (x[j] - m) * (x[j + lag] - m);
  return static_cast<double>(s / x.size());
}

// |Y_k|^2 with Y_k = sum_j y_j exp(-i pi k j / n), the angle taken exactly
// through (k j) mod 2n.
double DirectPower(const std::vector<double>& y, size_t k) {
  const size_t n = y.size();
  long double re = 0, im = 0;
  for (size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(kPi * static_cast<long double>((k * j) % (2 * n)) / n);
    re += y[j] * std::cos(t);
    im -= y[j] * std::sin(t);
  }
  return static_cast<double>(re * re + im * im);
}

// H2f's value at k by its defining formula: |Y_0|^2/(2n)^2, 2|Y_k|^2/(2n)^2.
double DirectH2f(const std::vector<double>& y, size_t k) {
  const double nn = 2.0 * static_cast<double>(y.size());
  return (k == 0 ? 1.0 : 2.0) * DirectPower(y, k) / (nn * nn);
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

}  // namespace

TEST(Autoco, MatchesTheDirectSumAtEveryLag) {
  for (size_t n : {1, 2, 3, 7, 16, 100, 257, 1000}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = Noise(n, static_cast<uint32_t>(n), 3.0, 10.0);
    std::vector<double> c = x;
    Autoco(static_cast<int32_t>(n), c.data());
    const double c0 = DirectAutocovariance(x, 0);
    const double tol = 1e-12 * std::max(c0, 1e-300);
    for (size_t l = 0; l < n; ++l) EXPECT_NEAR(c[l], DirectAutocovariance(x, l), tol) << "lag " << l;
    // c0 is the population variance (divisor n).
    const double m = PopulationMean(x);
    long double ss = 0;
    for (double v : x) ss += (v - m) * (v - m);
    EXPECT_NEAR(c[0], static_cast<double>(ss / n), tol);
  }
  double one[1] = {42};
  Autoco(1, one);
  EXPECT_EQ(one[0], 0);
}

TEST(Autoco, ConstantSeriesGivesZeros) {
  for (double level : {0.0, 1.0, 1234.567, -3e6}) {
    std::vector<double> x(501, level);
    Autoco(static_cast<int32_t>(x.size()), x.data());
    EXPECT_LT(MaxAbs(x), 1e-20 + 1e-24 * level * level) << level;
  }
}

TEST(Autoco, MillionValuesAgainstTheDirectSum) {
  const size_t n = 1000000;
  const std::vector<double> x = Noise(n, 7, 2.0, -5.0);
  std::vector<double> c = x;
  Autoco(static_cast<int32_t>(n), c.data());
  const double c0 = DirectAutocovariance(x, 0);
  for (size_t lag : {0, 1, 2, 17, 1000, 123456, 999999})
    EXPECT_NEAR(c[lag], DirectAutocovariance(x, lag), 1e-12 * c0) << lag;
}

TEST(H2f, MatchesTheDirectFormula) {
  for (size_t n : {1, 2, 3, 5, 16, 33, 100}) {
    SCOPED_TRACE(n);
    const std::vector<double> y = Noise(n, 100u + static_cast<uint32_t>(n), 1.5, 0.5);
    std::vector<double> p = y;
    H2f(static_cast<int32_t>(n), p.data());
    const double tol = 1e-13 * DirectH2f(y, 0) + 1e-13 * MaxAbs(y) * MaxAbs(y);
    for (size_t k = 0; k < n; ++k) EXPECT_NEAR(p[k], DirectH2f(y, k), tol) << "k " << k;
  }
}

TEST(H2f, MillionValuesAgainstTheDirectFormula) {
  const size_t n = 1000000;
  const std::vector<double> y = Noise(n, 11);
  std::vector<double> p = y;
  H2f(static_cast<int32_t>(n), p.data());
  double top = 0;
  for (size_t k : {0, 1, 5, 1000, 250000, 999999}) top = std::max(top, DirectH2f(y, k));
  for (size_t k : {0, 1, 5, 1000, 250000, 999999}) EXPECT_NEAR(p[k], DirectH2f(y, k), 1e-11 * top) << k;
}

TEST(AutocoH2f, StorageThatCannotBeObtainedFailsWithTheMessage) {
  double x[1] = {1};
  EXPECT_THROW_MSG(Autoco(INT32_MAX, x), Exception, "AUTOCO: No hay suficiente Memoria");
  EXPECT_THROW_MSG(H2f(INT32_MAX, x), Exception, "AUTOCO: No hay suficiente Memoria");
  EXPECT_EQ(x[0], 1);
}

namespace {
// Rescaled range of the whole block 1, 2, ..., 8: the cumulative deviations
// fall to -8 and return to 0, the population deviation is sqrt(5.25).
const double kRamp8 = 8 / std::sqrt(5.25);

struct THurstCase {
  const char* name;
  std::vector<double> values;
  std::vector<double> rs;  // expected mean rescaled range per level
  bool fitted;
};

std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::vector<double> kUp = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<double> kDown = {8, 7, 6, 5, 4, 3, 2, 1};
}  // namespace

TEST(THurst_Rescaled, LevelsOfHandComputedSeries) {
  const THurstCase cases[] = {
      // n = 16: RS(16) of the whole, RS(8) = the halves' mean.
      {"up-down", Concat(kUp, kDown), {16 / std::sqrt(5.25), kRamp8}, true},
      // The constant second half adds nothing but counts in the divisor.
      {"ramp then constant", Concat(kUp, std::vector<double>(8, 4.5)), {32 / std::sqrt(42.0), kRamp8 / 2}, true},
      // Every block of 8 constant: the ladder stops there (m = 32, 16 kept).
      {"steps of 8",
       Concat(Concat(std::vector<double>(8, 1), std::vector<double>(8, 2)),
              Concat(std::vector<double>(8, 3), std::vector<double>(8, 4))),
       {-1, -1},  // (levels not checked by value: -1)
       true},
      // One level only: 8 values; halves constant stop at the second level.
      {"eight values", kUp, {kRamp8}, false},
      {"constant halves", Concat(std::vector<double>(8, 1), std::vector<double>(8, 2)), {-1}, false},
      // No level: fewer than 8 values, or constant from the first level on.
      {"seven values", {1, 2, 3, 4, 5, 6, 7}, {}, false},
      {"constant", std::vector<double>(16, 0.1), {}, false},
      // Equal values whose mean is off by a rounding (16 x 20.3 leaves a
      // deviation of 3.6e-15, above the machine epsilon) are still constant.
      {"constant 20.3", std::vector<double>(16, 20.3), {}, false},
      {"halves of 20.3 and 1234.567", Concat(std::vector<double>(16, 20.3), std::vector<double>(16, 1234.567)), {-1}, false},
  };
  for (const THurstCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.values.size());
    const THurst_Rescaled h(c.values.data(), n);
    ASSERT_EQ(h.logN.Count(), static_cast<int32_t>(c.rs.size()));
    ASSERT_EQ(h.logRS.Count(), h.logN.Count());
    int32_t m = n;
    for (int32_t r = 1; r <= h.logN.Count(); ++r, m /= 2) {
      EXPECT_DOUBLE_EQ(h.logN.Get(r), std::log2(m));
      if (c.rs[r - 1] > 0) {
        EXPECT_NEAR(h.logRS.Get(r), std::log2(c.rs[r - 1]), 1e-14);
      }
    }
    EXPECT_EQ(h.Fitted(), c.fitted);
    if (!c.fitted) {
      EXPECT_EQ(h.slope, 0);
      EXPECT_EQ(h.intercept, 0);
    }
  }
  // The up-down series lies on a line of slope 1 exactly.
  const std::vector<double> ud = Concat(kUp, kDown);
  const THurst_Rescaled h(ud.data(), 16);
  EXPECT_NEAR(h.slope, 1, 1e-13);
  EXPECT_NEAR(h.intercept, -0.5 * std::log2(5.25), 1e-13);
  EXPECT_NEAR(h.rmsResidual, 0, 1e-13);
}

TEST(THurst_Rescaled, HundredValuesIgnoreTheTailAndFitByLeastSquares) {
  std::vector<double> x = Noise(100, 5);
  const THurst_Rescaled h(x.data(), 100);
  ASSERT_EQ(h.logN.Count(), 4);
  const int32_t sizes[] = {100, 50, 25, 12};
  for (int32_t r = 1; r <= 4; ++r) EXPECT_DOUBLE_EQ(h.logN.Get(r), std::log2(sizes[r - 1]));
  // m = 12: eight blocks over the first 96 values, their mean.
  double sum = 0;
  for (int b = 0; b < 8; ++b) sum += THurst_Rescaled::MeanRescaledRange(x.data() + 12 * b, 12, 12);
  EXPECT_NEAR(h.logRS.Get(4), std::log2(sum / 8), 1e-14);
  // Changing the last 4 values leaves the m = 12 level alone (the blocks
  // of 100, 50 and 25 cover them).
  std::vector<double> y = x;
  for (int j = 96; j < 100; ++j) y[j] += 50;
  const THurst_Rescaled g(y.data(), 100);
  EXPECT_EQ(g.logRS.Get(4), h.logRS.Get(4));
  for (int32_t r = 1; r <= 3; ++r) EXPECT_NE(g.logRS.Get(r), h.logRS.Get(r)) << r;

  // The fit: ordinary least squares through the four points.
  double mx = 0, my = 0;
  for (int32_t r = 1; r <= 4; ++r) {
    mx += h.logN.Get(r) / 4;
    my += h.logRS.Get(r) / 4;
  }
  double sxy = 0, sxx = 0;
  for (int32_t r = 1; r <= 4; ++r) {
    sxy += (h.logN.Get(r) - mx) * (h.logRS.Get(r) - my);
    sxx += (h.logN.Get(r) - mx) * (h.logN.Get(r) - mx);
  }
  const double slope = sxy / sxx, intercept = my - slope * mx;
  EXPECT_NEAR(h.slope, slope, 1e-12);
  EXPECT_NEAR(h.intercept, intercept, 1e-12);
  double ss = 0;
  for (int32_t r = 1; r <= 4; ++r) ss += std::pow(slope * h.logN.Get(r) + intercept - h.logRS.Get(r), 2);
  EXPECT_NEAR(h.rmsResidual, std::sqrt(ss / 4), 1e-12);
}

TEST(THurst_Rescaled, NoValuesAndLongSeries) {
  const THurst_Rescaled none(nullptr, 100);
  EXPECT_EQ(none.logN.Count(), 0);
  EXPECT_FALSE(none.Fitted());
  const double one = 1;
  const THurst_Rescaled zero(&one, 0);
  EXPECT_EQ(zero.logRS.Count(), 0);

  // Longer than 2^20 + 1 values: every level of the ladder is computed.
  const int32_t n = (1 << 21) + 5;
  const std::vector<double> x = Noise(static_cast<size_t>(n), 3);
  const THurst_Rescaled h(x.data(), n);
  EXPECT_EQ(THurst_Rescaled::PlannedLevels(n), 19);
  ASSERT_EQ(h.logN.Count(), 19);
  EXPECT_DOUBLE_EQ(h.logN.Get(19), 3);
  EXPECT_NEAR(h.logRS.Get(19), std::log2(THurst_Rescaled::MeanRescaledRange(x.data(), n, 8)), 1e-14);
  EXPECT_TRUE(h.Fitted());
  EXPECT_GT(h.slope, 0.3);
  EXPECT_LT(h.slope, 1.0);
}
