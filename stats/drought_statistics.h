// drought_statistics: droughts by run theory. A drought is a run of
// consecutive values below a threshold; its duration is the number of
// values in the run and its deficit the sum of (threshold - value) over
// them. A missing value (not finite) ends a run and is not part of one.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace tamboril {

struct TDroughtSummary {
  int64_t Events = 0;            // runs below the threshold
  double MeanDuration = NAN;     // mean run length (NaN without runs)
  double LongestDuration = 0;    // longest run (0 without runs)
  double MeanDeficit = NAN;      // mean deficit (NaN without runs)
  double LargestDeficit = 0;     // largest deficit (0 without runs)
};

/// The runs of x[0 .. n-1] below the threshold of their season: value t has
/// season ((firstSeason - 1 + t) mod P) + 1 and threshold
/// thresholds[season - 1] (P = thresholds.size() >= 1).
TDroughtSummary DroughtRuns(const double* x, int64_t n, const std::vector<double>& thresholds,
                            int32_t firstSeason);

}  // namespace tamboril
