// Distributions: the subtractive generator, the tabulated normal, the
// empirical distribution (in whichever configuration this test is built)
// and the Weibull fit.
#include "stats/distributions.h"

#include <cmath>
#include <vector>

#include "core/configuration.h"
#include "core/errors.h"
#include "testutil.h"

namespace tamboril {
namespace {

TVectR Vec(std::initializer_list<double> v) { return testutil::V(v); }

double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST(TMadreUniforme, SeedsGiveTheirSequences) {
  TMadreUniforme u(31);
  EXPECT_DOUBLE_EQ(u.Draw(), 0.227332288);
  EXPECT_DOUBLE_EQ(u.Draw(), 0.478430118);
  EXPECT_DOUBLE_EQ(u.Draw(), 0.990534977);

  // Equal seeds give equal sequences; SetSeed restarts at the next draw.
  TMadreUniforme v(31);
  std::vector<double> first;
  for (int i = 0; i < 200; ++i) first.push_back(v.Draw());
  v.SetSeed(31);
  for (int i = 0; i < 200; ++i) {
    const double x = v.Draw();
    ASSERT_EQ(x, first[i]) << i;
    ASSERT_GE(x, 0);
    ASSERT_LE(x, 0.999999999);
    // Values are multiples of 1e-9.
    ASSERT_NEAR(x * 1e9, std::round(x * 1e9), 1e-6);
  }

  TMadreUniforme zero(0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(zero.Draw(), 0.0);
}

TEST(NormalTable, EveryEntryIsPhiRoundedToSixDecimals) {
  // NormalCdf(k / 100) is T[k] up to the rounding of k / 100 * 100.
  for (int k = 0; k < 369; ++k) {
    const double expected = std::round(Phi(k / 100.0) * 1e6) / 1e6;
    ASSERT_NEAR(NormalCdf(k / 100.0), expected, 1e-12) << "k = " << k;
  }
  EXPECT_EQ(NormalCdf(0.01), 0.503989);
  // T[369], reached only as the limit below 3.69.
  EXPECT_NEAR(NormalCdf(3.6899999999), 0.999888, 1e-12);
  EXPECT_EQ(std::round(Phi(3.69) * 1e6) / 1e6, 0.999888);
}

TEST(NormalTable, CdfAndQuantileValues) {
  struct Case {
    double x, cdf;
  };
  const Case cdf[] = {{0, 0.5},       {1.5, 0.933193}, {-1.5, 0.066807}, {1.234, 0.8913954},
                      {3.69, 1},      {4, 1},          {1e300, 1},       {-3.69, 0},
                      {-5, 0},        {-1e300, 0}};
  for (const Case& c : cdf) EXPECT_NEAR(NormalCdf(c.x), c.cdf, 1e-12) << "x = " << c.x;
  EXPECT_EQ(NormalCdf(3.69), 1.0);
  EXPECT_EQ(NormalCdf(-3.69), 0.0);

  const Case quantile[] = {{0.5, 0},       {0.975, 1.959966}, {0.025, -1.959966}, {0.99995, 3.69},
                           {1, 3.69},      {0.00001, -3.69},  {0, -3.69}};
  for (const Case& c : quantile) EXPECT_NEAR(NormalQuantile(c.x), c.cdf, 5e-7) << "p = " << c.x;
  EXPECT_EQ(NormalQuantile(0.5), 0.0);
  EXPECT_EQ(NormalQuantile(1), 3.69);
  EXPECT_EQ(NormalQuantile(0), -3.69);
}

// The quantile by the table scan as it is described: the first i in 0..368
// with T[i + 1] >= q.
double ScanQuantile(double p) {
  auto T = [](int k) { return std::round(Phi(k / 100.0) * 1e6) / 1e6; };
  const bool positive = p >= 0.5;
  const double q = positive ? p : 1 - p;
  double z = 3.69;
  for (int i = 0; i <= 368; ++i)
    if (T(i + 1) >= q) {
      z = (i + (q - T(i)) / (T(i + 1) - T(i))) * 0.01;
      break;
    }
  return positive ? z : -z;
}

TEST(NormalTable, BisectionGivesTheScanResult) {
  for (int j = 0; j <= 20000; ++j) {
    const double p = j / 20000.0;
    ASSERT_NEAR(NormalQuantile(p), ScanQuantile(p), 1e-13) << "p = " << p;
  }
  // Exactly at table entries (the >= of the scan).
  for (int k = 0; k < 370; ++k) {
    const double t = std::round(Phi(k / 100.0) * 1e6) / 1e6;
    ASSERT_NEAR(NormalQuantile(t), ScanQuantile(t), 1e-13) << "k = " << k;
    ASSERT_NEAR(NormalQuantile(t), k / 100.0, 1e-12) << "k = " << k;
  }
}

TEST(Tf_ddp_GaussianaNormal, DrawAdvancesTheSharedSourceOnce) {
  TMadreUniforme source(31);
  Tf_ddp_GaussianaNormal g(&source, 31);
  EXPECT_EQ(g.Draw(), NormalQuantile(0.227332288));
  EXPECT_DOUBLE_EQ(source.Draw(), 0.478430118);
  EXPECT_EQ(g.Area(1.5), NormalCdf(1.5));
  EXPECT_EQ(g.Quantile(0.975), NormalQuantile(0.975));

  // Without a source it creates its own, seeded with its seed.
  Tf_ddp_GaussianaNormal own(nullptr, 31);
  EXPECT_EQ(own.Draw(), NormalQuantile(0.227332288));
}

TEST(Tf_ddp_VectDeMuestras, CreationSortsTheSamples) {
  Tf_ddp_VectDeMuestras d(Vec({5, 2, 1, 2, 2}), 31, nullptr);
  ASSERT_EQ(d.Count(), 5);
  const double sorted[] = {1, 2, 2, 2, 5};
  for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(d.Samples().Get(i), sorted[i - 1]);
}

// Rows with the value of the current configuration and of the earlier one.
struct EmpiricalCase {
  double arg, now, earlier;
};

double Expected(const EmpiricalCase& c) {
  if constexpr (kConfiguration.Earlier) return c.earlier;
  return c.now;
}

TEST(Tf_ddp_VectDeMuestras, AreaAndQuantileOverARunOfEqualSamples) {
  Tf_ddp_VectDeMuestras d(Vec({5, 2, 1, 2, 2}), 31, nullptr);
  const EmpiricalCase area[] = {{0.5, 0, 0},     {1, 0.2, 0.2}, {1.5, 0.3, 0.3}, {2, 0.6, 0.8},
                                {3.5, 0.9, 0.9}, {5, 1, 1},     {6, 1, 1}};
  for (const auto& c : area) EXPECT_NEAR(d.Area(c.arg), Expected(c), 1e-15) << "x = " << c.arg;
  const EmpiricalCase quantile[] = {
      {0, 1, 1}, {0.25, 2, 1}, {0.5, 2, 2}, {0.9, 3.8, 3.5}, {1, 5, 5}};
  for (const auto& c : quantile)
    EXPECT_NEAR(d.Quantile(c.arg), Expected(c), 1e-14) << "p = " << c.arg;
  // The segment index behind Area(2): the middle of the run now, its last
  // sample earlier.
  EXPECT_EQ(d.SegmentIndex(2), kConfiguration.Earlier ? 4 : 3);
  EXPECT_EQ(d.SegmentIndex(0.5), 0);
  EXPECT_EQ(d.SegmentIndex(6), 5);
}

TEST(Tf_ddp_VectDeMuestras, EqualTopSamplesAndTheQuantileRule) {
  Tf_ddp_VectDeMuestras top(Vec({1, 3, 3}), 31, nullptr);
  EXPECT_NEAR(top.Area(3), kConfiguration.Earlier ? 1.0 : 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(top.Area(2), 0.5, 1e-15);

  Tf_ddp_VectDeMuestras five(Vec({1, 2, 3, 4, 5}), 31, nullptr);
  EXPECT_NEAR(five.Quantile(0.3), Expected({0.3, 2.2, 1}), 1e-14);
  EXPECT_EQ(five.Quantile(1), 5);
  EXPECT_EQ(five.Quantile(0), 1);
  // Between distinct samples the area is interpolated: k / n at sample k.
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(five.Area(k), k / 5.0, 1e-15);
  EXPECT_NEAR(five.Area(2.25), 2.25 / 5, 1e-15);
}

TEST(Tf_ddp_VectDeMuestras, DrawIsTheQuantileOfOneUniformDraw) {
  TMadreUniforme source(31);
  Tf_ddp_VectDeMuestras d(Vec({1, 2, 3, 4, 5}), 0, &source);
  EXPECT_DOUBLE_EQ(d.Draw(), d.Quantile(0.227332288));
  EXPECT_DOUBLE_EQ(source.Draw(), 0.478430118);

  // Distributions with their own sources survive being moved around.
  std::vector<Tf_ddp_VectDeMuestras> many;
  for (int i = 0; i < 20; ++i) many.emplace_back(Vec({1, 2, 3, 4, 5}), 31, nullptr);
  for (auto& m : many) EXPECT_DOUBLE_EQ(m.Draw(), m.Quantile(0.227332288));
}

TEST(Tf_ddp_Weibull, FitsThePlottingPositionQuantiles) {
  // The plotting-position quantiles of k = 2, lambda = 3 for n = 4.
  const int n = 4;
  TVectR x(n);
  for (int i = 1; i <= n; ++i) x[i] = 3 * std::sqrt(-std::log(1 - (i - 0.5) / n));
  const double quoted[] = {1.0962584, 2.0567043, 2.9711047, 4.3260807};
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(x[i], quoted[i - 1], 1e-7);
  auto w = Tf_ddp_Weibull::Create_vmuestras(x, 0, nullptr);
  EXPECT_NEAR(w->k(), 2, 1e-13);
  EXPECT_NEAR(w->lambda(), 3, 1e-13);
  auto q = Tf_ddp_Weibull::Create_vmuestras(Vec({1.0962584, 2.0567043, 2.9711047, 4.3260807}), 0, nullptr);
  EXPECT_NEAR(q->k(), 2, 1e-6);
  EXPECT_NEAR(q->lambda(), 3, 1e-6);
  // Closed forms of the fitted distribution.
  EXPECT_NEAR(w->Cdf(3), 1 - std::exp(-1.0), 1e-12);
  EXPECT_NEAR(w->Quantile(1 - std::exp(-1.0)), 3, 1e-12);
  EXPECT_EQ(w->Cdf(0), 0);
  EXPECT_EQ(w->Quantile(0), 0);
  EXPECT_NEAR(w->Density(3), std::exp(-1.0) * 2 / 3, 1e-12);

  auto u = Tf_ddp_Weibull::Create_vmuestras(Vec({1, 2, 3, 4}), 0, nullptr);
  EXPECT_NEAR(u->k(), 1.940198, 1e-6);
  EXPECT_NEAR(u->lambda(), 2.884625, 1e-6);
}

TEST(Tf_ddp_Weibull, FailuresOfTheFit) {
  // Equal samples: a singular system, whatever the rounding of the pivots
  // (for 2, 2, 2 the last pivot is not exactly 0).
  for (double v : {2.0, 5.0, 0.37})
    EXPECT_THROW_MSG(Tf_ddp_Weibull::Create_vmuestras(Vec({v, v, v}), 0, nullptr), Exception,
                     "Imposible invertir sistema Tf_ddp_Weibull.Create_vmuetras en fddp");
  EXPECT_THROW_MSG(Tf_ddp_Weibull::Create_vmuestras(Vec({5}), 0, nullptr), Exception,
                   "Imposible invertir sistema Tf_ddp_Weibull.Create_vmuetras en fddp");
  ClearFloatingPoint();
  EXPECT_THROW_MSG(Tf_ddp_Weibull::Create_vmuestras(Vec({0, 1, 2}), 0, nullptr), EMathError, "Division by zero");
  EXPECT_THROW_MSG(Tf_ddp_Weibull::Create_vmuestras(Vec({-1, 1, 2}), 0, nullptr), EMathError,
                   "Invalid floating point operation");
  // The error is reported once: the next fit starts clean.
  EXPECT_NO_THROW(Tf_ddp_Weibull::Create_vmuestras(Vec({1, 2, 3}), 0, nullptr));
}

}  // namespace
}  // namespace tamboril
