/*
 * One pass over the series extends or closes the current run, and the means are taken from the
 * running sums at the end.
 */
#include "stats/drought_statistics.h"

#include <algorithm>

namespace tamboril {

TDroughtSummary DroughtRuns(const double* x, int64_t n, const std::vector<double>& thresholds,
                            int32_t firstSeason) {
  TDroughtSummary s;
  const int64_t P = static_cast<int64_t>(thresholds.size());
  if (P < 1) return s;
  double sumDuration = 0, sumDeficit = 0;
  int64_t run = 0;
  double deficit = 0;
  auto close = [&] {
    if (run == 0) return;
    ++s.Events;
    sumDuration += static_cast<double>(run);
    sumDeficit += deficit;
    s.LongestDuration = std::max(s.LongestDuration, static_cast<double>(run));
    s.LargestDeficit = std::max(s.LargestDeficit, deficit);
    run = 0;
    deficit = 0;
  };
  for (int64_t t = 0; t < n; ++t) {
    // firstSeason must be at least 1 to keep the index non-negative; with firstSeason 3 and P 12,
    // t = 10 gives 12 % 12 = 0, the first threshold.
    const double level = thresholds[static_cast<size_t>((firstSeason - 1 + t) % P)];
    if (std::isfinite(x[t]) && std::isfinite(level) && x[t] < level) {
      ++run;
      deficit += level - x[t];
    } else {
      close();
    }
  }
  // Counts a run still open at the last value.
  close();
  if (s.Events > 0) {
    s.MeanDuration = sumDuration / static_cast<double>(s.Events);
    s.MeanDeficit = sumDeficit / static_cast<double>(s.Events);
  }
  return s;
}

}  // namespace tamboril
