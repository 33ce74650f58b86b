/*
 * Scores an ensemble against one observation from averages over members and member pairs. The
 * functions share no state, and members must not be empty because their number is the divisor.
 */
#include "stats/forecast_scores.h"

#include <algorithm>
#include <cmath>

namespace tamboril {

double EnsembleCrps(std::vector<double>& members, double y) {
  std::sort(members.begin(), members.end());
  const double n = static_cast<double>(members.size());
  double spread = 0, miss = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    miss += std::fabs(members[i] - y);
    // Members 1, 2, 4 get weights -2, 0, 2, so spread is 6; with y = 2 the score is 3/3 - 6/9 =
    // 1/3.
    spread += (2.0 * static_cast<double>(i + 1) - n - 1) * members[i];
  }
  // sum_i sum_j |x_i - x_j| = 2 * spread.
  return miss / n - spread / (n * n);
}

double EnergyScore(const std::vector<double>& members, const std::vector<double>& y, int32_t d) {
  // d must be positive; the integer division ignores an incomplete last member.
  const size_t D = static_cast<size_t>(d), N = members.size() / D;
  auto dist = [&](const double* a, const double* b) {
    double s = 0;
    for (size_t i = 0; i < D; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
  };
  double miss = 0, pairs = 0;
  for (size_t m = 0; m < N; ++m) {
    miss += dist(&members[m * D], y.data());
    for (size_t k = m + 1; k < N; ++k) pairs += dist(&members[m * D], &members[k * D]);
  }
  const double n = static_cast<double>(N);
  // The pair sum over all i, j is twice the sum over i < j.
  return miss / n - pairs / (n * n);
}

double VariogramScore(const std::vector<double>& members, const std::vector<double>& y, int32_t d, double p) {
  const size_t D = static_cast<size_t>(d), N = members.size() / D;
  double score = 0;
  for (size_t i = 0; i < D; ++i)
    for (size_t j = i + 1; j < D; ++j) {
      // With p = 0.5, member differences 4 and 0 average to 1 and an observed difference 9 gives
      // 3, so this pair adds 4.
      double e = 0;
      for (size_t m = 0; m < N; ++m) e += std::pow(std::fabs(members[m * D + i] - members[m * D + j]), p);
      const double diff = std::pow(std::fabs(y[i] - y[j]), p) - e / static_cast<double>(N);
      score += diff * diff;
    }
  return score;
}

// The vector must be ascending for both binary searches. For 1, 2, 2, 3 and y = 2, pit is (1 + 1)
// / 4 = 0.5, bin 5 of 10.
int32_t PitBin(const std::vector<double>& sorted, double y, int32_t bins) {
  const auto lo = std::lower_bound(sorted.begin(), sorted.end(), y);
  const auto hi = std::upper_bound(lo, sorted.end(), y);
  const double below = static_cast<double>(lo - sorted.begin()), equal = static_cast<double>(hi - lo);
  const double pit = (below + 0.5 * equal) / static_cast<double>(sorted.size());
  return std::min(bins - 1, static_cast<int32_t>(pit * bins));
}

}  // namespace tamboril
