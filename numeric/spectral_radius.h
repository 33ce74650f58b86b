// spectral_radius: stability of a linear filter X(t+1) = A [X(t); ...;
// X(t-p+1)] + B R(t). Its state evolves by the companion matrix
//   [ A             ]
//   [ I 0 ...     0 ]
//   [ 0 I ...     0 ]
//   [ ...     I   0 ]
// and the filter is stable when every eigenvalue of that matrix (for a
// filter that changes with the season: of the product of the season's
// matrices over one cycle) lies inside the unit circle.
#pragma once

#include <vector>

#include "numeric/real_matrix.h"

namespace tamboril {

/// The NSS*p x NSS*p companion matrix of an NSS x NSS*p filter matrix.
TMatR CompanionMatrix(const TMatR& A);

/// Largest modulus of the eigenvalues of a square real matrix (a general,
/// non-symmetric one: Hessenberg reduction and shifted QR).
double SpectralRadius(const TMatR& M);

/// Spectral radius of C(n) ... C(2) C(1), Cs given in the order they are
/// applied. The product is rescaled as it grows, so a long cycle of
/// unstable matrices gives a large radius (or +inf past the double range)
/// instead of an overflow.
double CycleSpectralRadius(const std::vector<const TMatR*>& Cs);

}  // namespace tamboril
