/*
 * Makes a symmetric matrix positive definite by lifting its small or negative eigenvalues.
 * SymmetricEigen supplies eigenvalues in decreasing order with matching eigenvector columns, and
 * the first RepairCovariance relies on that order to take entry 1 as the largest. It then rebuilds
 * and rescales the matrix in place. The second overload runs the first with the default fraction
 * and wraps its report in a user warning. Indices count from 1 throughout, except in the
 * std::vector used for sorting.
 */
#include "numeric/covariance_repair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "text/number_format.h"
#include "text/encoding.h"

namespace tamboril {

void SymmetricEigen(const TMatR& S, TVectR& values, TMatR& vectors) {
  const int32_t n = S.RowCount();
  if (n < 1 || S.ColCount() < n) throw ERangeError();
  // Working copy, symmetric from the upper triangle.
  TMatR a(n, n);
  // Mirroring the upper triangle guarantees exact symmetry, which the rotations below assume; S's
  // lower triangle is never read.
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = i; j <= n; ++j) {
      const double x = S.At(i, j);
      CheckFinite(x);
      a.At(i, j) = x;
      a.At(j, i) = x;
    }
  TMatR v(n, n);
  for (int32_t i = 1; i <= n; ++i) v.At(i, i) = 1;

  // Cyclic Jacobi: each rotation zeroes one off-diagonal pair; the sweeps
  // end when what is left off the diagonal is negligible against the whole.
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0, total = 0;
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) {
        const double x = a.At(i, j) * a.At(i, j);
        total += x;
        if (i != j) off += x;
      }
    // Both sums are of squares, so 1e-30 means an off-diagonal norm of about 1e-15 of the whole.
    if (off == 0 || off <= 1e-30 * total) break;
    for (int32_t p = 1; p < n; ++p)
      for (int32_t q = p + 1; q <= n; ++q) {
        const double apq = a.At(p, q);
        if (apq == 0) continue;
        // t is the smaller root of t^2 + 2*theta*t - 1 = 0, so the angle never exceeds 45 degrees.
        // Theta 0 must count as positive, or t would be 0. For [[2,1],[1,2]], theta = 0, t = 1, c
        // = s = 0.7071, and the diagonal becomes 1 and 3.
        const double theta = (a.At(q, q) - a.At(p, p)) / (2 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int32_t k = 1; k <= n; ++k) {  // columns p and q
          const double akp = a.At(k, p), akq = a.At(k, q);
          a.At(k, p) = c * akp - s * akq;
          a.At(k, q) = s * akp + c * akq;
        }
        for (int32_t k = 1; k <= n; ++k) {  // rows p and q
          const double apk = a.At(p, k), aqk = a.At(q, k);
          a.At(p, k) = c * apk - s * aqk;
          a.At(q, k) = s * apk + c * aqk;
        }
        // Only columns turn here, accumulating the product of rotations, so column k of v stays
        // paired with diagonal entry k of a.
        for (int32_t k = 1; k <= n; ++k) {
          const double vkp = v.At(k, p), vkq = v.At(k, q);
          v.At(k, p) = c * vkp - s * vkq;
          v.At(k, q) = s * vkp + c * vkq;
        }
      }
  }
  CheckFloatingPoint();

  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  // Sorts indices rather than values, so each eigenvector can follow its eigenvalue; ties keep
  // their original order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) { return a.At(x, x) > a.At(y, y); });
  values = TVectR(n);
  vectors = TMatR(n, n);
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t src = order[static_cast<size_t>(k - 1)];
    values[k] = a.At(src, src);
    for (int32_t i = 1; i <= n; ++i) vectors.At(i, k) = v.At(i, src);
  }
}

bool RepairCovariance(TMatR& C, double fraction, std::string& report) {
  report.clear();
  const int32_t n = C.RowCount();
  if (n < 1 || C.ColCount() < n) throw ERangeError();
  TVectR lambda;
  TMatR V;
  SymmetricEigen(C, lambda, V);
  const double level = fraction * lambda[1];
  // Written as negated comparisons so that a NaN also ends here. C is untouched, and the non-empty
  // report distinguishes this false from "nothing to raise".
  if (!(lambda[1] > 0) || !(level > 0)) {
    report = "No se puede reparar la matriz: su mayor autovalor (";
    AppendReal(report, lambda[1]);
    report += ") no es positivo.\n";
    return false;
  }
  bool raised = false;
  for (int32_t k = 1; k <= n; ++k)
    if (lambda[k] < level) {
      report += "autovalor ";
      AppendInt(report, k);
      report += ": ";
      AppendReal(report, lambda[k]);
      report += " -> ";
      AppendReal(report, level);
      report += '\n';
      lambda[k] = level;
      raised = true;
    }
  if (!raised) return false;

  // Rebuild V diag(lambda) Vt, then scale rows and columns so that the
  // diagonal is the original one (a positive diagonal scaling keeps the
  // matrix positive definite).
  TVectR diag(n);
  for (int32_t i = 1; i <= n; ++i) diag[i] = C.At(i, i);
  TMatR R(n, n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = i; j <= n; ++j) {
      double s = 0;
      // For C = [[1,2],[2,1]] and fraction 1e-8, the eigenvalues 3 and -1 become 3 and 3e-8,
      // giving a diagonal near 1.5; scaling brings it back to 1 and the off-diagonal to about
      // 0.99999998.
      for (int32_t k = 1; k <= n; ++k) s += V.At(i, k) * lambda[k] * V.At(j, k);
      R.At(i, j) = s;
    }
  TVectR f(n);
  for (int32_t i = 1; i <= n; ++i) {
    const double r = R.At(i, i);
    // An original diagonal entry that is zero or negative cannot survive in a positive definite
    // matrix, so it gets factor 1 and takes the rebuilt value.
    f[i] = diag[i] > 0 && r > 0 ? std::sqrt(diag[i] / r) : 1.0;
  }
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = i; j <= n; ++j) {
      // A positive diagonal is copied back rather than computed, so it returns without rounding
      // error.
      const double x = i == j && diag[i] > 0 ? diag[i] : R.At(i, j) * f[i] * f[j];
      C.At(i, j) = x;
      C.At(j, i) = x;
    }
  CheckFloatingPoint();
  return true;
}

bool RepairCovariance(TMatR& C, const std::string& where, std::string& warning) {
  std::string report;
  warning.clear();
  const bool changed = RepairCovariance(C, kRepairFraction, report);
  if (changed) {
    std::string msg = "Aviso: se repar\xF3 la covarianza residual";
    if (!where.empty()) {
      msg += ' ';
      msg += where;
    }
    msg += ": autovalores menores que ";
    msg += FormatGeneral(kRepairFraction);
    msg += " veces el mayor elevados a ese nivel.\n";
    msg += report;
    // One warning of several lines: its last line end is the shower's.
    if (!msg.empty() && msg.back() == '\n') msg.pop_back();
    warning = std::move(msg);
  }
  return changed;
}

}  // namespace tamboril
