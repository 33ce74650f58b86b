// least_squares: least-squares estimation of the linear filter
// Y = A X + B R of a CEGH model from ns gaussianised series.
//
// Sample k = 1 .. N - p predicts position t = p + k: X[(j - 1) ns + i] is
// series i at t - j (lag j = 1 .. p, newest first), Y[i] is series i at t.
// With filterLow a sample is valid only when all its ns (p + 1) values are
// strictly above threshold. The moment matrices are normalised to
// correlations (diagonal 1) before the normal equations are solved.
//
// Diagnostic files, written into the current directory:
//   * "Matriz_XXt.xlt" (CalcMinCuad): M_XX in the matrix text layout;
//   * "covarianzas_XX0.xlt" (CalcMinCuadPerStep): a header line "-" followed
//     by TAB "name_i-name_j" for every pair i <= j of the names, then per
//     step s a line s, TAB, the upper triangle of M_XX row by row;
//   * "mxxt_<s>.xlt", "mxxst_<s>.xlt", "myyt_<s>.xlt" (CalcMinCuadPerStep):
//     M_XX, M_XY and M_YY of step s in the matrix text layout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/thread_pool.h"
#include "numeric/real_matrix.h"
#include "text/output_place.h"

namespace tamboril {

/// The samples whose step (k - 1) mod P lies in s - w .. s + w (no wrap
/// around the cycle).
struct TStepWindow {
  int32_t s = 0;
  int32_t w = 0;
  int32_t P = 1;
};

/// Accumulation that cannot give a correlation: no valid sample, or a zero
/// scale factor. The message names the cause.
class EDegenerateSamples : public Exception {
 public:
  using Exception::Exception;
};

/// Sample moments M_XX (nX x nX), M_XY (nX x ns), M_YY (ns x ns) over the
/// valid samples (of the window when given), divided by their count,
/// normalised to a unit diagonal when `normalise`, both triangles filled;
/// returns the count. Fails with EDegenerateSamples when no sample is
/// valid or a scale factor is zero.
int32_t AccumulateCorrelations(TThreadPool& pool, const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold,
                               bool normalise, const TStepWindow* window, TMatR& MXX, TMatR& MXY, TMatR& MYY);

/// The sums of products of the lagged values of the samples of order p
/// (AccumulateLaggedSums): the upper triangle of a width x width matrix
/// over the sample vector (series i at lag j in column j ns + i - 1, lag 0
/// first) and the number of samples.
struct TLaggedSums {
  int32_t ns = 0, p = 0, width = 0;
  std::vector<double> sums;
  int64_t count = 0;
};

/// One pass over the samples for all the orders 1 .. pmax: calls visit
/// with the sums of order pmax, then pmax - 1, ... down to 1. The samples
/// of an order are those AccumulateCorrelations takes for it.
void AccumulateLaggedSums(TThreadPool& pool, const std::vector<TVectR>& series, int32_t pmax, bool filterLow, double threshold,
                          const std::function<void(const TLaggedSums&)>& visit);

/// Estimates of the bytes a pass holds at its largest, for a check before
/// anything is allocated: AccumulateLaggedSums of pmax orders of ns series
/// with the estimation of one order from its sums; CalcMinCuad of order p;
/// CalcMinCuadPerStep of order p with P steps.
double LaggedSumsBytes(int32_t ns, int32_t pmax, int32_t threads);
double CorrelationsBytes(int32_t ns, int32_t p, int32_t threads);
double PerStepCorrelationsBytes(int32_t ns, int32_t p, int32_t threads, int32_t P);

/// The moments of order p <= sums.p from the lagged sums, as
/// AccumulateCorrelations gives them for all samples (equal up to the
/// rounding of the sums, which are added in another order); returns the
/// count.
int32_t MomentsOfOrder(const TLaggedSums& sums, int32_t p, bool normalise, TMatR& MXX, TMatR& MXY, TMatR& MYY);

/// Solves the normal equations of the moments (MXX and MXY are used up):
/// returns Z = At and sets the residual correlation C. A singular system
/// fails with "CalcMinCuad ... error. el sistema no es invertible.".
TMatR SolveFilter(TMatR& MXX, TMatR& MXY, const TMatR& MYY, TMatR& C);

/// One filter from all samples: returns Z = At (nX x ns) and sets the
/// residual correlation C (ns x ns); writes "Matriz_XXt.xlt" in `out`. A singular
/// system fails with "CalcMinCuad ... error. el sistema no es invertible.".
TMatR CalcMinCuad(TThreadPool& pool, const TOutputPlace& out, const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold, TMatR& C);

/// One filter per step s = 0 .. P - 1 from the samples of the window
/// s - w .. s + w: As[s] = A (ns x nX) and Bs[s] = the lower Cholesky factor
/// of C, empty for a failed step; writes "covarianzas_XX0.xlt", the
/// per-step matrices and a failed factorisation ("debug_cholesy.xlt") in
/// `out`. With `repair` a residual C with eigenvalues below a
/// small fraction of the largest is repaired before its factorisation.
/// Returns the number of failed steps; unexplained := mean trace(C) / ns,
/// or -1 when a step failed.
int32_t CalcMinCuadPerStep(TThreadPool& pool, const TOutputPlace& out, const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold,
                           int32_t P, int32_t w, std::vector<std::unique_ptr<TMatR>>& As,
                           std::vector<std::unique_ptr<TMatR>>& Bs, bool normalise,
                           const std::vector<std::string>& names, double& unexplained, bool repair = false);

}  // namespace tamboril
