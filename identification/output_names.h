// output_names: the names of the files an identification writes in its
// output place, for the writers and for the commands that check them
// against their inputs or report them.
#pragma once

#include <cstdint>
#include <string>

namespace tamboril {

/// The gaussianised series.
inline constexpr char kSeriesGaussianasFile[] = "series_gaussianas.xlt";
/// M_XX of the fixed filter's normal equations.
inline constexpr char kMatrizXXtFile[] = "Matriz_XXt.xlt";
/// The upper triangle of every step's M_XX, one line per step.
inline constexpr char kCovarianzasXX0File[] = "covarianzas_XX0.xlt";
/// The residual correlation C whose factor is B (B method 0).
inline constexpr char kBtbFile[] = "btb.xlt";
/// A matrix whose Cholesky factorisation failed and the factor as far as
/// it got.
inline constexpr char kDebugCholeskyFile[] = "debug_cholesy.xlt";
/// B, the eigenvalues, the series and the components of B method 1.
inline constexpr char kDescuadreFile[] = "descuadre.xlt";
/// The variable filter's tables: A_s and B_s per season, row by row; A_s;
/// B_s.
inline constexpr char kMabFile[] = "mab.xlt";
inline constexpr char kMatricesAFile[] = "matricesA.xlt";
inline constexpr char kMatricesBFile[] = "matricesB.xlt";
/// The model files of the fixed and of the variable filter.
inline constexpr char kSintetizadorCEGHFile[] = "SintetizadorCEGH.txt";
inline constexpr char kSintetizadorCEGHmcFile[] = "SintetizadorCEGH_mc.txt";

/// The per-step moment files of the variable filter are prefix + s +
/// ".xlt": M_XX, M_XY and M_YY of step s.
inline constexpr char kMxxtPrefix[] = "mxxt_";
inline constexpr char kMxxstPrefix[] = "mxxst_";
inline constexpr char kMyytPrefix[] = "myyt_";

/// The per-step file of `prefix` for step s.
inline std::string StepFileName(const char* prefix, int32_t s) {
  return std::string(prefix) + std::to_string(s) + ".xlt";
}

}  // namespace tamboril
