// covariance_repair: the nearest positive definite matrix of a symmetric matrix that
// is not positive definite (a residual covariance of nearly collinear
// series or of a short record), so that its Cholesky factor exists.
//
// The matrix is decomposed by the cyclic Jacobi method, every eigenvalue
// below a fraction of the largest one is raised to that level, the matrix
// is rebuilt from its eigenvectors and finally scaled so that its diagonal
// is the original one again (the variances stay what they were).
#pragma once

#include <string>

#include "numeric/real_matrix.h"

namespace tamboril {

/// The fraction of the largest eigenvalue below which an eigenvalue is raised
/// when no other is asked for.
inline constexpr double kRepairFraction = 1e-8;

/// Eigen-decomposition of the symmetric n x n matrix whose upper triangle
/// (diagonal included) is that of S: values in decreasing order, column k of
/// vectors the unit eigenvector of values(k).
void SymmetricEigen(const TMatR& S, TVectR& values, TMatR& vectors);

/// Raises every eigenvalue of C below fraction * (largest eigenvalue) to that
/// level and restores C's diagonal; report gets one line per raised
/// eigenvalue (index in decreasing order, old value, new value). Only the
/// upper triangle of C is read; a changed C is written whole and symmetric.
/// Returns true when C was changed.
bool RepairCovariance(TMatR& C, double fraction, std::string& report);

/// RepairCovariance with kRepairFraction; when C is changed, `warning`
/// receives the warning for the user naming `where` and the raised
/// eigenvalues (else it is emptied).
bool RepairCovariance(TMatR& C, const std::string& where, std::string& warning);

}  // namespace tamboril
