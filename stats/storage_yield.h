// storage_yield: the storage a reservoir needs to deliver a constant yield
// from a run of inflows, by the sequent-peak algorithm.
#pragma once

#include <cstdint>

namespace tamboril {

/// Sequent-peak storage of inflows x[0 .. n-1] for the demand `yield` per
/// step: K_0 = 0, K_t = max(0, K_{t-1} + yield - x_t), and the storage is
/// the largest K_t (0 for no values). Missing values (not finite) are
/// skipped, as if the step were not there.
double SequentPeakStorage(const double* x, int64_t n, double yield);

}  // namespace tamboril
