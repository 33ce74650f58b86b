// Quantiles, correlations and season statistics against values worked out
// by hand.
#include "stats/sample_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "testutil.h"

using namespace tamboril;

namespace {

TVectR Vect(const std::vector<double>& v) {
  TVectR x(static_cast<int32_t>(v.size()));
  for (size_t k = 0; k < v.size(); ++k) x[static_cast<int32_t>(k + 1)] = v[k];
  return x;
}

}  // namespace

TEST(SampleStatistics, QuantileInterpolatesBetweenTheSortedSamples) {
  struct TCase {
    std::vector<double> s;
    double q, expected;
  };
  const TCase cases[] = {
      {{7}, 0.0, 7},           {{7}, 0.95, 7},          {{1, 2, 4, 8, 16}, 0.0, 1},
      {{1, 2, 4, 8, 16}, 0.5, 4},  // position 2
      {{1, 2, 4, 8, 16}, 0.625, 6},  // position 2.5
      {{1, 2, 4, 8, 16}, 0.95, 14.4},  // position 3.8
      {{1, 2, 4, 8, 16}, 1.0, 16}, {{0, 10}, 0.05, 0.5},
  };
  for (const TCase& c : cases) EXPECT_NEAR(QuantileSorted(c.s, c.q), c.expected, 1e-12) << c.q;
}

TEST(SampleStatistics, FiniteSpreadLeavesOutWhatIsNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {NAN, 30, -inf, 10, 20, inf, 0, 40};
  const std::array<double, 3> s = FiniteSpread(v);
  EXPECT_DOUBLE_EQ(s[0], 2);  // position 0.2 among 0 10 20 30 40
  EXPECT_DOUBLE_EQ(s[1], 20);
  EXPECT_DOUBLE_EQ(s[2], 38);
  EXPECT_EQ(v, (std::vector<double>{0, 10, 20, 30, 40}));
  std::vector<double> none = {NAN, inf};
  EXPECT_TRUE(std::isnan(FiniteSpread(none)[1]));
}

TEST(SampleStatistics, CorrelationOfPairs) {
  EXPECT_DOUBLE_EQ(Correlation({1, 2, 3, 4}, {3, 5, 7, 9}), 1);
  EXPECT_DOUBLE_EQ(Correlation({1, 2, 3, 4}, {4, 3, 2, 1}), -1);
  // Deviations (-1, 0, 1) and (-1, 2, -1): covariance 0.
  EXPECT_NEAR(Correlation({1, 2, 3}, {1, 4, 1}), 0, 1e-15);
  // Deviations (-1.5, -0.5, 0.5, 1.5) and (-1, -1, 1, 1): 4 / sqrt(5 * 4).
  EXPECT_NEAR(Correlation({1, 2, 3, 4}, {0, 0, 2, 2}), 4 / std::sqrt(20.0), 1e-15);
  EXPECT_TRUE(std::isnan(Correlation({1}, {2})));
  EXPECT_TRUE(std::isnan(Correlation({1, 2, 3}, {5, 5, 5})));
}

// Season 1 of two: the values 1, 2, 3, 10 at points 1, 3, 5, 7 (and a gap
// at point 9); season 2 holds 0, 5, -1, 7 at points 2, 4, 6, 8.
TEST(SampleStatistics, SeasonStatisticsLeaveOutTheGaps) {
  const TVectR x = Vect({1, 0, 2, 5, 3, -1, 10, 7, -1111});
  std::vector<double> w1, w2;
  const TSeasonStats s = SeasonStats(x, 2, 1, -1111, w1, w2);
  EXPECT_EQ(s.n, 4);
  EXPECT_DOUBLE_EQ(s.mean, 4);
  EXPECT_DOUBLE_EQ(s.sd, std::sqrt(50.0 / 3));  // squared deviations 9 4 1 36
  EXPECT_DOUBLE_EQ(s.skew, 45 / std::pow(12.5, 1.5));  // cubed deviations -27 -8 -1 216
  EXPECT_DOUBLE_EQ(s.q05, 1.15);
  EXPECT_DOUBLE_EQ(s.q50, 2.5);
  EXPECT_DOUBLE_EQ(s.q95, 8.95);
  // Pairs with the point before: (2, 0), (3, 5), (10, -1); point 1 has none.
  EXPECT_DOUBLE_EQ(s.r1, Correlation({2, 3, 10}, {0, 5, -1}));

  const TSeasonStats all = SeasonStats(x, 2, 1, -HUGE_VAL, w1, w2);
  EXPECT_EQ(all.n, 5);
  const TSeasonStats one = SeasonStats(Vect({4}), 1, 1, -HUGE_VAL, w1, w2);
  EXPECT_EQ(one.n, 1);
  EXPECT_EQ(one.mean, 4);
  EXPECT_EQ(one.q95, 4);
  EXPECT_TRUE(std::isnan(one.sd) && std::isnan(one.skew) && std::isnan(one.r1));

  // Season 2 against season 1 of the series shifted: pairs where neither
  // side is a gap.
  const TVectR y = Vect({0, 1, 0, 2, 0, -2000, 0, 4, 0});
  EXPECT_DOUBLE_EQ(SeasonCrossCorrelation(x, y, 2, 2, -1111, w1, w2), Correlation({0, 5, 7}, {1, 2, 4}));
}

// The quantiles from the order statistics alone are those of the sorted
// samples, to the bit: small and large samples, ties, levels at the ends.
TEST(SampleStatistics, QuantilesUnsortedAreThoseOfTheSortedSamples) {
  const double levels[] = {0.0, 0.05, 0.2, 0.5, 0.5, 0.8, 0.95, 0.999, 1.0};
  std::mt19937_64 rng(29);
  for (size_t n : {1, 2, 3, 5, 10, 101, 10000}) {
    for (bool ties : {false, true}) {
      std::vector<double> v(n);
      for (double& x : v) x = ties ? static_cast<double>(rng() % 4) : std::normal_distribution<double>()(rng);
      std::vector<double> sorted = v;
      std::sort(sorted.begin(), sorted.end());
      const std::vector<double> q = QuantilesUnsorted(v, levels);
      ASSERT_EQ(q.size(), std::size(levels));
      for (size_t j = 0; j < q.size(); ++j) EXPECT_EQ(q[j], QuantileSorted(sorted, levels[j])) << n << " " << levels[j];
      std::sort(v.begin(), v.end());
      EXPECT_EQ(v, sorted);  // reordered, nothing lost
    }
  }
}
