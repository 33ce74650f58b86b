/*
 * Turns a series into a flat row of planning statistics, with thresholds and mean fixed beforehand
 * from a history. The constructor derives those references per series and lays out the row names;
 * Compute then writes the numbers through one advancing output pointer, block by block. No index
 * ties a value to its name, so both must keep the same order and the same block lengths. Missing
 * values travel as NaN throughout and are dropped where a step needs sorted or contiguous data.
 */
#include "commands/planner_statistics.h"

#include <algorithm>
#include <cstdio>

#include "core/errors.h"
#include "model/series_file.h"
#include "stats/drought_statistics.h"
#include "stats/l_moments.h"
#include "stats/persistence_statistics.h"
#include "stats/sample_statistics.h"
#include "stats/series_analysis.h"
#include "stats/storage_yield.h"

namespace tamboril {

namespace {

// The values of x with those at or below gap as NaN.
std::vector<double> WithMissing(const TVectR& x, double gap) {
  std::vector<double> v(x.Data(), x.Data() + x.Count());
  // Negated test, so that a value that is already NaN also ends as missing.
  for (double& e : v)
    if (!(e > gap)) e = NAN;
  return v;
}

std::vector<double> SortedFinite(std::vector<double> v) {
  // NaN has to go before the sort: it breaks the strict ordering std::sort relies on.
  v.erase(std::remove_if(v.begin(), v.end(), [](double e) { return !std::isfinite(e); }), v.end());
  std::sort(v.begin(), v.end());
  return v;
}

std::string Two(const char* prefix, double x) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%02d", prefix, static_cast<int>(std::lround(x)));
  return b;
}

// Advances the caller's pointer by five, in the order of the "eventos" .. "deficit_maximo" names.
void PutDroughts(const TDroughtSummary& s, double*& out) {
  *out++ = static_cast<double>(s.Events);
  *out++ = s.MeanDuration;
  *out++ = s.LongestDuration;
  *out++ = s.MeanDeficit;
  *out++ = s.LargestDeficit;
}

// L-moments of the cycle extremes and the GEV's return levels; minima are
// fitted as maxima of the negated values.
void PutExtremes(const std::vector<double>& v, bool minima, double*& out) {
  std::vector<double> w = v;
  if (minima)
    for (double& e : w) e = -e;
  const TLMoments m = SampleLMoments(w);
  // Negating the data flips the sign of l1 and t3 but leaves l2 and t4 alone. For T = 10 the
  // quantile is 0.9; for minima, negating it back gives the level undershot with probability 0.1.
  const double sign = minima ? -1 : 1;
  *out++ = sign * m.l1;
  *out++ = m.l2;
  *out++ = sign * m.t3;
  *out++ = m.t4;
  const TGev g = GevFromLMoments(m);
  for (double T : kReturnPeriods) *out++ = sign * GevQuantile(g, 1 - 1 / T);
}

}  // namespace

