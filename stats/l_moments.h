// l_moments: sample L-moments and the generalised extreme-value (GEV)
// distribution fitted by them.
//
// The sample L-moments come from the unbiased probability-weighted moments
// b_r = (1/n) sum_j [(j-1)...(j-r)] / [(n-1)...(n-r)] x_(j) of the sorted
// sample: l1 = b0, l2 = 2 b1 - b0, l3 = 6 b2 - 6 b1 + b0,
// l4 = 20 b3 - 30 b2 + 12 b1 - b0, t3 = l3 / l2, t4 = l4 / l2.
//
// The GEV has F(x) = exp(-(1 - k (x - xi) / alpha)^(1/k)) (k != 0), and is
// fitted with the shape from the usual polynomial approximation (its error
// in k is below 1e-3 for -0.5 < k < 0.5)
// k = 7.8590 c + 2.9554 c^2, c = 2 / (3 + t3) - ln 2 / ln 3, then
// alpha = l2 k / ((1 - 2^-k) Gamma(1 + k)), xi = l1 - alpha (1 - Gamma(1 + k)) / k.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace tamboril {

struct TLMoments {
  int64_t n = 0;     // finite values taken
  double l1 = NAN;   // mean (n >= 1)
  double l2 = NAN;   // L-scale (n >= 2)
  double t3 = NAN;   // L-skewness (n >= 3, l2 > 0)
  double t4 = NAN;   // L-kurtosis (n >= 4, l2 > 0)
};

/// The sample L-moments of the finite values among `x`.
TLMoments SampleLMoments(std::vector<double> x);

struct TGev {
  bool Fitted = false;
  double xi = NAN, alpha = NAN, k = NAN;  // location, scale, shape
};

/// The GEV with the L-moments l1, l2 and t3 (not fitted when any is NaN,
/// l2 <= 0 or t3 outside (-1, 1)). Near k = 0 it is the Gumbel
/// distribution, alpha = l2 / ln 2, xi = l1 - 0.5772... alpha.
TGev GevFromLMoments(const TLMoments& m);

/// The value not exceeded with probability F (0 < F < 1); NaN when not
/// fitted.
double GevQuantile(const TGev& g, double F);

}  // namespace tamboril
