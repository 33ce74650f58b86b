// Droughts by run theory, sequent-peak storage, L-moments and the GEV, and
// the persistence statistics, against values worked by hand or known in
// closed form.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "stats/drought_statistics.h"
#include "stats/l_moments.h"
#include "stats/persistence_statistics.h"
#include "stats/storage_yield.h"

using namespace tamboril;

TEST(DroughtRuns, RunsBelowTheThresholdWorkedByHand) {
  struct TCase {
    std::vector<double> x;
    std::vector<double> thresholds;
    int32_t firstSeason;
    TDroughtSummary want;
  };
  const TCase cases[] = {
      // Runs {4, 3}, {2}, {1, 1, 1}: durations 2, 1, 3; deficits 3, 3, 12.
      {{6, 4, 3, 7, 2, 8, 8, 1, 1, 1}, {5}, 1, {3, 2.0, 3, 6.0, 12}},
      // A missing value ends a run: {4}, {3}.
      {{4, NAN, 3, 9}, {5}, 1, {2, 1.0, 1, 1.5, 2}},
      // Seasonal thresholds, the first value in season 2 (threshold 1):
      // 0 (below 1), 50 (not below 10), 0 (below 1), 9 (below 10): runs
      // {0} and {0, 9}, deficits 1 and 2.
      {{0, 50, 0, 9}, {10, 1}, 2, {2, 1.5, 2, 1.5, 2}},
      // No value below: no events.
      {{5, 6, 7}, {5}, 1, {0, NAN, 0, NAN, 0}},
  };
  for (const TCase& c : cases) {
    const TDroughtSummary s = DroughtRuns(c.x.data(), static_cast<int64_t>(c.x.size()), c.thresholds, c.firstSeason);
    EXPECT_EQ(s.Events, c.want.Events);
    EXPECT_EQ(s.LongestDuration, c.want.LongestDuration);
    EXPECT_EQ(s.LargestDeficit, c.want.LargestDeficit);
    if (std::isnan(c.want.MeanDuration)) {
      EXPECT_TRUE(std::isnan(s.MeanDuration));
      EXPECT_TRUE(std::isnan(s.MeanDeficit));
    } else {
      EXPECT_DOUBLE_EQ(s.MeanDuration, c.want.MeanDuration);
      EXPECT_DOUBLE_EQ(s.MeanDeficit, c.want.MeanDeficit);
    }
  }
}

TEST(SequentPeak, StorageWorkedByHand) {
  struct TCase {
    std::vector<double> x;
    double yield, want;
  };
  const TCase cases[] = {
      // K: 0, 3, 5, 1, 4, 7.
      {{5, 1, 2, 8, 1, 1}, 4, 7},
      // Inflow always above the yield: no storage.
      {{5, 6, 7}, 4, 0},
      // The largest deficit is the one before the refill: K 2, 4, 0, 1, 2 (max 4).
      {{1, 1, 9, 2, 2}, 3, 4},
      // A missing step is skipped: the same as {1, 1, 9, 2, 2}.
      {{1, NAN, 1, 9, 2, 2}, 3, 4},
  };
  for (const TCase& c : cases)
    EXPECT_DOUBLE_EQ(SequentPeakStorage(c.x.data(), static_cast<int64_t>(c.x.size()), c.yield), c.want);
}

TEST(LMoments, SampleValuesEqualTheDefinitionOverSubsamples) {
  // l_r from the mean over every subsample of size r of the r-th difference
  // of its order statistics, worked outside the program.
  const TLMoments m = SampleLMoments({2.1, 3.7, 0.4, 5.9, 1.3, 4.4, 2.8, 7.6, NAN});
  EXPECT_EQ(m.n, 8);
  EXPECT_NEAR(m.l1, 3.525, 1e-14);
  EXPECT_NEAR(m.l2, 1.45, 1e-14);
  EXPECT_NEAR(m.t3, 0.13793103448275856, 1e-14);
  EXPECT_NEAR(m.t4, 0.10591133004926089, 1e-14);
  // 1 .. n: l1 = (n + 1) / 2, l2 = (n + 1) / 6 and no L-skewness.
  std::vector<double> u;
  for (int i = 1; i <= 101; ++i) u.push_back(i);
  const TLMoments e = SampleLMoments(u);
  EXPECT_NEAR(e.l1, 51, 1e-12);
  EXPECT_NEAR(e.l2, 102.0 / 6, 1e-12);
  EXPECT_NEAR(e.t3, 0, 1e-14);
}

