// Ensemble scores against the closed form of a normal forecast, against
// their definitions computed directly, and the rank histogram of a
// calibrated forecast.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "stats/counter_random.h"
#include "stats/distributions.h"
#include "stats/forecast_scores.h"

using namespace tamboril;

namespace {

// E|X - y| - E|X - X'| / 2 over the members, by the double sum.
double DirectCrps(const std::vector<double>& x, double y) {
  double a = 0, b = 0;
  for (double u : x) a += std::fabs(u - y);
  for (double u : x)
    for (double v : x) b += std::fabs(u - v);
  const double n = static_cast<double>(x.size());
  return a / n - b / (2 * n * n);
}

}  // namespace

TEST(Crps, EnsembleOfNormalQuantilesTendsToTheClosedForm) {
  // CRPS(N(mu, s^2), y) = s (z (2 Phi(z) - 1) + 2 phi(z) - 1 / sqrt(pi)).
  const double mu = 3, s = 2;
  const int n = 20000;
  for (double y : {3.0, 4.5, -1.0, 9.0}) {
    std::vector<double> x;
    for (int i = 1; i <= n; ++i) x.push_back(mu + s * NormalQuantile((i - 0.5) / n));
    const double z = (y - mu) / s;
    const double want = s * (z * (2 * NormalCdf(z) - 1) + 2 * std::exp(-z * z / 2) / std::sqrt(2 * M_PI) -
                             1 / std::sqrt(M_PI));
    EXPECT_NEAR(EnsembleCrps(x, y), want, 1e-4) << y;
  }
}

TEST(Crps, EqualsTheDoubleSum) {
  TCounterUniform u(7, 1);
  std::vector<double> x;
  for (int i = 0; i < 37; ++i) x.push_back(5 * u.Draw() - 1);
  for (double y : {-3.0, 0.2, 1.7, 8.0}) {
    std::vector<double> work = x;
    EXPECT_NEAR(EnsembleCrps(work, y), DirectCrps(x, y), 1e-13) << y;
  }
}

TEST(EnergyScore, EqualsTheDoubleSumAndTheCrpsInOneDimension) {
  TCounterUniform u(7, 2);
  const int d = 3, n = 25;
  std::vector<double> x;
  for (int i = 0; i < n * d; ++i) x.push_back(u.Draw());
  const std::vector<double> y = {0.3, 0.9, 0.1};
  double a = 0, b = 0;
  auto norm = [&](const double* p, const double* q) {
    double s = 0;
    for (int i = 0; i < d; ++i) s += (p[i] - q[i]) * (p[i] - q[i]);
    return std::sqrt(s);
  };
  for (int m = 0; m < n; ++m) {
    a += norm(&x[static_cast<size_t>(m * d)], y.data());
    for (int k = 0; k < n; ++k) b += norm(&x[static_cast<size_t>(m * d)], &x[static_cast<size_t>(k * d)]);
  }
  EXPECT_NEAR(EnergyScore(x, y, d), a / n - b / (2.0 * n * n), 1e-13);
  std::vector<double> one(x.begin(), x.begin() + n);
  EXPECT_NEAR(EnergyScore(one, {0.4}, 1), DirectCrps(one, 0.4), 1e-13);
}

TEST(VariogramScore, WorkedByHand) {
  // Two members of two components, p = 1: |y1 - y2| = 2, the members' mean
  // |x1 - x2| = (1 + 3) / 2 = 2: score 0. With y = (0, 5): (5 - 2)^2 = 9.
  const std::vector<double> x = {0, 1, 0, 3};
  EXPECT_DOUBLE_EQ(VariogramScore(x, {1, 3}, 2, 1), 0);
  EXPECT_DOUBLE_EQ(VariogramScore(x, {0, 5}, 2, 1), 9);
  EXPECT_DOUBLE_EQ(VariogramScore({1, 2}, {0}, 1, 0.5), 0);
}

TEST(RankHistogram, CalibratedForecastIsFlatWithinItsSamplingError) {
  // The observation and the 19 members come from one distribution: every
  // PIT bin is equally likely. Chi-square with 9 degrees of freedom below
  // 27.88 (the 0.1 % point).
  const int cases = 5000, members = 19, bins = 10;
  std::vector<int> counts(bins);
  TCounterUniform u(11, 3);
  for (int c = 0; c < cases; ++c) {
    std::vector<double> x;
    for (int m = 0; m < members; ++m) x.push_back(NormalQuantile(u.Draw()));
    std::sort(x.begin(), x.end());
    ++counts[static_cast<size_t>(PitBin(x, NormalQuantile(u.Draw()), bins))];
  }
  double chi2 = 0;
  const double e = double(cases) / bins;
  for (int k : counts) chi2 += (k - e) * (k - e) / e;
  EXPECT_LT(chi2, 27.88);
  // A forecast biased low puts the observations in the top bins.
  std::vector<double> low = {-3, -2, -1};
  EXPECT_EQ(PitBin(low, 0.5, bins), bins - 1);
  EXPECT_EQ(PitBin(low, -5, bins), 0);
}
