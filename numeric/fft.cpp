// fft: the real transform on top of a complex mixed-radix transform.
//
// Complex engine: a Stockham (self-sorting, out-of-place) decimation in
// frequency over the factors of the size. A stage of radix p splits each
// sub-problem of size n = p*m into p sub-problems of size m:
//   y_j[q] = w_n^{q j} * sum_k x[q + m k] w_p^{k j},
// written so that the result comes out in natural order. Radix 4, 2, 3
// and 5 have their own butterflies; any other prime up to kMaxDirectPrime
// gets a direct length-p sum. A larger prime p is a stage whose length-p
// butterflies are transforms of their own, and a transform of prime length
// above kMaxDirectPrime goes through the chirp (Bluestein) identity
// j k = (j^2 + k^2 - (k - j)^2) / 2, which turns it into a circular
// convolution of a power-of-two length L >= 2n - 1, computed by two
// transforms of that length against a kernel transformed once at
// preparation. Every size thus costs O(n log n).
//
// Real transform: for even N the N reals are packed into N/2 complex
// values (even samples as real parts, odd ones as imaginary parts), one
// transform of length N/2 is taken and the two interleaved spectra are
// separated with the twiddles w_N^k. For odd N the reals go through a
// complex transform of length N. The coefficients are scaled to the mean /
// cosine / sine normalisation of the header.
#include "numeric/fft.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/errors.h"

