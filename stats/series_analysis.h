// series_analysis: rescaled-range (R/S) analysis of a run of values, and the
// autocovariance and power-spectrum routines that work in place through
// the real Fourier transform (numeric/fft.h).
#pragma once

#include <cstdint>

#include "numeric/real_matrix.h"

namespace tamboril {

/// Message of Autoco and H2f when their work storage cannot be obtained.
inline constexpr const char* kMsgAutocoMemory = "AUTOCO: No hay suficiente Memoria";

/// Hurst exponent by rescaled-range analysis over a ladder of block sizes
/// m = n, n div 2, n div 4, ... while m >= 8. The whole analysis runs at
/// construction; the values are read in place, never copied.
class THurst_Rescaled {
 public:
  /// Analyses the n values from `data` (owned by the caller, read only).
  /// With no values (null data or n <= 0) the object keeps no vectors and
  /// no fit. With fewer than two levels no line is fitted: Fitted() is
  /// false, slope, intercept and rmsResidual stay 0, and the levels found
  /// (none or one) stay in logN / logRS.
  THurst_Rescaled(const double* data, int32_t n);

  /// True when a line was fitted through two or more levels.
  bool Fitted() const { return fitted_; }
  /// Frees the two vectors.
  void Release();

  /// Number of levels planned for n values (halvings of n that stay >= 8).
  static int32_t PlannedLevels(int32_t n);
  /// Mean rescaled range of the c = n div m consecutive blocks of m values
  /// from data: the sum of the blocks' rescaled ranges divided by c
  /// (constant blocks add nothing but count); 0 when c = 0, -1 when every
  /// block is constant.
  static double MeanRescaledRange(const double* data, int32_t n, int32_t m);

  double slope = 0;        // Hurst exponent: slope of log2(R/S) against log2(m)
  double intercept = 0;
  double rmsResidual = 0;  // root mean squared residual of the fit
  TVectR logRS;            // log2 of the mean rescaled range per level
  TVectR logN;             // log2 of the block size per level
  const double* data = nullptr;
  int32_t n = 0;

 private:
  bool fitted_ = false;
};

/// Replaces x[0..n-1] by the biased autocovariances
/// c_l = (1/n) sum_{j=0}^{n-1-l} (x_j - mean)(x_{j+l} - mean), computed
/// through one forward and one backward transform of 2n values (the series
/// zero-padded). Fails with kMsgAutocoMemory when storage is lacking.
void Autoco(int32_t n, double* x);

/// Replaces x[0..n-1] by the spectral powers of the series zero-padded to
/// 2n values: x_0 = a0^2, x_k = (a_k^2 + b_k^2) / 2 (no mean removed).
/// Fails with kMsgAutocoMemory when storage is lacking.
void H2f(int32_t n, double* x);

}  // namespace tamboril
