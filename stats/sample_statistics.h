// Statistics of samples and of the seasons of a series: quantiles of sorted
// samples, the correlation of paired samples, and the per-season statistics
// by which synthetic series are compared with their history.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "numeric/real_matrix.h"

namespace tamboril {

/// The q-quantile (0 <= q <= 1) of the sorted, non-empty samples `s`, read
/// between the two samples around position q * (n - 1) (0-based) by linear
/// interpolation.
double QuantileSorted(const std::vector<double>& s, double q);

/// QuantileSorted of the non-empty `v` at each of the increasing levels,
/// the same values to the bit, with only the order statistics they need
/// put in their sorted places (nth_element, not a sort). `v` is reordered.
std::vector<double> QuantilesUnsorted(std::vector<double>& v, std::span<const double> levels);

/// The 5, 50 and 95 % quantiles of the finite values among `v` (NaN when
/// there are none). `v` is left holding those values, sorted.
std::array<double, 3> FiniteSpread(std::vector<double>& v);

/// Pearson's correlation of the pairs (a[i], b[i]); NaN with fewer than two
/// pairs or when either side has no spread.
double Correlation(const std::vector<double>& a, const std::vector<double>& b);

/// Statistics of one season of a series; a statistic that cannot be
/// computed is NaN.
struct TSeasonStats {
  int32_t n = 0;      // values of the season taken
  double mean = NAN;  // mean (n >= 1)
  double sd = NAN;    // standard deviation with n - 1 (n >= 2)
  double skew = NAN;  // skewness of the population moments (n >= 2, spread)
  double q05 = NAN, q50 = NAN, q95 = NAN;  // QuantileSorted at 5, 50, 95 %
  double r1 = NAN;    // correlation of each value with the one before it
};

/// Statistics of season `s` (1-based) of series `x` with P seasons; values
/// at or below `gap` are left out (gap = -inf keeps everything), and so is
/// a pair for r1 in which either value is one. `work` and `work2` are
/// scratch space, reused from call to call.
TSeasonStats SeasonStats(const TVectR& x, int32_t P, int32_t s, double gap, std::vector<double>& work,
                         std::vector<double>& work2);

/// Lag-0 correlation of series `a` and `b` over the points of season `s`
/// (of P) where neither is at or below `gap`; `wa` and `wb` are scratch.
double SeasonCrossCorrelation(const TVectR& a, const TVectR& b, int32_t P, int32_t s, double gap,
                              std::vector<double>& wa, std::vector<double>& wb);

}  // namespace tamboril