namespace tamboril {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Largest prime factor handled by a direct pass; above it the chirp
// convolution is cheaper.
constexpr uint64_t kMaxDirectPrime = 31;
constexpr const char* kMsgWorkMismatch = "FFT: el área de trabajo no corresponde al plan";

struct Cpx {
  double re, im;
};

inline Cpx Add(Cpx a, Cpx b) { return {a.re + b.re, a.im + b.im}; }
inline Cpx Sub(Cpx a, Cpx b) { return {a.re - b.re, a.im - b.im}; }
inline Cpx Mul(Cpx a, Cpx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cpx MulConj(Cpx a, Cpx b) { return {a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im}; }
inline Cpx Conj(Cpx a) { return {a.re, -a.im}; }
inline Cpx Scale(Cpx a, double s) { return {a.re * s, a.im * s}; }
// -i * a (forward) or +i * a (inverse).
template <bool Inv>
inline Cpx RotQuarter(Cpx a) {
  if constexpr (Inv) return {-a.im, a.re};
  else return {a.im, -a.re};
}
// a times the twiddle w (forward) or its conjugate (inverse).
template <bool Inv>
inline Cpx Twiddle(Cpx a, Cpx w) {
  if constexpr (Inv) return MulConj(a, w);
  else return Mul(a, w);
}

// exp(-2 pi i k / n), with the angle reduced to [0, pi/2] by exact integer
// symmetries so that every root is accurate to a few units of rounding.
Cpx Root(uint64_t k, uint64_t n) {
  k %= n;
  bool negate_sin = false;
  if (2 * k > n) {
    k = n - k;
    negate_sin = true;
  }
  double c, s;
  if (4 * k <= n) {
    const double t = 2 * kPi * static_cast<double>(k) / static_cast<double>(n);
    c = std::cos(t);
    s = std::sin(t);
  } else {
    const double t = kPi * static_cast<double>(n - 2 * k) / static_cast<double>(n);
    c = -std::cos(t);
    s = std::sin(t);
  }
  if (negate_sin) s = -s;
  return {c, -s};
}

// A complex transform of one size; const after Prepare. Each run takes a
// work area of WorkSize() values, which it overwrites.
class TComplexFFT {
 public:
  /// Prepares for n >= 1 complex values (all storage obtained here).
  void Prepare(uint64_t n);
  /// Complex values of work storage a run needs.
  uint64_t WorkSize() const { return work_size_; }
  /// Unnormalised transform in place: exponent sign - (forward) or +.
  void Forward(Cpx* x, Cpx* work) const { Run<false>(x, work); }
  void Inverse(Cpx* x, Cpx* work) const { Run<true>(x, work); }

 private:
  struct Stage {
    uint64_t p, m, s;
    uint64_t tw;     // offset of w_n^{q j} in twiddles_, q < m, 1 <= j < p
    uint64_t roots;  // offset of w_p^i (direct odd pass)
    std::unique_ptr<TComplexFFT> sub;  // length-p transform of a large prime
  };
  template <bool Inv>
  void Run(Cpx* x, Cpx* work) const;
  template <bool Inv>
  void Pass(const Stage& st, const Cpx* x, Cpx* y, Cpx* scratch) const;
  template <bool Inv>
  void RunChirp(Cpx* x, Cpx* work) const;

  uint64_t n_ = 0;
  // Work area of a run: with stages, n values for the passes, then one
  // length-p vector of the largest large-prime stage, then that stage's
  // own work; for the chirp convolution, L values, then the work of the
  // length-L transform.
  uint64_t work_size_ = 0;
  std::vector<Stage> stages_;
  std::vector<Cpx> twiddles_;
  uint64_t scratch_size_ = 0;  // one length-p vector of a large-prime stage
  // Chirp convolution (a prime n above kMaxDirectPrime).
  bool chirp_mode_ = false;
  uint64_t conv_size_ = 0;   // L
  std::vector<Cpx> chirp_;   // exp(-i pi j^2 / n), j < n
  std::vector<Cpx> kernel_;  // transform of the conjugate chirp, divided by L
  std::unique_ptr<TComplexFFT> inner_;
};

void TComplexFFT::Prepare(uint64_t n) {
  n_ = n;
  // Factors: 4s first, then a 2, then odd primes in increasing order.
  std::vector<uint64_t> factors;
  uint64_t rest = n;
  while (rest % 4 == 0) {
    factors.push_back(4);
    rest /= 4;
  }
  if (rest % 2 == 0) {
    factors.push_back(2);
    rest /= 2;
  }
  for (uint64_t p = 3; p * p <= rest; p += 2)
    while (rest % p == 0) {
      factors.push_back(p);
      rest /= p;
    }
  if (rest > 1) factors.push_back(rest);
  if (factors.size() == 1 && factors[0] > kMaxDirectPrime) {
    chirp_mode_ = true;
    uint64_t l = 1;
    while (l < 2 * n - 1) l *= 2;
    chirp_.resize(n);
    for (uint64_t j = 0; j < n; ++j) {
      // exp(-i pi j^2 / n) = exp(-2 pi i (j^2 mod 2n) / (2n)); n < 2^31, so
      // j^2 fits in 64 bits.
      chirp_[j] = Root((j * j) % (2 * n), 2 * n);
    }
    kernel_.assign(l, Cpx{0, 0});
    kernel_[0] = Conj(chirp_[0]);
    for (uint64_t j = 1; j < n; ++j) kernel_[j] = kernel_[l - j] = Conj(chirp_[j]);
    conv_size_ = l;
    inner_ = std::make_unique<TComplexFFT>();
    inner_->Prepare(l);
    work_size_ = l + inner_->WorkSize();
    std::vector<Cpx> inner_work(inner_->WorkSize());
    inner_->Forward(kernel_.data(), inner_work.data());
    const double inv_l = 1.0 / static_cast<double>(l);
    for (Cpx& c : kernel_) c = Scale(c, inv_l);
    return;
  }

  uint64_t total = 0;
  {
    uint64_t cur = n;
    for (uint64_t p : factors) {
      const uint64_t m = cur / p;
      total += m * (p - 1);
      if (p > 5 && p <= kMaxDirectPrime) total += p;
      if (p > kMaxDirectPrime && p > scratch_size_) scratch_size_ = p;
      cur = m;
    }
  }
  twiddles_.resize(total);
  stages_.reserve(factors.size());
  uint64_t cur = n, s = 1, off = 0;
  for (uint64_t p : factors) {
    const uint64_t m = cur / p;
    Stage st{p, m, s, off, 0, nullptr};
    for (uint64_t q = 0; q < m; ++q)
      for (uint64_t j = 1; j < p; ++j) twiddles_[off++] = Root(q * j, cur);
    if (p > 5 && p <= kMaxDirectPrime) {
      st.roots = off;
      for (uint64_t i = 0; i < p; ++i) twiddles_[off++] = Root(i, p);
    }
    if (p > kMaxDirectPrime) {
      st.sub = std::make_unique<TComplexFFT>();
      st.sub->Prepare(p);
    }
    stages_.push_back(std::move(st));
    s *= p;
    cur = m;
  }
  uint64_t sub_work = 0;
  for (const Stage& st : stages_)
    if (st.sub && st.sub->WorkSize() > sub_work) sub_work = st.sub->WorkSize();
  if (!stages_.empty()) work_size_ = n + scratch_size_ + sub_work;
}

template <bool Inv>
void TComplexFFT::Run(Cpx* x, Cpx* work) const {
  if (chirp_mode_) {
    RunChirp<Inv>(x, work);
    return;
  }
  Cpx* src = x;
  Cpx* dst = work;
  Cpx* const scratch = work + n_;
  for (const Stage& st : stages_) {
    Pass<Inv>(st, src, dst, scratch);
    std::swap(src, dst);
  }
  if (src != x) std::memcpy(x, src, n_ * sizeof(Cpx));
}

template <bool Inv>
void TComplexFFT::RunChirp(Cpx* x, Cpx* work) const {
  // The inverse is the conjugate of the forward transform of the conjugate.
  const uint64_t n = n_;
  const uint64_t l = conv_size_;
  Cpx* const u = work;
  Cpx* const inner_work = work + l;
  for (uint64_t j = 0; j < n; ++j) u[j] = Mul(Inv ? Conj(x[j]) : x[j], chirp_[j]);
  for (uint64_t j = n; j < l; ++j) u[j] = Cpx{0, 0};
  inner_->Forward(u, inner_work);
  for (uint64_t j = 0; j < l; ++j) u[j] = Mul(u[j], kernel_[j]);
  inner_->Inverse(u, inner_work);
  for (uint64_t k = 0; k < n; ++k) {
    const Cpx v = Mul(u[k], chirp_[k]);
    x[k] = Inv ? Conj(v) : v;
  }
}

template <bool Inv>
void TComplexFFT::Pass(const Stage& st, const Cpx* x, Cpx* y, Cpx* scratch) const {
  const uint64_t p = st.p, m = st.m, s = st.s;
  const uint64_t ms = m * s;
  const Cpx* tw = twiddles_.data() + st.tw;
  switch (p) {
    case 2:
      for (uint64_t q = 0; q < m; ++q) {
        const Cpx w1 = tw[q];
        const Cpx* xi = x + s * q;
        Cpx* yo = y + s * 2 * q;
        for (uint64_t t = 0; t < s; ++t) {
          const Cpx a0 = xi[t], a1 = xi[t + ms];
          yo[t] = Add(a0, a1);
          yo[t + s] = Twiddle<Inv>(Sub(a0, a1), w1);
        }
      }
      break;
    case 3: {
      const double s60 = Inv ? -0.86602540378443864676 : 0.86602540378443864676;
      for (uint64_t q = 0; q < m; ++q) {
        const Cpx w1 = tw[2 * q], w2 = tw[2 * q + 1];
        const Cpx* xi = x + s * q;
        Cpx* yo = y + s * 3 * q;
        for (uint64_t t = 0; t < s; ++t) {
          const Cpx a0 = xi[t], a1 = xi[t + ms], a2 = xi[t + 2 * ms];
          const Cpx t1 = Add(a1, a2);
          const Cpx t2 = Sub(a0, Scale(t1, 0.5));
          const Cpx t3 = Scale(Sub(a1, a2), s60);
          // y1 = t2 - i t3, y2 = t2 + i t3 (forward; s60 carries the sign).
          const Cpx y1{t2.re + t3.im, t2.im - t3.re};
          const Cpx y2{t2.re - t3.im, t2.im + t3.re};
          yo[t] = Add(a0, t1);
          yo[t + s] = Twiddle<Inv>(y1, w1);
          yo[t + 2 * s] = Twiddle<Inv>(y2, w2);
        }
      }
      break;
    }
    case 4:
      for (uint64_t q = 0; q < m; ++q) {
        const Cpx w1 = tw[3 * q], w2 = tw[3 * q + 1], w3 = tw[3 * q + 2];
        const Cpx* xi = x + s * q;
        Cpx* yo = y + s * 4 * q;
        for (uint64_t t = 0; t < s; ++t) {
          const Cpx a0 = xi[t], a1 = xi[t + ms], a2 = xi[t + 2 * ms], a3 = xi[t + 3 * ms];
          const Cpx t0 = Add(a0, a2), t1 = Sub(a0, a2), t2 = Add(a1, a3);
          const Cpx t3 = RotQuarter<Inv>(Sub(a1, a3));
          yo[t] = Add(t0, t2);
          yo[t + s] = Twiddle<Inv>(Add(t1, t3), w1);
          yo[t + 2 * s] = Twiddle<Inv>(Sub(t0, t2), w2);
          yo[t + 3 * s] = Twiddle<Inv>(Sub(t1, t3), w3);
        }
      }
      break;
    case 5: {
      const double c1 = 0.30901699437494742410, c2 = -0.80901699437494742410;
      const double s1 = Inv ? -0.95105651629515357212 : 0.95105651629515357212;
      const double s2 = Inv ? -0.58778525229247312917 : 0.58778525229247312917;
      for (uint64_t q = 0; q < m; ++q) {
        const Cpx* w = tw + 4 * q;
        const Cpx* xi = x + s * q;
        Cpx* yo = y + s * 5 * q;
        for (uint64_t t = 0; t < s; ++t) {
          const Cpx a0 = xi[t], a1 = xi[t + ms], a2 = xi[t + 2 * ms], a3 = xi[t + 3 * ms],
                    a4 = xi[t + 4 * ms];
          const Cpx t1 = Add(a1, a4), t2 = Add(a2, a3), t3 = Sub(a1, a4), t4 = Sub(a2, a3);
          const Cpx b1 = Add(a0, Add(Scale(t1, c1), Scale(t2, c2)));
          const Cpx b2 = Add(a0, Add(Scale(t1, c2), Scale(t2, c1)));
          const Cpx d1 = Add(Scale(t3, s1), Scale(t4, s2));
          const Cpx d2 = Sub(Scale(t3, s2), Scale(t4, s1));
          // y1 = b1 - i d1, y4 = b1 + i d1, y2 = b2 - i d2, y3 = b2 + i d2.
          yo[t] = Add(a0, Add(t1, t2));
          yo[t + s] = Twiddle<Inv>(Cpx{b1.re + d1.im, b1.im - d1.re}, w[0]);
          yo[t + 2 * s] = Twiddle<Inv>(Cpx{b2.re + d2.im, b2.im - d2.re}, w[1]);
          yo[t + 3 * s] = Twiddle<Inv>(Cpx{b2.re - d2.im, b2.im + d2.re}, w[2]);
          yo[t + 4 * s] = Twiddle<Inv>(Cpx{b1.re - d1.im, b1.im + d1.re}, w[3]);
        }
      }
      break;
    }
    default: {
      if (st.sub) {
        // A large prime: each length-p butterfly is itself a transform.
        // The scratch vector is followed by the sub-transform's work.
        Cpx* const a = scratch;
        Cpx* const sub_work = scratch + scratch_size_;
        for (uint64_t q = 0; q < m; ++q) {
          const Cpx* w = tw + (p - 1) * q;
          const Cpx* xi = x + s * q;
          Cpx* yo = y + s * p * q;
          for (uint64_t t = 0; t < s; ++t) {
            for (uint64_t k = 0; k < p; ++k) a[k] = xi[t + k * ms];
            Inv ? st.sub->Inverse(a, sub_work) : st.sub->Forward(a, sub_work);
            yo[t] = a[0];
            for (uint64_t j = 1; j < p; ++j) yo[t + j * s] = Twiddle<Inv>(a[j], w[j - 1]);
          }
        }
        break;
      }
      const Cpx* roots = twiddles_.data() + st.roots;
      Cpx a[kMaxDirectPrime];
      for (uint64_t q = 0; q < m; ++q) {
        const Cpx* w = tw + (p - 1) * q;
        const Cpx* xi = x + s * q;
        Cpx* yo = y + s * p * q;
        for (uint64_t t = 0; t < s; ++t) {
          for (uint64_t k = 0; k < p; ++k) a[k] = xi[t + k * ms];
          for (uint64_t j = 0; j < p; ++j) {
            Cpx sum = a[0];
            uint64_t idx = 0;
            for (uint64_t k = 1; k < p; ++k) {
              idx += j;
              if (idx >= p) idx -= p;
              sum = Add(sum, Twiddle<Inv>(a[k], roots[idx]));
            }
            yo[t + j * s] = j == 0 ? sum : Twiddle<Inv>(sum, w[j - 1]);
          }
        }
      }
      break;
    }
  }
}

}  // namespace

// The real transform of N values: for even N a complex transform of N/2
// and the twiddles w_N^k, for odd N a complex transform of N.
struct TFFTPlan::TImpl {
  TComplexFFT cfft;
  std::vector<Cpx> wn;  // w_N^k, k = 0 .. N/2 (even N)
  // Complex values of a work storage: the packed values (N/2 for even N,
  // N for odd N) followed by the complex transform's work.
  uint64_t work_size = 0;
};

struct TFFTWork::TStorage {
  std::unique_ptr<Cpx[]> values;
};

TFFTPlan::TFFTPlan(int32_t n) : n_(n) {
  if (n < 1) throw Exception("FFT: el plan necesita al menos un valor");
  auto impl = std::make_unique<TImpl>();
  if (n % 2 == 0) {
    const uint64_t m = static_cast<uint64_t>(n) / 2;
    impl->wn.resize(m + 1);
    for (uint64_t k = 0; k <= m; ++k) impl->wn[k] = Root(k, static_cast<uint64_t>(n));
    impl->cfft.Prepare(m);
    impl->work_size = m + impl->cfft.WorkSize();
  } else if (n > 1) {
    impl->cfft.Prepare(static_cast<uint64_t>(n));
    impl->work_size = static_cast<uint64_t>(n) + impl->cfft.WorkSize();
  }
  impl_ = std::move(impl);
}

TFFTPlan::TFFTPlan(TFFTPlan&&) noexcept = default;
TFFTPlan& TFFTPlan::operator=(TFFTPlan&&) noexcept = default;
TFFTPlan::~TFFTPlan() = default;

TFFTWork::TFFTWork(const TFFTPlan& plan) : n_(plan.n_), storage_(std::make_unique<TStorage>()) {
  if (!plan.impl_) throw Exception(kMsgWorkMismatch);
  // Every value is written by a transform before it is read.
  storage_->values = std::make_unique_for_overwrite<Cpx[]>(plan.impl_->work_size);
}

TFFTWork::TFFTWork(TFFTWork&&) noexcept = default;
TFFTWork& TFFTWork::operator=(TFFTWork&&) noexcept = default;
TFFTWork::~TFFTWork() = default;

void TFFTPlan::Forward(const double* r, double& a0, double* a, double* b) const {
  TFFTWork work(*this);
  Forward(r, a0, a, b, work);
}

void TFFTPlan::Backward(double a0, const double* a, const double* b, double* r) const {
  TFFTWork work(*this);
  Backward(a0, a, b, r, work);
}

void TFFTPlan::Forward(const double* r, double& a0, double* a, double* b, TFFTWork& work) const {
  if (!impl_ || work.n_ != n_ || !work.storage_) throw Exception(kMsgWorkMismatch);
  const TImpl& pl = *impl_;
  const int32_t n = n_;
  if (n == 1) {
    a0 = r[0];
    return;
  }
  Cpx* const z = work.storage_->values.get();
  Cpx* const cwork = z + (n % 2 == 0 ? n / 2 : n);
  if (n % 2 == 0) {
    const int32_t m = n / 2;
    for (int32_t j = 0; j < m; ++j) z[j] = Cpx{r[2 * j], r[2 * j + 1]};
    pl.cfft.Forward(z, cwork);
    const double inv_n = 1.0 / n, inv_m = 1.0 / m;
    a0 = (z[0].re + z[0].im) * inv_n;
    for (int32_t k = 1; k < m; ++k) {
      // Separate the spectra of the even and odd samples, then join them.
      const Cpx zk = z[k], zc = Conj(z[m - k]);
      const Cpx e = Scale(Add(zk, zc), 0.5);
      const Cpx d = Sub(zk, zc);
      const Cpx o{0.5 * d.im, -0.5 * d.re};  // d / (2i)
      const Cpx rk = Add(e, Mul(pl.wn[k], o));
      a[k - 1] = rk.re * inv_m;
      b[k - 1] = -rk.im * inv_m;
    }
    a[m - 1] = (z[0].re - z[0].im) * inv_n;
    b[m - 1] = 0;
  } else {
    for (int32_t j = 0; j < n; ++j) z[j] = Cpx{r[j], 0};
    pl.cfft.Forward(z, cwork);
    const double inv_n = 1.0 / n, two_n = 2.0 / n;
    a0 = z[0].re * inv_n;
    for (int32_t k = 1; k <= n / 2; ++k) {
      a[k - 1] = z[k].re * two_n;
      b[k - 1] = -z[k].im * two_n;
    }
  }
}

void TFFTPlan::Backward(double a0, const double* a, const double* b, double* r, TFFTWork& work) const {
  if (!impl_ || work.n_ != n_ || !work.storage_) throw Exception(kMsgWorkMismatch);
  const TImpl& pl = *impl_;
  const int32_t n = n_;
  if (n == 1) {
    r[0] = a0;
    return;
  }
  Cpx* const z = work.storage_->values.get();
  Cpx* const cwork = z + (n % 2 == 0 ? n / 2 : n);
  if (n % 2 == 0) {
    const int32_t m = n / 2;
    // Spectrum scaled by 1/m: R_0 = 2 a0, R_k = a_k - i b_k, R_m = 2 a_m.
    auto spectrum = [&](int32_t k) -> Cpx {
      if (k == 0) return Cpx{2 * a0, 0};
      if (k == m) return Cpx{2 * a[m - 1], 0};
      return Cpx{a[k - 1], -b[k - 1]};
    };
    for (int32_t k = 0; k < m; ++k) {
      const Cpx rk = spectrum(k), rc = Conj(spectrum(m - k));
      const Cpx e = Scale(Add(rk, rc), 0.5);
      const Cpx o = Scale(MulConj(Sub(rk, rc), pl.wn[k]), 0.5);
      z[k] = Cpx{e.re - o.im, e.im + o.re};  // e + i o
    }
    pl.cfft.Inverse(z, cwork);
    for (int32_t j = 0; j < m; ++j) {
      r[2 * j] = z[j].re;
      r[2 * j + 1] = z[j].im;
    }
  } else {
    z[0] = Cpx{a0, 0};
    for (int32_t k = 1; k <= n / 2; ++k) {
      z[k] = Cpx{0.5 * a[k - 1], -0.5 * b[k - 1]};
      z[n - k] = Conj(z[k]);
    }
    pl.cfft.Inverse(z, cwork);
    for (int32_t j = 0; j < n; ++j) r[j] = z[j].re;
  }
}

}  // namespace tamboril
