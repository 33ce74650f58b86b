// b_methods: the noise matrix B of a CEGH filter from the residual series
// (what the filter leaves unexplained, one value per series and time).
//   * NoiseCholeskyB: the Cholesky factor of the residuals' second moments;
//   * NoiseGramSchmidtB: orthogonal noise components extracted one after
//     another by power iteration with deflation, reported on standard output
//     ("me2: ", " landa: ", "niter: ") and in "descuadre.xlt".
// A residual at or below the threshold is a gap; with filterLow both
// methods first drop every time step at which some series has a gap.
//
// "descuadre.xlt" (TAB-separated, reals in the default real format):
//   "MATRIZ B "
//   per series s: "serie: ", TAB, s, then TAB B(s, v) per component v
//   an empty line
//   "autovalores:", TAB, then TAB lambda_v per component
//   " SERIES y AUTOVECTORES "
//   header: TAB "s"<i> per series, TAB "v"<v> per component
//   per time t: t, TAB x_s(t) per series, TAB u_v(t) per component
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "numeric/real_matrix.h"
#include "text/command_context.h"
#include "text/output_place.h"

namespace tamboril {

/// Residual series of series c (1-based) under the coefficient row a
/// (length ns p): N - p values, `threshold` where a value is a gap (with
/// filterLow); valid := number of valid residuals, variance := their sum of
/// squares / (valid - 1) (fewer than two fail with "Division by zero").
TVectR ResidualSeries(const TVectR& a, const std::vector<TVectR>& series, int32_t c, bool filterLow,
                      double threshold, int32_t& valid, double& variance);

/// Drops in place every time step at which some series is at or below
/// threshold; the series keep their order and are shortened.
void RemoveGaps(std::vector<TVectR>& series, double threshold);

/// Lower Cholesky factor of C(i, j) = x_i . x_j / n (after RemoveGaps with
/// filterLow); none when C is not positive definite ("debug_cholesy.xlt" in
/// `out`).
/// With `repair` C's small eigenvalues are raised first.
std::optional<TMatR> NoiseCholeskyB(TCommandContext& ctx, const TOutputPlace& out, std::vector<TVectR>& series, bool filterLow, double threshold,
                                    bool repair = false);

/// B (ns x m) from the m components extracted by power iteration with
/// deflation, each row scaled to the sample variance of its series; prints
/// the me2/landa and niter lines of every component and writes
/// "descuadre.xlt" in `out`.
TMatR NoiseGramSchmidtB(TCommandContext& ctx, const TOutputPlace& out, std::vector<TVectR>& series, bool filterLow, double threshold);

}  // namespace tamboril
