// scenario_noise: the noise of one scenario of an ensemble, drawn from a
// counter-based stream of its own, so that every scenario is the same
// whichever thread draws it and however many draw at once.
#pragma once

#include <cstdint>

#include "numeric/real_matrix.h"
#include "stats/counter_random.h"
#include "stats/distributions.h"

namespace tamboril {

/// The noise of scenario k (from 1) of an ensemble drawn with seed `seed`:
/// its own stream, through the inverse transform of the Gaussian.
struct TScenarioNoise {
  TCounterUniform u;
  TScenarioNoise(int64_t seed, int64_t k) : u(static_cast<uint32_t>(seed), static_cast<uint32_t>(k)) {}
  void operator()(TVectR& R) {
    const int32_t n = R.Count();
    for (int32_t m = 1; m <= n; ++m) R[m] = NormalQuantile(u.Draw());
  }
};

}  // namespace tamboril
