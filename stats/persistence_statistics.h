// persistence_statistics: what a series carries from one step, and one
// cycle, to the next: autocorrelation at several lags of the series with
// its seasonal cycle removed, and the values of whole cycles (totals,
// maxima, minima); and the flow-duration curve. Missing values are NaN
// (not finite) throughout and are left out.
#pragma once

#include <cstdint>
#include <vector>

namespace tamboril {

/// x[0 .. n-1] standardised by season: (x_t - m_s) / s_s with the mean m_s
/// and standard deviation s_s (n - 1) of the finite values of season s of
/// x; value t has season ((firstSeason - 1 + t) mod P) + 1. A value whose
/// season has fewer than two values or no spread becomes NaN.
std::vector<double> SeasonallyStandardised(const double* x, int64_t n, int32_t P, int32_t firstSeason);

/// Autocorrelations r_1 .. r_maxLag of z: r_l = c_l / c_0 with
/// c_l = (1/n) sum (z_t - m)(z_{t+l} - m) over the pairs where both are
/// finite, m and n from the finite values. NaN where it cannot be computed.
std::vector<double> LaggedAutocorrelations(const std::vector<double>& z, int32_t maxLag);

/// What a whole cycle gives (CycleValues).
enum class TCycleValue { Total, Maximum, Minimum };

/// One value per complete cycle of x[0 .. n-1] (P values from a value of
/// season 1; value t has season ((firstSeason - 1 + t) mod P) + 1): its
/// total, maximum or minimum; NaN for a cycle with a missing value.
std::vector<double> CycleValues(const double* x, int64_t n, int32_t P, int32_t firstSeason, TCycleValue what);

/// The value exceeded with probability p by the finite values of x (the
/// (1 - p)-quantile, interpolated as QuantileSorted); NaN when none.
/// `sorted` must hold those values in increasing order.
double ExceedanceQuantile(const std::vector<double>& sorted, double p);

/// Mean, standard deviation (n - 1) and lag-1 correlation (Pearson, of the
/// consecutive finite pairs) of the finite values of v.
struct TMeanSdR1 {
  double mean, sd, r1;
};
TMeanSdR1 MeanSdR1(const std::vector<double>& v);

}  // namespace tamboril
