#include "stats/series_analysis.h"

#include <climits>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "numeric/fft.h"
#include "core/errors.h"

namespace tamboril {

namespace {

// Rescaled range of one block of m >= 1 values, or -1 when the block is
// constant. A block whose values are all equal is constant whatever its
// level: the mean of equal values may differ from them by a rounding, which
// would otherwise leave a tiny but non-zero deviation.
double BlockRescaledRange(const double* x, int32_t m) {
  const double x0 = x[0];
  double sum = 0;
  bool equal = true;
  for (int32_t i = 0; i < m; ++i) {
    sum += x[i];
    equal = equal && x[i] == x0;
  }
  if (equal) return -1;
  const double mu = sum / m;
  double z = 0, zmax = 0, zmin = 0, q = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double d = x[i] - mu;
    z += d;
    q += d * d;
    if (z > zmax) zmax = z;
    if (z < zmin) zmin = z;
  }
  const double s = std::sqrt(q / m);
  if (s > MachineEpsilon) return (zmax - zmin) / s;
  return -1;
}

// The work storage of Autoco and H2f: the transform plan for 2n values and
// its work storage, 2n padded values and n cosine and n sine coefficients.
struct TWorkStorage {
  TFFTPlan plan;
  TFFTWork work;
  std::vector<double> y, a, b;
};

TWorkStorage ObtainWorkStorage(int32_t n) {
  try {
    if (n > INT32_MAX / 2) throw std::bad_alloc();
    TFFTPlan plan(2 * n);
    TFFTWork work(plan);
    return {std::move(plan), std::move(work), std::vector<double>(2 * static_cast<size_t>(n), 0.0),
            std::vector<double>(static_cast<size_t>(n), 0.0), std::vector<double>(static_cast<size_t>(n), 0.0)};
  } catch (const std::bad_alloc&) {
    throw Exception(kMsgAutocoMemory);
  }
}

}  // namespace

int32_t THurst_Rescaled::PlannedLevels(int32_t n) {
  int32_t levels = 0;
  for (int32_t m = n; m >= 8; m /= 2) ++levels;
  return levels;
}

double THurst_Rescaled::MeanRescaledRange(const double* data, int32_t n, int32_t m) {
  if (m <= 0) return 0;
  const int32_t c = n / m;
  if (c <= 0) return 0;
  double sum = 0;
  int32_t counted = 0;
  for (int32_t blk = 0; blk < c; ++blk) {
    const double rs = BlockRescaledRange(data + static_cast<size_t>(blk) * m, m);
    if (rs >= 0) {
      sum += rs;
      ++counted;
    }
  }
  if (counted == 0) return -1;
  return sum / c;
}

THurst_Rescaled::THurst_Rescaled(const double* values, int32_t count) : data(values), n(count) {
  if (!data || n <= 0) return;
  const int32_t planned = PlannedLevels(n);
  logN = TVectR(planned);
  logRS = TVectR(planned);
  int32_t stored = 0;
  for (int32_t m = n; m >= 8; m /= 2) {
    const double rs = MeanRescaledRange(data, n, m);
    if (!(rs > 0)) break;
    ++stored;
    logN[stored] = std::log2(static_cast<double>(m));
    logRS[stored] = std::log2(rs);
  }
  if (stored < planned) {
    logN.Resize(stored);
    logRS.Resize(stored);
  }
  CheckFloatingPoint();
  if (stored < 2) return;  // no line through fewer than two points
  logRS.AproximacionLineal(logN, slope, intercept);
  double ss = 0;
  for (int32_t i = 1; i <= stored; ++i) {
    const double r = slope * logN[i] + intercept - logRS[i];
    ss += r * r;
  }
  rmsResidual = std::sqrt(ss / stored);
  fitted_ = true;
  CheckFloatingPoint();
}

void THurst_Rescaled::Release() {
  logN = TVectR(0);
  logRS = TVectR(0);
}

void Autoco(int32_t n, double* x) {
  if (n <= 0) return;
  auto [plan, work, y, a, b] = ObtainWorkStorage(n);
  double sum = 0;
  for (int32_t j = 0; j < n; ++j) sum += x[j];
  const double mean = sum / n;
  for (int32_t j = 0; j < n; ++j) y[j] = x[j] - mean;
  double a0;
  plan.Forward(y.data(), a0, a.data(), b.data(), work);
  // Power of each frequency; the last one (k = n, the alternating term)
  // carries a_n^2 in full.
  const double p0 = a0 * a0;
  for (int32_t k = 0; k < n; ++k) {
    a[k] = (a[k] * a[k] + b[k] * b[k]) / 2;
    b[k] = 0;
  }
  a[n - 1] *= 2;
  plan.Backward(p0, a.data(), b.data(), y.data(), work);
  for (int32_t l = 0; l < n; ++l) x[l] = 2 * y[l];
  CheckFloatingPoint();
}

void H2f(int32_t n, double* x) {
  if (n <= 0) return;
  auto [plan, work, y, a, b] = ObtainWorkStorage(n);
  for (int32_t j = 0; j < n; ++j) y[j] = x[j];
  double a0;
  plan.Forward(y.data(), a0, a.data(), b.data(), work);
  x[0] = a0 * a0;
  for (int32_t k = 1; k < n; ++k) x[k] = (a[k - 1] * a[k - 1] + b[k - 1] * b[k - 1]) / 2;
  CheckFloatingPoint();
}

}  // namespace tamboril
