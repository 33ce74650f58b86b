/*
 * Builds companion matrices and finds the largest eigenvalue modulus with Eigen, after copying
 * from the 1-based TMatR. Both radius functions hold a TKeepFlags for their whole run, so the
 * caller's floating-point flags come back as they were. Radius does the eigenvalue work for a
 * single matrix and for the product over a cycle.
 */
#include "numeric/spectral_radius.h"

#include <Eigen/Eigenvalues>
#include <cfenv>
#include <cmath>

#include "core/errors.h"

namespace tamboril {

namespace {

// The floating-point flags as they were: the QR iteration's own underflows
// and divisions are not the caller's faults.
class TKeepFlags {
 public:
  TKeepFlags() { std::fegetexceptflag(&saved_, FE_ALL_EXCEPT); }
  ~TKeepFlags() { std::fesetexceptflag(&saved_, FE_ALL_EXCEPT); }

 private:
  std::fexcept_t saved_;
};

Eigen::MatrixXd ToEigen(const TMatR& m) {
  Eigen::MatrixXd e(m.RowCount(), m.ColCount());
  for (int32_t i = 1; i <= m.RowCount(); ++i)
    for (int32_t j = 1; j <= m.ColCount(); ++j) e(i - 1, j - 1) = m.At(i, j);
  return e;
}

double Radius(const Eigen::MatrixXd& m) {
  if (m.rows() == 0) return 0;
  // A matrix with an infinity or NaN counts as unbounded and does not reach the solver.
  if (!m.allFinite()) return HUGE_VAL;
  Eigen::EigenSolver<Eigen::MatrixXd> solver(m, /*computeEigenvectors=*/false);
  if (solver.info() != Eigen::Success) throw Exception("No converge el c\xE1lculo de autovalores.");
  return solver.eigenvalues().cwiseAbs().maxCoeff();
}

}  // namespace

TMatR CompanionMatrix(const TMatR& A) {
  const int32_t ns = A.RowCount(), n = A.ColCount();
  if (ns < 1 || n < ns || n % ns != 0) throw ERangeError();
  TMatR C(n, n);
  for (int32_t i = 1; i <= ns; ++i)
    for (int32_t j = 1; j <= n; ++j) C.At(i, j) = A.At(i, j);
  // The ones shift the state down by one lag: with ns = 2 and n = 6 they stand at (3,1), (4,2),
  // (5,3) and (6,4).
  for (int32_t i = ns + 1; i <= n; ++i) C.At(i, i - ns) = 1;
  return C;
}

double SpectralRadius(const TMatR& M) {
  if (M.RowCount() != M.ColCount()) throw ERangeError();
  TKeepFlags keep;
  return Radius(ToEigen(M));
}

double CycleSpectralRadius(const std::vector<const TMatR*>& Cs) {
  if (Cs.empty()) return 0;
  TKeepFlags keep;
  const int32_t n = Cs[0]->RowCount();
  Eigen::MatrixXd P = Eigen::MatrixXd::Identity(n, n);
  double logScale = 0;  // the product is exp(logScale) * P
  for (const TMatR* c : Cs) {
    if (c->RowCount() != n || c->ColCount() != n) throw ERangeError();
    P = ToEigen(*c) * P;
    const double big = P.cwiseAbs().maxCoeff();
    if (!std::isfinite(big)) return HUGE_VAL;
    if (big == 0) return 0;
    // Dividing by the largest element scales the eigenvalues equally, so its logarithm restores
    // them: 1 x 1 matrices 4 and 0.5 give log 4 + log 0.5, a radius of 2.
    P /= big;
    logScale += std::log(big);
  }
  const double r = Radius(P);
  if (r == 0) return 0;
  const double lr = logScale + std::log(r);
  return lr > 709 ? HUGE_VAL : std::exp(lr);
}

}  // namespace tamboril
