// gaussianisation: the first half of every CEGH identification. Per series
// and season it builds a deformer (an empirical distribution of the values
// pooled around that season), maps every value to Gaussian space through
// it, writes the gaussianised series and normalises them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/gap_threshold.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "numeric/real_matrix.h"
#include "stats/distributions.h"

namespace tamboril {

/// In the deformers' samples a value at or below this is a gap whatever
/// the filter settings.
inline constexpr double MissingMark = -1.414E15;

/// The P deformers (index 0 = season 1) of series x: per season the values
/// of a window of +-w points around it in every whole cycle, with T
/// mini-cycles of M points on each side, sorted, gaps dropped and reduced
/// to NPD quantiles. A season with no valid value fails with
/// "Imposible continuar, demasiados huecos!!" (an ESeasonFailure telling
/// the season). With `validCounts`, it receives the number of valid values
/// of each season's sample (index 0 = season 1).
/// The seasons are built on the threads of `pool`.
std::vector<Tf_ddp_VectDeMuestras> BuildDeformers(TThreadPool& pool, const TVectR& x, int32_t P, int32_t w, int32_t T,
                                                  int32_t M, bool filterLow, double threshold,
                                                  int32_t NPD, std::vector<int32_t>* validCounts = nullptr);

/// The failure of one season's deformer; the message is the failure's own.
class ESeasonFailure : public Exception {
 public:
  ESeasonFailure(const std::string& msg, int32_t season) : Exception(msg), Season(season) {}
  int32_t Season;
};

/// Below this many valid values a season's empirical distribution says
/// little about its tails.
inline constexpr int32_t kFewSeasonValues = 30;

/// How the gaussianising pass treats small values.
struct TGaussRule {
  bool FilterLow = true;         // values <= Threshold are gaps and stay
  double Threshold = kDefaultGapThreshold;
  bool FilterAtGauss = false;    // values < GaussThreshold become Threshold - 10
  double GaussThreshold = 10;
};

/// Replaces every value of the series by ToGaussian of the model's
/// deformer of its series and season, except gaps (see TGaussRule).
void GaussianiseSeries(TThreadPool& pool, TSeriesDeDatos& series, const TModeloSintetizadorCEGH& model,
                       const TGaussRule& rule);

/// Writes the series object as "series_gaussianas.xlt" in `out`.
void WriteGaussianSeries(const TOutputPlace& out, TSeriesDeDatos& series, TThreadPool& pool);

/// Reports the variance and mean of every series (values > threshold),
/// warns of a variance far from 1, then brings those values to mean 0 and
/// variance 1.
void NormaliseGaussianSeries(TCommandContext& ctx, TSeriesDeDatos& series, double threshold);

/// The whole first half: deformers of every series stored in the model,
/// the gaussianising pass, "series_gaussianas.xlt" (in `out`) and the
/// normalisation, on the context's threads, its warnings and reports given
/// there.
void GaussianiseForIdentification(TCommandContext& ctx, const TOutputPlace& out, TSeriesDeDatos& series, TModeloSintetizadorCEGH& model, int32_t w,
                                  int32_t T, int32_t M, int32_t NPD, const TGaussRule& rule);

}  // namespace tamboril
