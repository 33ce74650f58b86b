// planner_statistics: the statistics by which a planner judges synthetic
// series against their history, per series, as one row of named values:
//   sequia         droughts by run theory below a per-season threshold:
//                  eventos, duracion_media, duracion_maxima, deficit_medio,
//                  deficit_maximo
//   sequia_anual   the same on the totals of whole cycles
//   almacenamiento sequent-peak storage for a yield of 50 .. 90 % of the
//                  history's mean: rendimiento_50 .. rendimiento_90
//   persistencia   r_1 .. r_L of the series standardised by season, hurst
//                  (rescaled-range slope of the values)
//   total_anual    media, desv, r1 of the cycle totals
//   duracion       the flow-duration curve: exc_01 .. exc_99, the value
//                  exceeded that percentage of the time
//   maximos_anuales, minimos_anuales  L-moments l1, l2, t3, t4 of the cycle
//                  maxima (minima) and the levels of a GEV fitted by them
//                  for return periods of 10, 50 and 100 cycles: retorno_10,
//                  retorno_50, retorno_100 (minima: the low levels)
// Thresholds and yields come from the history, so the history and every
// synthetic series are measured against the same ones.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/real_matrix.h"

namespace tamboril {

class TSeriesDeDatos;

struct TPlannerSettings {
  double DroughtQuantile = 0.2;  // per-season threshold: this quantile of the history's season
  double DroughtLevel = NAN;     // when finite, the threshold of every season instead
  int32_t MaxLag = 0;            // autocorrelation lags; 0: one cycle
};

struct TPlannerRow {
  std::string Group, Name;
};

class TPlannerStatistics {
 public:
  /// Fixes the thresholds and yields of every series of `hist` (values at or
  /// below `gap` are missing).
  TPlannerStatistics(const TSeriesDeDatos& hist, double gap, const TPlannerSettings& settings);

  /// The rows of one series, in the order Compute writes them.
  const std::vector<TPlannerRow>& Rows() const { return rows_; }

  /// The statistics of series `i` (from 0) given as x (values at or below
  /// `gap` are missing; its first value of season `firstSeason`) into
  /// out[0 .. Rows().size() - 1]; a statistic that cannot be computed is NaN.
  void Compute(const TVectR& x, int32_t i, int32_t firstSeason, double gap, double* out) const;

 private:
  int32_t P_ = 0;
  int32_t lags_ = 0;
  std::vector<std::vector<double>> seasonThreshold_;  // [series][season - 1]
  std::vector<double> annualThreshold_;               // [series]
  std::vector<double> mean_;                          // [series], the history's
  std::vector<TPlannerRow> rows_;
};

/// The yields of the storage rows (fractions of the mean), the exceedance
/// probabilities of the duration rows and the return periods, in row order.
inline constexpr double kYieldFractions[5] = {0.5, 0.6, 0.7, 0.8, 0.9};
inline constexpr double kExceedance[11] = {0.01, 0.05, 0.10, 0.20, 0.30, 0.50, 0.70, 0.80, 0.90, 0.95, 0.99};
inline constexpr double kReturnPeriods[3] = {10, 50, 100};

}  // namespace tamboril
