// identification: the CEGH identifications. Each gaussianises the series
// in place (gaussianisation), estimates the linear filter in Gaussian space
// by least squares and writes the CEGH synthesiser file and its tables into
// the output place of its values (TIdentificationValues::Output), on the
// threads of the command's context:
//   * IdentifyFixedFilter: one filter for every season, "SintetizadorCEGH.txt";
//   * IdentifyVariableFilter: one filter per season, "SintetizadorCEGH_mc.txt",
//     with the tables "mab.xlt", "matricesA.xlt" and "matricesB.xlt";
//   * IdentifyLikeESHY: one filter and a single reduced variable built from
//     the derived series appended by AppendLikeESHYSeries.
#pragma once

#include <cstdint>
#include <string>

#include "core/gap_threshold.h"
#include "model/series_file.h"
#include "text/output_place.h"

namespace tamboril {

/// The parameters every identification shares, as values (converted from
/// the window's texts, TIdentifyTexts).
struct TIdentificationValues {
  int32_t Order = 1;               // p
  int32_t Overlapping = 3;         // w
  int32_t Traslapping = 0;         // T
  int32_t PointsPerMiniCycle = 0;  // M
  int32_t HoursBetweenSamples = 168;
  bool FilterLow = true;
  double Threshold = kDefaultGapThreshold;
  bool FilterAtGauss = false;      // fixed filter only
  double GaussThreshold = 10;      // fixed filter only
  int32_t BMethod = 0;             // 0 Cholesky of C, 1 Gram-Schmidt noise, 2 Cholesky of the noise
  int32_t Width = 8;
  int32_t Decimals = 3;
  int32_t DeformerPoints = 200;    // NPD
  bool RepairCovariance = false;   // raise the eigenvalues of a covariance that is not positive definite
  TOutputPlace Output;             // where the tables and the model are written
};

/// Fixed-filter identification; writes "series_gaussianas.xlt",
/// "Matriz_XXt.xlt", "btb.xlt" (B method 0) or the B method's files and
/// "SintetizadorCEGH.txt". Returns trace(C) / ns.
double IdentifyFixedFilter(TCommandContext& ctx, TSeriesDeDatos& series, const TIdentificationValues& q);

/// Variable-filter identification; writes "series_gaussianas.xlt", the
/// estimator's per-season files, "mab.xlt", "matricesA.xlt",
/// "matricesB.xlt" and "SintetizadorCEGH_mc.txt". Returns the mean
/// unexplained variance per series and season. A season without a filter
/// ends with an error after the three tables, before the model file.
double IdentifyVariableFilter(TCommandContext& ctx, TSeriesDeDatos& series, const TIdentificationValues& q);

/// ESHY-like identification on a series object whose last series is the
/// derived one; writes the model to `modelFile`. Returns the mean residual
/// variance of the series.
double IdentifyLikeESHY(TCommandContext& ctx, TSeriesDeDatos& series, const TIdentificationValues& q, const std::string& modelFile);

/// Appends the derived series "H_" + H (kind ENTRADA): the moving mean over
/// the last H points of 0.62739306 x1 + 0.24865988 x2 + 2 (0.12394705 x3),
/// x1..x3 being the first three series of the extended object. An object
/// with fewer than three series after the extension is a range error.
void AppendLikeESHYSeries(TSeriesDeDatos& series, int32_t H);

}  // namespace tamboril
