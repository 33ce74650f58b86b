// fft: Fourier analysis and synthesis of a real periodic sequence of N
// values, through a plan built for that N.
//
// Normalisation and layout (sums over j = 0 .. N-1):
//   a0  = (1/N) sum r_j                                   (the mean)
//   a_k = (2/N) sum r_j cos(2 pi k j / N)   for 1 <= k < N/2
//   b_k = (2/N) sum r_j sin(2 pi k j / N)   for 1 <= k < N/2
//   for even N: a_{N/2} = (1/N) sum r_j (-1)^j and b_{N/2} = 0.
// N = 1 gives a0 = r_0 only; N = 2 gives a0 = (r0 + r1)/2, a_1 = (r0 - r1)/2,
// b_1 = 0. The synthesis is the exact inverse:
//   r_j = a0 + sum_{k=1}^{N/2} (a_k cos(2 pi k j / N) + b_k sin(2 pi k j / N)).
//
// The arrays a and b hold floor(N/2) reals each, a[k-1] = a_k and
// b[k-1] = b_k. Every size costs O(N log N): a mixed-radix complex
// transform (radix 4, 2, 3, 5 and a direct pass for small odd primes),
// and a chirp convolution for sizes with a large prime factor.
//
// A plan holds the factors and twiddles of its size and does not change
// after construction, so one plan serves any number of threads at once.
// The intermediate values of a transform live in a work storage (TFFTWork):
// either one passed by the caller, which is then used by one transform at
// a time, or one obtained for the call. A plan or work storage that was
// moved from serves no transform (Exception).
#pragma once

#include <cstdint>
#include <memory>

namespace tamboril {

class TFFTWork;

/// The transforms of one size N >= 1.
class TFFTPlan {
 public:
  /// Builds the plan for n values. Exception when n < 1; std::bad_alloc
  /// when the storage cannot be obtained.
  explicit TFFTPlan(int32_t n);
  TFFTPlan(TFFTPlan&&) noexcept;
  TFFTPlan& operator=(TFFTPlan&&) noexcept;
  ~TFFTPlan();

  /// The number of values N.
  int32_t Size() const { return n_; }

  /// Analysis of r[0..N-1] into a0, a[0..N/2-1], b[0..N/2-1]; r is not
  /// changed. `work` must have been obtained for a plan of this size
  /// (Exception otherwise).
  void Forward(const double* r, double& a0, double* a, double* b, TFFTWork& work) const;
  /// Synthesis of r[0..N-1] from a0, a, b (read only; b_{N/2} of an even N
  /// plays no part). `work` as for Forward.
  void Backward(double a0, const double* a, const double* b, double* r, TFFTWork& work) const;
  /// The same, with a work storage obtained for the call (std::bad_alloc
  /// when it cannot be).
  void Forward(const double* r, double& a0, double* a, double* b) const;
  void Backward(double a0, const double* a, const double* b, double* r) const;

 private:
  friend class TFFTWork;
  struct TImpl;
  int32_t n_ = 0;
  std::unique_ptr<const TImpl> impl_;
};

/// Work storage for transforms of one plan's size, used by one transform at
/// a time: each thread transforming holds its own.
class TFFTWork {
 public:
  /// Storage for the transforms of `plan` (std::bad_alloc when it cannot
  /// be obtained).
  explicit TFFTWork(const TFFTPlan& plan);
  TFFTWork(TFFTWork&&) noexcept;
  TFFTWork& operator=(TFFTWork&&) noexcept;
  ~TFFTWork();

  /// The number of values N of the plan it was obtained for.
  int32_t Size() const { return n_; }

 private:
  friend class TFFTPlan;
  struct TStorage;
  int32_t n_ = 0;
  std::unique_ptr<TStorage> storage_;
};

}  // namespace tamboril