TEST(Gev, FitFromTheLMomentsOfAKnownDistribution) {
  // Population L-moments of a GEV: l1 = xi + alpha (1 - G) / k,
  // l2 = alpha (1 - 2^-k) G / k, t3 = 2 (1 - 3^-k) / (1 - 2^-k) - 3, G =
  // Gamma(1 + k). The fit must give the parameters back within the error of
  // the shape's approximation (below 1e-3 for |k| < 0.5).
  for (double k : {-0.3, -0.1, 0.05, 0.2, 0.4}) {
    const double xi = 10, alpha = 2, G = std::tgamma(1 + k);
    TLMoments m;
    m.n = 100;
    m.l1 = xi + alpha * (1 - G) / k;
    m.l2 = alpha * (1 - std::pow(2.0, -k)) * G / k;
    m.t3 = 2 * (1 - std::pow(3.0, -k)) / (1 - std::pow(2.0, -k)) - 3;
    const TGev g = GevFromLMoments(m);
    ASSERT_TRUE(g.Fitted);
    EXPECT_NEAR(g.k, k, 1e-3) << k;
    EXPECT_NEAR(g.alpha, alpha, 5e-3) << k;
    EXPECT_NEAR(g.xi, xi, 5e-3) << k;
    // The 100-cycle level against the quantile function of the true GEV.
    const double want = xi + alpha / k * (1 - std::pow(-std::log(0.99), k));
    EXPECT_NEAR(GevQuantile(g, 0.99), want, 0.02 * alpha) << k;
  }
  // Gumbel: t3 = ln(9/8) / ln 2 gives k near 0 and F(x) = exp(-exp(-(x - xi) / alpha)).
  TLMoments gum;
  gum.l1 = 5 + 0.5772156649015329 * 3;
  gum.l2 = 3 * std::log(2.0);
  gum.t3 = std::log(9.0 / 8) / std::log(2.0);
  const TGev g = GevFromLMoments(gum);
  EXPECT_NEAR(g.k, 0, 1e-3);
  EXPECT_NEAR(GevQuantile(g, 0.9), 5 - 3 * std::log(-std::log(0.9)), 0.01);
  // Too few values: no fit.
  EXPECT_FALSE(GevFromLMoments(SampleLMoments({1, 2})).Fitted);
}

TEST(Persistence, AutocorrelationsOfAnAlternatingSeries) {
  // z = +1, -1, ...: mean 0, c0 = n, c_l = (-1)^l (n - l).
  const int n = 40;
  std::vector<double> z;
  for (int t = 0; t < n; ++t) z.push_back(t % 2 ? -1 : 1);
  const std::vector<double> r = LaggedAutocorrelations(z, 3);
  ASSERT_EQ(r.size(), 3u);
  for (int l = 1; l <= 3; ++l) EXPECT_NEAR(r[static_cast<size_t>(l - 1)], (l % 2 ? -1 : 1) * double(n - l) / n, 1e-15);
}

TEST(Persistence, CycleValuesStartAtSeasonOneAndSkipIncompleteCycles) {
  // P = 3, first value in season 3: the first cycle starts at index 1.
  const std::vector<double> x = {100, 1, 2, 3, 4, 5, 6, 7, NAN, 9, 10};
  const std::vector<double> tot = CycleValues(x.data(), 11, 3, 3, TCycleValue::Total);
  ASSERT_EQ(tot.size(), 3u);
  EXPECT_EQ(tot[0], 6);
  EXPECT_EQ(tot[1], 15);
  EXPECT_TRUE(std::isnan(tot[2]));
  EXPECT_EQ(CycleValues(x.data(), 11, 3, 3, TCycleValue::Maximum)[1], 6);
  EXPECT_EQ(CycleValues(x.data(), 11, 3, 3, TCycleValue::Minimum)[0], 1);
  // Standardised by season: every season's values have mean 0 and sd 1.
  std::vector<double> y;
  for (int t = 0; t < 30; ++t) y.push_back((t % 3) * 10 + (t * 7 % 5));
  const std::vector<double> s = SeasonallyStandardised(y.data(), 30, 3, 1);
  for (int season = 0; season < 3; ++season) {
    double m = 0, v = 0;
    for (int t = season; t < 30; t += 3) m += s[static_cast<size_t>(t)];
    for (int t = season; t < 30; t += 3) v += s[static_cast<size_t>(t)] * s[static_cast<size_t>(t)];
    EXPECT_NEAR(m / 10, 0, 1e-14);
    EXPECT_NEAR(v / 9, 1, 1e-14);
  }
}