TPlannerStatistics::TPlannerStatistics(const TSeriesDeDatos& hist, double gap, const TPlannerSettings& settings) {
  P_ = hist.PointsPerCycle;
  lags_ = settings.MaxLag > 0 ? settings.MaxLag : P_;
  for (int32_t i = 0; i < hist.NSeries; ++i) {
    const std::vector<double> v = WithMissing(hist.Series[static_cast<size_t>(i)], gap);
    std::vector<double> levels(static_cast<size_t>(P_), settings.DroughtLevel);
    std::vector<double> season;
    if (!std::isfinite(settings.DroughtLevel))
      for (int32_t s = 0; s < P_; ++s) {
        season.clear();
        // The history is taken to start at season 1: with 12 points per cycle, s = 0 visits t = 0,
        // 12, 24.
        for (size_t t = static_cast<size_t>(s); t < v.size(); t += static_cast<size_t>(P_))
          if (std::isfinite(v[t])) season.push_back(v[t]);
        std::sort(season.begin(), season.end());
        levels[static_cast<size_t>(s)] = season.empty() ? NAN : QuantileSorted(season, settings.DroughtQuantile);
      }
    seasonThreshold_.push_back(levels);
    const std::vector<double> totals =
        SortedFinite(CycleValues(v.data(), static_cast<int64_t>(v.size()), P_, 1, TCycleValue::Total));
    // A fixed level applies to one point, so a cycle total is held against P_ times it: 100 with
    // 12 points gives 1200.
    annualThreshold_.push_back(std::isfinite(settings.DroughtLevel) ? settings.DroughtLevel * P_
                               : totals.empty()                     ? NAN
                                                                    : QuantileSorted(totals, settings.DroughtQuantile));
    mean_.push_back(MeanSdR1(v).mean);
  }
  // From here on the pushes mirror Compute's writes: 44 rows plus lags_, so 56 with 12 lags.
  for (const char* n : {"eventos", "duracion_media", "duracion_maxima", "deficit_medio", "deficit_maximo"})
    rows_.push_back({"sequia", n});
  for (const char* n : {"eventos", "duracion_media", "duracion_maxima", "deficit_medio", "deficit_maximo"})
    rows_.push_back({"sequia_anual", n});
  for (double f : kYieldFractions) rows_.push_back({"almacenamiento", Two("rendimiento_", 100 * f)});
  for (int32_t l = 1; l <= lags_; ++l) rows_.push_back({"persistencia", "r_" + std::to_string(l)});
  rows_.push_back({"persistencia", "hurst"});
  for (const char* n : {"media", "desv", "r1"}) rows_.push_back({"total_anual", n});
  for (double p : kExceedance) rows_.push_back({"duracion", Two("exc_", 100 * p)});
  // The return periods are spelled out here, so they must follow kReturnPeriods by hand.
  for (const char* g : {"maximos_anuales", "minimos_anuales"})
    for (const char* n : {"l1", "l2", "t3", "t4", "retorno_10", "retorno_50", "retorno_100"}) rows_.push_back({g, n});
}

// `i` selects the history's thresholds and mean, so it must be a series index of that history.
void TPlannerStatistics::Compute(const TVectR& x, int32_t i, int32_t firstSeason, double gap, double* out) const {
  const std::vector<double> v = WithMissing(x, gap);
  const int64_t n = static_cast<int64_t>(v.size());
  const size_t si = static_cast<size_t>(i);
  PutDroughts(DroughtRuns(v.data(), n, seasonThreshold_[si], firstSeason), out);
  const std::vector<double> totals = CycleValues(v.data(), n, P_, firstSeason, TCycleValue::Total);
  // Totals have one value per cycle, hence a single threshold and season 1.
  PutDroughts(DroughtRuns(totals.data(), static_cast<int64_t>(totals.size()), {annualThreshold_[si]}, 1), out);
  for (double f : kYieldFractions)
    *out++ = std::isfinite(mean_[si]) ? SequentPeakStorage(v.data(), n, f * mean_[si]) : NAN;
  const std::vector<double> r = LaggedAutocorrelations(SeasonallyStandardised(v.data(), n, P_, firstSeason), lags_);
  // Must add exactly lags_ values, or every later statistic lands under the wrong name.
  out = std::copy(r.begin(), r.end(), out);
  const std::vector<double> sorted = SortedFinite(v);
  {
    // The slope the hurst command fits, on the values that are not missing.
    std::vector<double> present;
    // Dropping the gaps makes the values on either side of one neighbours in the fit.
    for (double e : v)
      if (std::isfinite(e)) present.push_back(e);
    // Its fit checks the floating-point flags: those raised by the
    // statistics before it are no fault of its own, and a fit that fails
    // leaves the slope empty.
    ClearFloatingPoint();
    double slope = NAN;
    try {
      const THurst_Rescaled h(present.data(), static_cast<int32_t>(present.size()));
      if (h.Fitted()) slope = h.slope;
    } catch (const EMathError&) {
    }
    *out++ = slope;
  }
  const TMeanSdR1 a = MeanSdR1(totals);
  *out++ = a.mean;
  *out++ = a.sd;
  *out++ = a.r1;
  for (double p : kExceedance) *out++ = ExceedanceQuantile(sorted, p);
  PutExtremes(CycleValues(v.data(), n, P_, firstSeason, TCycleValue::Maximum), false, out);
  PutExtremes(CycleValues(v.data(), n, P_, firstSeason, TCycleValue::Minimum), true, out);
}

}  // namespace tamboril
