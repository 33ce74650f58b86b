/*
 * Tracks the running deficit against the demand and keeps its peak.
 */
#include "stats/storage_yield.h"

#include <algorithm>
#include <cmath>

namespace tamboril {

double SequentPeakStorage(const double* x, int64_t n, double yield) {
  double k = 0, peak = 0;
  for (int64_t t = 0; t < n; ++t) {
    if (!std::isfinite(x[t])) continue;
    // Surplus inflow cannot push the deficit below zero.
    k = std::max(0.0, k + yield - x[t]);
    peak = std::max(peak, k);
  }
  return peak;
}

}  // namespace tamboril
