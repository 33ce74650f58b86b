// least_squares: least-squares estimation of the linear filter
// Y = A X + B R of a CEGH model from ns gaussianised series.
//
// Sample k = 1 .. N - p predicts position t = p + k: X[(j - 1) ns + i] is
// series i at t - j (lag j = 1 .. p, newest first), Y[i] is series i at t.
// With filterLow a sample is valid only when all its ns (p + 1) values are
// strictly above threshold. The moment matrices are normalised to
// correlations (diagonal 1) before the normal equations are solved.
//
// The estimators write no file: what a caller may keep a record of (the
// moment matrices of each estimation, a failed factorisation) is passed to
// a TLeastSquaresObserver as the estimation goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/thread_pool.h"
#include "numeric/real_matrix.h"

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

/// What the estimators pass on as they go, in the order of the estimation,
/// to a caller that keeps a record of it. A failure thrown from a call ends
/// the estimation.
class TLeastSquaresObserver {
 public:
  virtual ~TLeastSquaresObserver() = default;
  /// CalcMinCuad: the normalised M_XX of all samples, before its system is
  /// solved.
  virtual void AllSamples(const TMatR& /*MXX*/) {}
  /// CalcMinCuadPerStep: before any step is estimated.
  virtual void BeginSteps() {}
  /// A residual correlation C whose factorisation failed and the factor as
  /// far as it got: once, for the last step that fails so, after every step
  /// was estimated and before the steps are passed on; then for each
  /// repaired C that still has no factor, as its step is passed on.
  virtual void FactorFailed(const TMatR& /*C*/, const TMatR& /*partial*/) {}
  /// Step s, in step order: it has no correlations, for the reason `why`.
  virtual void StepDegenerate(int32_t /*s*/, const std::string& /*why*/) {}
  /// Step s, in step order: its moments (a singular system follows them).
  virtual void StepMoments(int32_t /*s*/, const TMatR& /*MXX*/, const TMatR& /*MXY*/, const TMatR& /*MYY*/) {}
  /// A residual covariance was repaired: the warning for the user, as
  /// its step is passed on.
  virtual void Repaired(const std::string& /*warning*/) {}
  /// After the last step.
  virtual void EndSteps() {}
};

/// One filter from all samples: returns Z = At (nX x ns) and sets the
/// residual correlation C (ns x ns); M_XX goes to the observer (when given)
/// before the system is solved. A singular system fails with
/// "CalcMinCuad ... error. el sistema no es invertible.".
TMatR CalcMinCuad(TThreadPool& pool, const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold, TMatR& C,
                  TLeastSquaresObserver* observer = nullptr);

/// The filters of CalcMinCuadPerStep.
struct TPerStepFilters {
  /// Per step s = 0 .. P - 1: A (ns x nX) and the lower Cholesky factor B
  /// of C; empty for a failed step.
  std::vector<std::unique_ptr<TMatR>> As, Bs;
  /// The number of failed steps.
  int32_t Failed = 0;
  /// Mean trace(C) / ns over the steps, or -1 when a step failed.
  double Unexplained = -1;
};

/// One filter per step s = 0 .. P - 1 from the samples of the window
/// s - w .. s + w. With `repair` a residual C with eigenvalues below a
/// small fraction of the largest is repaired before its factorisation. The
/// steps' moments and failed factorisations go to the observer (when
/// given).
TPerStepFilters CalcMinCuadPerStep(TThreadPool& pool, const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold,
                                   int32_t P, int32_t w, bool normalise, bool repair = false,
                                   TLeastSquaresObserver* observer = nullptr);

}  // namespace tamboril
