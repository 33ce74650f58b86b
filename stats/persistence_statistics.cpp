/*
 * Reduces a seasonal series with gaps to standardised values, lagged autocorrelations, whole-cycle
 * values and summary figures. The routines share no state and can be called in any order. A value
 * that is not finite counts as a gap, and a result without enough data behind it is NaN rather
 * than an error. Quantiles and Pearson's correlation are taken from the sample statistics.
 */
#include "stats/persistence_statistics.h"

#include <algorithm>
#include <cmath>

#include "stats/sample_statistics.h"

namespace tamboril {

std::vector<double> SeasonallyStandardised(const double* x, int64_t n, int32_t P, int32_t firstSeason) {
  std::vector<double> sum(static_cast<size_t>(P)), sum2(static_cast<size_t>(P)), count(static_cast<size_t>(P));
  // Seasons are 0-based here: with P = 12 and firstSeason = 11, t = 0 gives 10 and t = 2 wraps to
  // 0.
  auto seasonOf = [&](int64_t t) { return static_cast<size_t>((firstSeason - 1 + t) % P); };
  for (int64_t t = 0; t < n; ++t)
    if (std::isfinite(x[t])) {
      sum[seasonOf(t)] += x[t];
      count[seasonOf(t)] += 1;
    }
  // From here on sum holds the season means, which the second pass needs complete before it can
  // take deviations.
  for (size_t s = 0; s < sum.size(); ++s)
    if (count[s] > 0) sum[s] /= count[s];
  for (int64_t t = 0; t < n; ++t)
    if (std::isfinite(x[t])) {
      const double d = x[t] - sum[seasonOf(t)];
      sum2[seasonOf(t)] += d * d;
    }
  std::vector<double> z(static_cast<size_t>(n), NAN);
  for (int64_t t = 0; t < n; ++t) {
    const size_t s = seasonOf(t);
    if (!std::isfinite(x[t]) || count[s] < 2 || !(sum2[s] > 0)) continue;
    z[static_cast<size_t>(t)] = (x[t] - sum[s]) / std::sqrt(sum2[s] / (count[s] - 1));
  }
  return z;
}

std::vector<double> LaggedAutocorrelations(const std::vector<double>& z, int32_t maxLag) {
  std::vector<double> r(static_cast<size_t>(std::max(0, maxLag)), NAN);
  double m = 0, cnt = 0;
  for (double v : z)
    if (std::isfinite(v)) m += v, cnt += 1;
  if (cnt < 2) return r;
  m /= cnt;
  double c0 = 0;
  for (double v : z)
    if (std::isfinite(v)) c0 += (v - m) * (v - m);
  if (!(c0 > 0)) return r;
  const size_t n = z.size();
  for (int32_t l = 1; l <= maxLag; ++l) {
    // Lags as long as the series have no pairs, so they keep their NaN.
    if (static_cast<size_t>(l) >= n) break;
    double c = 0;
    for (size_t t = 0; t + static_cast<size_t>(l) < n; ++t) {
      const double a = z[t], b = z[t + static_cast<size_t>(l)];
      if (std::isfinite(a) && std::isfinite(b)) c += (a - m) * (b - m);
    }
    // The 1/n factors cancel. Pairs lost to gaps are missing from c but not made up for in c0,
    // which pulls r towards 0.
    r[static_cast<size_t>(l - 1)] = c / c0;
  }
  return r;
}

std::vector<double> CycleValues(const double* x, int64_t n, int32_t P, int32_t firstSeason, TCycleValue what) {
  std::vector<double> out;
  // The first value of season 1.
  const int64_t start = (P - (firstSeason - 1) % P) % P;
  // With P = 12 and firstSeason = 11 the first cycle starts at t = 2; an incomplete cycle at
  // either end is dropped.
  for (int64_t c = start; c + P <= n; c += P) {
    // No comparison touches a missing value: it would raise the invalid flag.
    bool missing = false;
    for (int64_t t = c; t < c + P; ++t) missing = missing || !std::isfinite(x[t]);
    if (missing) {
      out.push_back(NAN);
      continue;
    }
    double v = what == TCycleValue::Total ? 0.0 : x[c];
    for (int64_t t = c; t < c + P; ++t) {
      if (what == TCycleValue::Total) v += x[t];
      else if (what == TCycleValue::Maximum) v = std::max(v, x[t]);
      else v = std::min(v, x[t]);
    }
    out.push_back(v);
  }
  return out;
}

double ExceedanceQuantile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return NAN;
  return QuantileSorted(sorted, 1 - p);
}

TMeanSdR1 MeanSdR1(const std::vector<double>& v) {
  TMeanSdR1 r{NAN, NAN, NAN};
  double m = 0, cnt = 0;
  for (double x : v)
    if (std::isfinite(x)) m += x, cnt += 1;
  if (cnt < 1) return r;
  r.mean = m / cnt;
  if (cnt >= 2) {
    double s2 = 0;
    for (double x : v)
      if (std::isfinite(x)) s2 += (x - r.mean) * (x - r.mean);
    r.sd = std::sqrt(s2 / (cnt - 1));
  }
  std::vector<double> a, b;
  // Pairs are formed on the original positions, so values on either side of a gap are not joined:
  // 1, 2, NaN, 4, 5 gives (2, 1) and (5, 4).
  for (size_t t = 1; t < v.size(); ++t)
    if (std::isfinite(v[t]) && std::isfinite(v[t - 1])) {
      a.push_back(v[t]);
      b.push_back(v[t - 1]);
    }
  r.r1 = Correlation(a, b);
  return r;
}

}  // namespace tamboril
