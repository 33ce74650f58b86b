// real_matrix: the real vector TVectR and the dense real matrix TMatR.
//
// Both are 1-based. Element access from outside (Get, Set, Add, Row) is
// range-checked and throws ERangeError; operator[] and Data() are the
// unchecked access for inner loops over ranges already checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "text/output_place.h"

namespace tamboril {

class TTextWriter;

class TVectR {
 public:
  /// n elements, all 0 (Create).
  explicit TVectR(int32_t n = 0);
  /// Copy with the same Count and values (CreateCopy).
  static TVectR CreateCopy(const TVectR& v) { return v; }
  /// Takes `storage` as the elements: entry 0 unused, then elements
  /// 1..storage.size() - 1 (a vector filled as a file is read).
  static TVectR Adopt(std::vector<double>&& storage);

  int32_t Count() const { return n_; }
  /// Element i, checked.
  double Get(int32_t i) const { CheckIndex(i, n_); return v_[i]; }
  void Set(int32_t i, double x) { CheckIndex(i, n_); v_[i] = x; }
  void Add(int32_t i, double x) { CheckIndex(i, n_); v_[i] += x; }
  /// Element i, unchecked (1-based).
  double& operator[](int32_t i) { return v_[i]; }
  double operator[](int32_t i) const { return v_[i]; }
  /// Pointer to element 1.
  double* Data() { return v_.data() + 1; }
  const double* Data() const { return v_.data() + 1; }

  /// Elements 1..Count := 0.
  void Zero();
  /// element i := v(i) for i = 1..v.Count (v.Count <= Count).
  void CopyFrom(const TVectR& v);
  /// Sum self(i) * v(i).
  double Dot(const TVectR& v) const;
  /// self += x * v.
  void AddScaled(const TVectR& v, double x);
  void Scale(double x);
  void AddConstant(double x);
  double SumSquares() const;
  double Norm() const;
  /// Scales to norm 1 and returns the norm; a vector whose norm / Count is
  /// near zero becomes (1, 0, ..., 0) and 0 is returned.
  double Normalize();
  /// Sum / Count; an empty vector fails with the floating-point error.
  double Mean() const;
  /// Sample variance (divisor Count - 1).
  double Variance() const;
  /// self(i) := factor * self(i) for every element > t.
  void ScaleAbove(double factor, double t);
  void AddAbove(double delta, double t);
  /// Mean of the elements > t (fails when there is none).
  double MeanAbove(double t) const;
  /// Population variance of the elements > t.
  double VarianceAbove(double t) const;
  /// Linear interpolation at a real index x (clamped to 1..Count).
  double Interpolate(double x) const;
  /// Ascending quicksort, in place.
  void Sort();
  /// Least-squares line self ~ slope * x + intercept; singular normal
  /// equations fail with "TVectR.AproximacionLineal res= 0".
  void AproximacionLineal(const TVectR& x, double& slope, double& intercept) const;
  /// Periodic Hann window: element i+1 *= 0.5 (1 - cos(i 2 pi / n)).
  void ApplyHannWindow();
  /// Shortens or lengthens the vector (new elements 0); used where a
  /// computation cuts a vector to what it filled.
  void Resize(int32_t n);

 private:
  int32_t n_ = 0;
  std::vector<double> v_;  // n_ + 1 entries, entry 0 unused
};

using TDAofVectR = std::vector<TVectR>;

/// Swaps two vectors (SwapVectors).
inline void SwapVectors(TVectR& a, TVectR& b) { std::swap(a, b); }

/// First index in lo..hi whose value is > x (binary search over an
/// ascending range; hi + 1 when there is none). values is 1-based as
/// addressed by lo and hi.
int32_t UpperBoundIndex(const double* values, int32_t lo, int32_t hi, double x);

class TMatR {
 public:
  /// rows x cols, all 0 (Create).
  TMatR(int32_t rows = 0, int32_t cols = 0);

  int32_t RowCount() const { return rows_; }
  int32_t ColCount() const { return cols_; }
  double Get(int32_t i, int32_t j) const { CheckIndex(i, rows_); return r_[i].Get(j); }
  void Set(int32_t i, int32_t j, double x) { CheckIndex(i, rows_); r_[i].Set(j, x); }
  void Add(int32_t i, int32_t j, double x) { CheckIndex(i, rows_); r_[i].Add(j, x); }
  /// Unchecked element (i, j).
  double& At(int32_t i, int32_t j) { return r_[i][j]; }
  double At(int32_t i, int32_t j) const { return r_[i][j]; }
  void Zero();
  /// Row i itself (checked).
  TVectR& Row(int32_t i) { CheckIndex(i, rows_); return r_[i]; }
  const TVectR& Row(int32_t i) const { CheckIndex(i, rows_); return r_[i]; }
  /// New vector holding column j.
  TVectR ColumnCopy(int32_t j) const;
  void SwapRows(int32_t i, int32_t j);
  void TransposeInPlace();
  TMatR Transposed() const;
  /// Sum of (i, i), i = 1..ColCount.
  double Trace() const;
  void Scale(double x);
  /// self += m over the dimensions of self.
  TMatR& AddMatrix(const TMatR& m);
  /// self := a * b (self may be a or b); self must already be
  /// a.RowCount x b.ColCount.
  void Multiply(const TMatR& a, const TMatR& b);
  /// Gauss-Jordan elimination with partial pivoting; destroys self, b
  /// becomes the solution. Returns the determinant's mantissa; the
  /// determinant is mantissa * 10^exponent.
  double Solve(TMatR& b, bool& invertible, int32_t& exponent);
  /// Lower-triangular L with L Lt = self (only the diagonal and the upper
  /// triangle are read); none when self is not positive definite, with
  /// `partial` (when given) set to the factor as far as it got.
  std::optional<TMatR> Cholesky(TMatR* partial = nullptr) const;
  /// Writes the matrix text layout.
  void PrintTo(TTextWriter& w) const;
  /// Creates or replaces the file with the matrix text layout.
  void PrintToFile(const std::string& fileName) const;
  /// The same for the file `name` of `place` (messages name it as given).
  void PrintToFile(const TOutputPlace& place, const std::string& name) const;

 private:
  int32_t rows_ = 0, cols_ = 0;
  std::vector<TVectR> r_;  // rows_ + 1 entries, entry 0 unused
};

/// "debug_cholesy.xlt" in `out`: the matrix whose factorisation failed and
/// the factor as far as it got.
void WriteCholeskyFailure(const TOutputPlace& out, const TMatR& original, const TMatR& partial);
/// m.Cholesky(), writing "debug_cholesy.xlt" in `out` when it fails.
std::optional<TMatR> CholeskyOrReport(const TMatR& m, const TOutputPlace& out);

}  // namespace tamboril
