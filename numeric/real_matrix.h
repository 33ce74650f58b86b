// real_matrix: the real vector TVectR and the dense real matrix TMatR.
//
// Both are 1-based. Element access from outside (Get, Set, Add, Row) is
// range-checked and throws ERangeError; operator[] and Data() are the
// unchecked access for inner loops over ranges already checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"

namespace tamboril {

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

 private:
  int32_t rows_ = 0, cols_ = 0;
  std::vector<TVectR> r_;  // rows_ + 1 entries, entry 0 unused
};

enum class TSolveStatus { Invertible, Singular };

/// Gauss-Jordan elimination with partial pivoting of the system a x = b,
/// done on construction: `a` is used up and b becomes the solution x when
/// the system is invertible (a singular system leaves b part-way through
/// the elimination). The determinant of a is Mantissa() * 10^Exponent(),
/// the mantissa kept within 0.001 .. 1000 as the elimination goes; a
/// system whose determinant is near zero is singular.
class TGaussJordan {
 public:
  TGaussJordan(TMatR& a, TMatR& b);

  TSolveStatus Status() const { return status_; }
  bool Invertible() const { return status_ == TSolveStatus::Invertible; }
  double Mantissa() const { return mantissa_; }
  int32_t Exponent() const { return exponent_; }

 private:
  TSolveStatus status_ = TSolveStatus::Singular;
  double mantissa_ = 0;
  int32_t exponent_ = 0;
};

enum class TCholeskyStatus { Success, NotPositiveDefinite };

/// The lower-triangular L with L Lt = m (only the diagonal and the upper
/// triangle of m are read), done on construction. When m is not positive
/// definite the status says so and Factor() is L as far as it got (the
/// columns before the failing pivot).
class TCholesky {
 public:
  explicit TCholesky(const TMatR& m);

  TCholeskyStatus Status() const { return status_; }
  bool Success() const { return status_ == TCholeskyStatus::Success; }
  const TMatR& Factor() const { return factor_; }
  /// The factor, moved out.
  TMatR TakeFactor() { return std::move(factor_); }

 private:
  TCholeskyStatus status_ = TCholeskyStatus::Success;
  TMatR factor_;
};

}  // namespace tamboril
