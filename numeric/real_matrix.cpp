/*
 * Vector and matrix arithmetic on 1-based storage, with a matrix held as a list of TVectR rows, so
 * that the matrix operations come down to loops over row vectors. Entry 0 is allocated but unused
 * in both types. TGaussJordan and TCholesky do their whole work in the constructor and report
 * failure through a status, which a caller must read before it uses the result. Operands that are
 * too small are refused with ERangeError before the loops start.
 */
#include "numeric/real_matrix.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "text/number_format.h"

namespace tamboril {

TVectR::TVectR(int32_t n) : n_(n < 0 ? 0 : n), v_(static_cast<size_t>(n_) + 1, 0.0) {}

// Count is one less than the storage size, since entry 0 is not an element: storage of 4 doubles
// gives Count 3. Empty storage gets its entry 0 here, which keeps the size - 1 below from wrapping
// around.
TVectR TVectR::Adopt(std::vector<double>&& storage) {
  if (storage.empty()) storage.push_back(0.0);
  if (storage.size() - 1 > static_cast<size_t>(INT32_MAX)) throw ERangeError();
  TVectR v;
  v.n_ = static_cast<int32_t>(storage.size() - 1);
  v.v_ = std::move(storage);
  return v;
}

void TVectR::Zero() {
  for (int32_t i = 1; i <= n_; ++i) v_[i] = 0;
}

void TVectR::CopyFrom(const TVectR& v) {
  if (v.n_ > n_) throw ERangeError();
  for (int32_t i = 1; i <= v.n_; ++i) v_[i] = v.v_[i];
}

double TVectR::Dot(const TVectR& v) const {
  if (v.n_ < n_) throw ERangeError();
  double s = 0;
  const double* a = Data();
  const double* b = v.Data();
  for (int32_t i = 0; i < n_; ++i) s += a[i] * b[i];
  return s;
}

void TVectR::AddScaled(const TVectR& v, double x) {
  if (v.n_ < n_) throw ERangeError();
  for (int32_t i = 1; i <= n_; ++i) v_[i] += x * v.v_[i];
}

void TVectR::Scale(double x) {
  for (int32_t i = 1; i <= n_; ++i) v_[i] *= x;
}

void TVectR::AddConstant(double x) {
  for (int32_t i = 1; i <= n_; ++i) v_[i] = x + v_[i];
}

double TVectR::SumSquares() const {
  double s = 0;
  for (int32_t i = 1; i <= n_; ++i) s += v_[i] * v_[i];
  return s;
}

double TVectR::Norm() const { return std::sqrt(SumSquares()); }

double TVectR::Normalize() {
  // Flags left by earlier work are dropped first, so that the check below sees only what this norm
  // and division raised.
  ClearFloatingPoint();
  const double r = Norm();
  const double q = r / n_;
  CheckFloatingPoint();
  if (!IsNearZero(q)) {
    Scale(1.0 / r);
    return r;
  }
  Zero();
  v_[1] = 1;  // n_ >= 1 here: an empty vector failed above (0/0)
  return 0;
}

double TVectR::Mean() const {
  double s = 0;
  for (int32_t i = 1; i <= n_; ++i) s += v_[i];
  const double m = s / n_;
  CheckFinite(m);
  return m;
}

double TVectR::Variance() const {
  const double m = Mean();
  double s = 0;
  for (int32_t i = 1; i <= n_; ++i) {
    const double d = v_[i] - m;
    s += d * d;
  }
  // A single element gives 0 / 0 here, which the finite check catches.
  const double r = s / (n_ - 1);
  CheckFinite(r);
  return r;
}

void TVectR::ScaleAbove(double factor, double t) {
  for (int32_t i = 1; i <= n_; ++i)
    if (v_[i] > t) v_[i] = factor * v_[i];
}

void TVectR::AddAbove(double delta, double t) {
  for (int32_t i = 1; i <= n_; ++i)
    if (v_[i] > t) v_[i] = delta + v_[i];
}

double TVectR::MeanAbove(double t) const {
  double s = 0;
  int32_t c = 0;
  for (int32_t i = 1; i <= n_; ++i)
    if (v_[i] > t) {
      s += v_[i];
      ++c;
    }
  const double m = s / c;
  CheckFinite(m);
  return m;
}

double TVectR::VarianceAbove(double t) const {
  const double m = MeanAbove(t);
  double s = 0;
  int32_t c = 0;
  for (int32_t i = 1; i <= n_; ++i)
    if (v_[i] > t) {
      const double d = v_[i] - m;
      s += d * d;
      ++c;
    }
  const double r = s / c;
  CheckFinite(r);
  return r;
}

// Weights the two neighbours by the fraction of x: x = 2.25 gives v(2) + 0.25 (v(3) - v(2)). The
// clamps come first because they keep k and k + 1 within 1..Count and the conversion to int32_t in
// range.
double TVectR::Interpolate(double x) const {
  if (n_ < 1) throw ERangeError();
  if (!(x >= 1)) return v_[1];  // also NaN: the first element
  if (x >= n_) return v_[n_];
  const int32_t k = static_cast<int32_t>(x);
  if (k >= n_) return v_[n_];
  return v_[k] + (x - k) * (v_[k + 1] - v_[k]);
}

namespace {
// Partitions around the middle value by scanning from both ends. The scans stop at values equal to
// the pivot, so they need no bounds test. For 3, 1, 2 the pivot is 1: the first two swap to 1, 3,
// 2, i ends at 2 and j at 1, and the loop goes on with 3, 2.
void QuickSort(double* a, int32_t lo, int32_t hi) {
  while (lo < hi) {
    const double pivot = a[(lo + hi) / 2];
    int32_t i = lo, j = hi;
    do {
      while (a[i] < pivot) ++i;
      while (pivot < a[j]) --j;
      if (i <= j) {
        const double t = a[i];
        a[i] = a[j];
        a[j] = t;
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurse into the smaller part, loop on the larger: same result as
    // sorting both parts, with a bounded stack.
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(a, lo, j);
      lo = i;
    } else {
      if (i < hi) QuickSort(a, i, hi);
      hi = j;
    }
  }
}
}  // namespace

void TVectR::Sort() {
  if (n_ > 1) QuickSort(v_.data(), 1, n_);
}

// Solves the 2 x 2 normal equations, with sums divided by Count. For x = 1, 2, 3 and self = 3, 5,
// 7 the means are sxx = 14/3, sx = 2, sxy = 34/3 and sy = 5, which give slope 2 and intercept 1.
// Equal x values make the two equations dependent, hence the singular case.
void TVectR::AproximacionLineal(const TVectR& x, double& slope, double& intercept) const {
  if (x.n_ < n_) throw ERangeError();
  double sxx = 0, sx = 0, sxy = 0, sy = 0;
  for (int32_t i = 1; i <= n_; ++i) {
    sxx += x.v_[i] * x.v_[i];
    sx += x.v_[i];
    sxy += v_[i] * x.v_[i];
    sy += v_[i];
  }
  sxx /= n_;
  sx /= n_;
  sxy /= n_;
  sy /= n_;
  CheckFloatingPoint();
  TMatR m(2, 2);
  m.At(1, 1) = sxx;
  m.At(1, 2) = sx;
  m.At(2, 1) = sx;
  m.At(2, 2) = 1;
  TMatR b(2, 1);
  b.At(1, 1) = sxy;
  b.At(2, 1) = sy;
  if (!TGaussJordan(m, b).Invertible()) throw Exception("TVectR.AproximacionLineal res= 0");
  slope = b.At(1, 1);
  intercept = b.At(2, 1);
}

// The window has period n, so the weight 0 stands only at the first element and not again at the
// last: n = 4 gives 0, 0.5, 1, 0.5.
void TVectR::ApplyHannWindow() {
  const double w = 2 * M_PI / n_;
  for (int32_t i = 0; i < n_; ++i) v_[i + 1] = 0.5 * (1 - std::cos(i * w)) * v_[i + 1];
}

void TVectR::Resize(int32_t n) {
  if (n < 0) n = 0;
  n_ = n;
  v_.resize(static_cast<size_t>(n) + 1, 0.0);
}

// Values before lo are known to be <= x and values after hi to be > x, so lo is the answer once
// the two cross. For 1, 2, 2, 5 with x = 2, the probes at 2 and 3 move lo to 4, the probe at 4
// moves hi to 3, and 4 is returned. The first probe comes before the test, so the range must not
// be empty.
int32_t UpperBoundIndex(const double* values, int32_t lo, int32_t hi, double x) {
  do {
    const int32_t mid = lo + (hi - lo) / 2;
    if (values[mid] > x)
      hi = mid - 1;
    else
      lo = mid + 1;
  } while (hi >= lo);
  return lo;
}

TMatR::TMatR(int32_t rows, int32_t cols)
    : rows_(rows < 0 ? 0 : rows), cols_(cols < 0 ? 0 : cols) {
  r_.reserve(static_cast<size_t>(rows_) + 1);
  r_.emplace_back(0);
  for (int32_t i = 1; i <= rows_; ++i) r_.emplace_back(cols_);
}

void TMatR::Zero() {
  for (int32_t i = 1; i <= rows_; ++i) r_[i].Zero();
}

TVectR TMatR::ColumnCopy(int32_t j) const {
  CheckIndex(j, cols_);
  TVectR c(rows_);
  for (int32_t i = 1; i <= rows_; ++i) c[i] = r_[i][j];
  return c;
}

void TMatR::SwapRows(int32_t i, int32_t j) {
  CheckIndex(i, rows_);
  CheckIndex(j, rows_);
  // Exchanges the rows' storage, not their elements, so a pointer taken from Data() earlier
  // follows its old row.
  std::swap(r_[i], r_[j]);
}

void TMatR::TransposeInPlace() {
  if (rows_ == cols_) {
    for (int32_t i = 1; i <= rows_; ++i)
      for (int32_t j = i + 1; j <= cols_; ++j) std::swap(r_[i][j], r_[j][i]);
    return;
  }
  *this = Transposed();
}

TMatR TMatR::Transposed() const {
  TMatR t(cols_, rows_);
  for (int32_t i = 1; i <= rows_; ++i)
    for (int32_t j = 1; j <= cols_; ++j) t.r_[j][i] = r_[i][j];
  return t;
}

double TMatR::Trace() const {
  if (cols_ > rows_) throw ERangeError();
  double s = 0;
  for (int32_t i = 1; i <= cols_; ++i) s += r_[i][i];
  return s;
}

void TMatR::Scale(double x) {
  for (int32_t i = 1; i <= rows_; ++i) r_[i].Scale(x);
}

TMatR& TMatR::AddMatrix(const TMatR& m) {
  if (m.rows_ < rows_ || m.cols_ < cols_) throw ERangeError();
  for (int32_t i = 1; i <= rows_; ++i)
    for (int32_t j = 1; j <= cols_; ++j) r_[i][j] += m.r_[i][j];
  return *this;
}

void TMatR::Multiply(const TMatR& a, const TMatR& b) {
  if (a.cols_ != b.rows_ || rows_ < a.rows_ || cols_ < b.cols_) throw ERangeError();
  // b is transposed so that each element of the product is a Dot of two contiguous rows.
  const TMatR ac = a;  // copies: self may be a or b
  const TMatR bt = b.Transposed();
  for (int32_t h = 1; h <= bt.rows_; ++h) {
    const TVectR& col = bt.r_[h];
    for (int32_t i = 1; i <= ac.rows_; ++i) r_[i][h] = ac.r_[i].Dot(col);
  }
}

namespace {
void NormaliseDet(double& det, uint32_t& down, uint32_t& up) {
  if (std::fabs(det) > 1000) {
    while (std::fabs(det) >= 1000) {
      det /= 10;
      ++down;
    }
  } else if (det != 0 && std::fabs(det) < 0.001) {
    while (std::fabs(det) <= 0.001) {
      det *= 10;
      ++up;
    }
  }
}
}  // namespace

// Eliminates below the diagonal with row swaps, then solves from the bottom up. For a = (1 2; 4 2)
// and b = (3, 6) the rows swap, the pivots are 4 and 1.5, the determinant is -6 and the solution
// is (1, 1).
TGaussJordan::TGaussJordan(TMatR& a, TMatR& b) {
  const int32_t n = a.RowCount(), cols = a.ColCount();
  if (n < 1 || cols < n || b.RowCount() < n) throw ERangeError();
  bool invertible = true;
  double det = 1;
  uint32_t down = 0, up = 0;
  const int32_t bc = b.ColCount();
  for (int32_t s = 1; s <= n - 1; ++s) {
    double best = std::fabs(a.At(s, s));
    int32_t p = s;
    for (int32_t k = s + 1; k <= n; ++k)
      if (std::fabs(a.At(k, s)) > best) {
        best = std::fabs(a.At(k, s));
        p = k;
      }
    if (p != s) {
      a.SwapRows(s, p);
      b.SwapRows(s, p);
      det = -det;
    }
    if (best <= MachineEpsilon) {
      det = 0;
      invertible = false;
      break;
    }
    const double piv = a.At(s, s);
    det *= piv;
    NormaliseDet(det, down, up);
    // Taken after the swap, so they point to the pivot row; the - 1 makes them 1-based.
    const double* rs = a.Row(s).Data() - 1;
    const double* bs = b.Row(s).Data() - 1;
    for (int32_t k = s + 1; k <= n; ++k) {
      const double m = -a.At(k, s) / piv;
      double* rk = a.Row(k).Data() - 1;
      // Column s below the pivot keeps its old values, since later steps do not read them.
      for (int32_t c = s + 1; c <= cols; ++c) rk[c] += m * rs[c];
      double* bk = b.Row(k).Data() - 1;
      for (int32_t c = 1; c <= bc; ++c) bk[c] += m * bs[c];
    }
  }
  det *= a.At(n, n);
  NormaliseDet(det, down, up);
  if (IsNearZero(det)) invertible = false;
  if (invertible) {
    for (int32_t k = 1; k <= n; ++k) {
      const double d = 1.0 / a.At(k, k);
      b.Row(k).Scale(d);
      for (int32_t c = cols; c >= k + 1; --c) a.At(k, c) *= d;
    }
    // Row s is final when its turn comes, because the rows below it have already been subtracted
    // from it.
    for (int32_t s = n; s >= 2; --s)
      for (int32_t r = s - 1; r >= 1; --r) {
        const double m = -a.At(r, s);
        double* br = b.Row(r).Data() - 1;
        const double* bs = b.Row(s).Data() - 1;
        for (int32_t c = 1; c <= bc; ++c) br[c] += m * bs[c];
      }
  }
  status_ = invertible ? TSolveStatus::Invertible : TSolveStatus::Singular;
  mantissa_ = det;
  exponent_ = static_cast<int32_t>(down) - static_cast<int32_t>(up);
}

// Builds L column by column, each from the columns before it: for m = (4 2; 2 5), L(1,1) = 2,
// L(2,1) = 2 / 2 = 1 and L(2,2) = sqrt(5 - 1) = 2.
TCholesky::TCholesky(const TMatR& m) : factor_(m.RowCount(), m.ColCount()) {
  TMatR& L = factor_;
  const int32_t rows = m.RowCount(), cols = m.ColCount();
  for (int32_t k = 1; k <= rows; ++k) {
    double d = m.Get(k, k);
    for (int32_t j = 1; j <= k - 1; ++j) d -= L.At(k, j) * L.At(k, j);
    // Written as a negation so that NaN fails along with zero and negative pivots.
    if (!(d > 0)) {
      ClearFloatingPoint();  // a NaN d is a failed factorisation, not an error
      status_ = TCholeskyStatus::NotPositiveDefinite;
      return;
    }
    const double r = std::sqrt(d);
    L.At(k, k) = r;
    for (int32_t i = k + 1; i <= cols; ++i) {
      double s = m.Get(k, i);
      for (int32_t j = 1; j <= k - 1; ++j) s -= L.At(k, j) * L.Get(i, j);
      L.Set(i, k, s / r);
      L.At(k, i) = 0;
    }
  }
}

}  // namespace tamboril
