// distributions: the distribution family, its subtractive uniform source, the
// tabulated standard normal and the Weibull fit of a deforming function.
#include "stats/distributions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "core/configuration.h"
#include "text/number_format.h"

namespace tamboril {

namespace {

// T[k] = Phi(k / 100) rounded to 6 decimals, k = 0 .. 369 (strictly
// increasing). The tests check every entry against erfc.
constexpr int kNormalTableSize = 370;
constexpr double kNormalTable[kNormalTableSize] = {
    0.500000, 0.503989, 0.507978, 0.511966, 0.515953, 0.519939, 0.523922, 0.527903,
    0.531881, 0.535856, 0.539828, 0.543795, 0.547758, 0.551717, 0.555670, 0.559618,
    0.563559, 0.567495, 0.571424, 0.575345, 0.579260, 0.583166, 0.587064, 0.590954,
    0.594835, 0.598706, 0.602568, 0.606420, 0.610261, 0.614092, 0.617911, 0.621720,
    0.625516, 0.629300, 0.633072, 0.636831, 0.640576, 0.644309, 0.648027, 0.651732,
    0.655422, 0.659097, 0.662757, 0.666402, 0.670031, 0.673645, 0.677242, 0.680822,
    0.684386, 0.687933, 0.691462, 0.694974, 0.698468, 0.701944, 0.705401, 0.708840,
    0.712260, 0.715661, 0.719043, 0.722405, 0.725747, 0.729069, 0.732371, 0.735653,
    0.738914, 0.742154, 0.745373, 0.748571, 0.751748, 0.754903, 0.758036, 0.761148,
    0.764238, 0.767305, 0.770350, 0.773373, 0.776373, 0.779350, 0.782305, 0.785236,
    0.788145, 0.791030, 0.793892, 0.796731, 0.799546, 0.802337, 0.805105, 0.807850,
    0.810570, 0.813267, 0.815940, 0.818589, 0.821214, 0.823814, 0.826391, 0.828944,
    0.831472, 0.833977, 0.836457, 0.838913, 0.841345, 0.843752, 0.846136, 0.848495,
    0.850830, 0.853141, 0.855428, 0.857690, 0.859929, 0.862143, 0.864334, 0.866500,
    0.868643, 0.870762, 0.872857, 0.874928, 0.876976, 0.879000, 0.881000, 0.882977,
    0.884930, 0.886861, 0.888768, 0.890651, 0.892512, 0.894350, 0.896165, 0.897958,
    0.899727, 0.901475, 0.903200, 0.904902, 0.906582, 0.908241, 0.909877, 0.911492,
    0.913085, 0.914657, 0.916207, 0.917736, 0.919243, 0.920730, 0.922196, 0.923641,
    0.925066, 0.926471, 0.927855, 0.929219, 0.930563, 0.931888, 0.933193, 0.934478,
    0.935745, 0.936992, 0.938220, 0.939429, 0.940620, 0.941792, 0.942947, 0.944083,
    0.945201, 0.946301, 0.947384, 0.948449, 0.949497, 0.950529, 0.951543, 0.952540,
    0.953521, 0.954486, 0.955435, 0.956367, 0.957284, 0.958185, 0.959070, 0.959941,
    0.960796, 0.961636, 0.962462, 0.963273, 0.964070, 0.964852, 0.965620, 0.966375,
    0.967116, 0.967843, 0.968557, 0.969258, 0.969946, 0.970621, 0.971283, 0.971933,
    0.972571, 0.973197, 0.973810, 0.974412, 0.975002, 0.975581, 0.976148, 0.976705,
    0.977250, 0.977784, 0.978308, 0.978822, 0.979325, 0.979818, 0.980301, 0.980774,
    0.981237, 0.981691, 0.982136, 0.982571, 0.982997, 0.983414, 0.983823, 0.984222,
    0.984614, 0.984997, 0.985371, 0.985738, 0.986097, 0.986447, 0.986791, 0.987126,
    0.987455, 0.987776, 0.988089, 0.988396, 0.988696, 0.988989, 0.989276, 0.989556,
    0.989830, 0.990097, 0.990358, 0.990613, 0.990863, 0.991106, 0.991344, 0.991576,
    0.991802, 0.992024, 0.992240, 0.992451, 0.992656, 0.992857, 0.993053, 0.993244,
    0.993431, 0.993613, 0.993790, 0.993963, 0.994132, 0.994297, 0.994457, 0.994614,
    0.994766, 0.994915, 0.995060, 0.995201, 0.995339, 0.995473, 0.995604, 0.995731,
    0.995855, 0.995975, 0.996093, 0.996207, 0.996319, 0.996427, 0.996533, 0.996636,
    0.996736, 0.996833, 0.996928, 0.997020, 0.997110, 0.997197, 0.997282, 0.997365,
    0.997445, 0.997523, 0.997599, 0.997673, 0.997744, 0.997814, 0.997882, 0.997948,
    0.998012, 0.998074, 0.998134, 0.998193, 0.998250, 0.998305, 0.998359, 0.998411,
    0.998462, 0.998511, 0.998559, 0.998605, 0.998650, 0.998694, 0.998736, 0.998777,
    0.998817, 0.998856, 0.998893, 0.998930, 0.998965, 0.998999, 0.999032, 0.999065,
    0.999096, 0.999126, 0.999155, 0.999184, 0.999211, 0.999238, 0.999264, 0.999289,
    0.999313, 0.999336, 0.999359, 0.999381, 0.999402, 0.999423, 0.999443, 0.999462,
    0.999481, 0.999499, 0.999517, 0.999534, 0.999550, 0.999566, 0.999581, 0.999596,
    0.999610, 0.999624, 0.999638, 0.999651, 0.999663, 0.999675, 0.999687, 0.999698,
    0.999709, 0.999720, 0.999730, 0.999740, 0.999749, 0.999758, 0.999767, 0.999776,
    0.999784, 0.999792, 0.999800, 0.999807, 0.999815, 0.999822, 0.999828, 0.999835,
    0.999841, 0.999847, 0.999853, 0.999858, 0.999864, 0.999869, 0.999874, 0.999879,
    0.999883, 0.999888
};

constexpr int32_t kModulus = 1000000000;
constexpr int32_t kSeedOffset = 161803398;

// -|s| without overflow (the most negative integer stays as it is).
int32_t MinusAbs(int32_t s) { return s > 0 ? -s : s; }

}  // namespace

// ---------------------------------------------------------------- Tf_ddp

Tf_ddp::Tf_ddp(TMadreUniforme* source, int32_t seed) : seed_(seed) {
  if (source) {
    source_ = source;
    owns_source_ = false;
  } else {
    source_ = new TMadreUniforme(seed);
    owns_source_ = true;
  }
}

Tf_ddp::~Tf_ddp() {
  if (owns_source_) delete source_;
}

Tf_ddp::Tf_ddp(Tf_ddp&& o) noexcept
    : seed_(o.seed_), owns_source_(o.owns_source_), source_(o.source_) {
  o.owns_source_ = false;
  o.source_ = nullptr;
}

Tf_ddp& Tf_ddp::operator=(Tf_ddp&& o) noexcept {
  if (this != &o) {
    if (owns_source_) delete source_;
    seed_ = o.seed_;
    owns_source_ = o.owns_source_;
    source_ = o.source_;
    o.owns_source_ = false;
    o.source_ = nullptr;
  }
  return *this;
}

double Tf_ddp::Density(double) const { return 0; }
double Tf_ddp::Cdf(double) const { return 0; }
double Tf_ddp::Area(double x) const { return Cdf(x); }
double Tf_ddp::IncrementalArea(double x) const { return Cdf(x); }
double Tf_ddp::Quantile(double) const { return 0; }
double Tf_ddp::Draw() { return source_ ? Quantile(source_->Draw()) : 0; }
void Tf_ddp::SetSeed(int32_t s) { seed_ = MinusAbs(s); }

// -------------------------------------------------------- TMadreUniforme

TMadreUniforme::TMadreUniforme(int32_t seed) {
  seed_ = seed;
  SetSeed(seed);
}

double TMadreUniforme::Density(double x) const { return (x >= 0 && x < 1) ? 1 : 0; }

double TMadreUniforme::Cdf(double x) const {
  if (x < 0) return 0;
  if (x >= 1) return 1;
  return x;
}

double TMadreUniforme::Quantile(double p) const {
  if (p < 0) return 0;
  if (p >= 1) return 1;
  return p;
}

// Knuth's subtractive method: modulus 1e9, 55 entries read at two positions
// 31 apart. A negative seed means "not initialised yet"; a seed of 0 never
// initialises the table, so every draw is 0.
double TMadreUniforme::Draw() {
  if (seed_ < 0) {
    int32_t mj = seed_ + kSeedOffset;  // seed_ < 0: no overflow
    while (mj < 0) mj += kModulus;
    mj %= kModulus;
    table_[55] = mj;
    int32_t mk = 1;
    for (int32_t i = 1; i <= 54; ++i) {
      const int32_t ii = (21 * i) % 55;
      table_[ii] = mk;
      mk = mj - mk;
      if (mk < 0) mk += kModulus;
      mj = table_[ii];
    }
    for (int pass = 0; pass < 4; ++pass)
      for (int32_t i = 1; i <= 55; ++i) {
        table_[i] -= table_[1 + ((i + 30) % 55)];
        if (table_[i] < 0) table_[i] += kModulus;
      }
    inext_ = 0;
    inextp_ = 31;
    seed_ = seed_ == INT32_MIN ? INT32_MAX : -seed_;
  }
  if (++inext_ == 56) inext_ = 1;
  if (++inextp_ == 56) inextp_ = 1;
  int32_t mj = table_[inext_] - table_[inextp_];
  if (mj < 0) mj += kModulus;
  table_[inext_] = mj;
  // The product in extended precision, rounded once to double.
  return static_cast<double>(static_cast<long double>(mj) * 1e-9L);
}

// ------------------------------------------------------ standard normal

double NormalCdf(double x) {
  if (std::isnan(x)) return x;  // let the writers report it
  const bool positive = x > 0;
  const double b = std::fabs(x) * 100;
  if (b >= 369) return positive ? 1 : 0;
  const int k = static_cast<int>(b);
  const double f = b - k;
  const double e = (1 - f) * kNormalTable[k] + f * kNormalTable[k + 1];
  return positive ? e : 1 - e;
}

// Start of the search for q in [0.5, T[369]]: kQuantileStart[b] is the
// first i with T[i + 1] >= 0.5 + b / 8192, and every q whose bucket
// b = floor((q - 0.5) * 8192) is b has its own i at or after it (the
// subtraction and the product are exact for q in [0.5, 1]). From there a
// short forward scan finds the first i with T[i + 1] >= q: the same i as a
// scan from 0, without a bisection per value.
constexpr int kQuantileBuckets = 8192;
struct TQuantileStart {
  uint16_t start[kQuantileBuckets / 2 + 1];
};
constexpr TQuantileStart MakeQuantileStart() {
  TQuantileStart t{};
  for (int b = 0; b <= kQuantileBuckets / 2; ++b) {
    const double q = 0.5 + static_cast<double>(b) / kQuantileBuckets;
    int i = 0;
    while (i < kNormalTableSize - 2 && kNormalTable[i + 1] < q) ++i;
    t.start[b] = static_cast<uint16_t>(i);
  }
  return t;
}
constexpr TQuantileStart kQuantileStart = MakeQuantileStart();

double NormalQuantile(double p) {
  if (std::isnan(p)) return p;
  // q = p or 1 - p, and the sign of the result, by selects on the bits:
  // the side of 0.5 is a coin toss for the draws, so a branch on it would
  // be mispredicted half of the time. Negating is flipping the sign bit.
  const bool positive = p >= 0.5;
  const double r = 1 - p;
  uint64_t pb, rb;
  std::memcpy(&pb, &p, sizeof pb);
  std::memcpy(&rb, &r, sizeof rb);
  const uint64_t keep = uint64_t{0} - static_cast<uint64_t>(positive);
  const uint64_t qb = (pb & keep) | (rb & ~keep);
  double q;
  std::memcpy(&q, &qb, sizeof q);
  double z;
  if (!(q <= kNormalTable[kNormalTableSize - 1])) {
    z = 3.69;  // above the table (also q = inf)
  } else {
    int i = kQuantileStart.start[static_cast<int>((q - 0.5) * kQuantileBuckets)];
    while (kNormalTable[i + 1] < q) ++i;
    z = (i + (q - kNormalTable[i]) / (kNormalTable[i + 1] - kNormalTable[i])) * 0.01;
  }
  uint64_t zb;
  std::memcpy(&zb, &z, sizeof zb);
  zb ^= static_cast<uint64_t>(!positive) << 63;
  std::memcpy(&z, &zb, sizeof z);
  return z;
}

double Tf_ddp_GaussianaNormal::Density(double x) const {
  return std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI);
}

double Tf_ddp_GaussianaNormal::Draw() { return NormalQuantile(source_->Draw()); }

// ------------------------------------------------ empirical distribution

Tf_ddp_VectDeMuestras::Tf_ddp_VectDeMuestras(TVectR samples, int32_t seed, TMadreUniforme* source)
    : Tf_ddp(source, seed), samples_(std::move(samples)) {
  // Samples that are already ascending (a cache, the identification) are
  // left as they are: every sort gives them back bit for bit, as long as
  // no two of them compare equal with different bits (0 and -0), which
  // the sort may swap.
  const double* v = samples_.Data();
  const int32_t n = samples_.Count();
  bool ascending = true;
  for (int32_t i = 1; i < n && ascending; ++i)
    ascending = v[i - 1] < v[i] || std::memcmp(&v[i - 1], &v[i], sizeof(double)) == 0;
  if (!ascending) samples_.Sort();
  // Non-decreasing (no NaN): every bisection finds the same segment, so
  // SegmentIndex may use the one with a fixed number of steps.
  sorted_ = true;
  for (int32_t i = 1; i < n && sorted_; ++i) sorted_ = v[i - 1] <= v[i];
}

namespace {
// UpperBoundIndex(s, 1, n, x) for non-decreasing s[1..n] and x not NaN: the
// first index whose sample is above x (n + 1 when none). The number of
// steps depends only on n and each step is a select, so no branch is
// mispredicted; on such samples any bisection finds the same index.
inline int32_t UpperBoundSorted(const double* s, int32_t n, double x) {
  int32_t base = 1, len = n;
  while (len > 1) {
    const int32_t half = len / 2;
    base += static_cast<int32_t>(s[base + half - 1] <= x) * half;
    len -= half;
  }
  return base + static_cast<int32_t>(s[base] <= x);
}
// The segment of x >= s[1] from the first index d whose sample is above x:
// d - 1, or the middle of the run of samples equal to x.
inline int32_t SegmentFromUpper(const double* s, double x, int32_t d) {
  int32_t e = d;
  while (e > 2 && s[e - 1] == x) --e;
  if (e == d) return d - 1;
  // x equals a run of samples: the middle of the run.
  return (d + e - 1) / 2;
}

// Area of x (not NaN) in segment b of s[1..n].
inline double AreaOfSegment(const double* s, int32_t n, double x, int32_t b) {
  if (b >= n) return 1;
  if (b < 1) return 0;
  const double delta = s[b + 1] - s[b];
  if (delta > MachineEpsilon) return (b + (x - s[b]) / delta) / n;
  return static_cast<double>(b) / n;
}

}  // namespace

int32_t Tf_ddp_VectDeMuestras::SegmentIndex(double x) const {
  const int32_t n = samples_.Count();
  if (n < 1) return 0;
  const double* s = samples_.Data() - 1;  // s[1] .. s[n]
  if (x < s[1]) return 0;
  if constexpr (kConfiguration.OlderEmpiricalRule) {
    // Older rule: the last sample <= x, runs of equal samples not treated.
    if (x >= s[n]) return n;
    const int32_t d = (sorted_ && !std::isnan(x) ? UpperBoundSorted(s, n, x) : UpperBoundIndex(s, 1, n, x));
    if (d > 1 && d < n && !(s[d - 1] <= x && x < s[d]))
      throw Exception(" k: " + FormatInt(d - 1) + ", a.n: " + FormatInt(n) +
                      ", a.pv[k]: " + FormatGeneral(s[d - 1]) + ", t: " + FormatGeneral(x) +
                      ", a.pv[k+1]: " + FormatGeneral(s[d]) + "fddp");
    return d - 1;
  } else {
    const int32_t d = (sorted_ && !std::isnan(x) ? UpperBoundSorted(s, n, x) : UpperBoundIndex(s, 1, n, x));
    return SegmentFromUpper(s, x, d);
  }
}

double Tf_ddp_VectDeMuestras::Area(double x) const {
  if (std::isnan(x)) return x;
  const int32_t n = samples_.Count();
  return AreaOfSegment(samples_.Data() - 1, n, x, SegmentIndex(x));
}

void Tf_ddp_VectDeMuestras::Areas(const double* x, double* u, int32_t count) const {
  const int32_t n = samples_.Count();
  int32_t i = 0;
  if (!kConfiguration.OlderEmpiricalRule && sorted_ && n >= 1) {
    const double* s = samples_.Data() - 1;
    // Four searches at a time, step by step: the loads of one do not wait
    // for the comparisons of another.
    for (; i + 4 <= count; i += 4) {
      const double x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
      if (std::isnan(x0) || std::isnan(x1) || std::isnan(x2) || std::isnan(x3)) {
        for (int32_t k = i; k < i + 4; ++k) u[k] = Area(x[k]);
        continue;
      }
      int32_t b0 = 1, b1 = 1, b2 = 1, b3 = 1;
      for (int32_t len = n; len > 1;) {
        const int32_t half = len / 2;
        b0 += static_cast<int32_t>(s[b0 + half - 1] <= x0) * half;
        b1 += static_cast<int32_t>(s[b1 + half - 1] <= x1) * half;
        b2 += static_cast<int32_t>(s[b2 + half - 1] <= x2) * half;
        b3 += static_cast<int32_t>(s[b3 + half - 1] <= x3) * half;
        len -= half;
      }
      // As SegmentIndex and Area, from the upper bounds found.
      const int32_t d0 = b0 + static_cast<int32_t>(s[b0] <= x0), d1 = b1 + static_cast<int32_t>(s[b1] <= x1);
      const int32_t d2 = b2 + static_cast<int32_t>(s[b2] <= x2), d3 = b3 + static_cast<int32_t>(s[b3] <= x3);
      u[i] = AreaOfSegment(s, n, x0, x0 < s[1] ? 0 : SegmentFromUpper(s, x0, d0));
      u[i + 1] = AreaOfSegment(s, n, x1, x1 < s[1] ? 0 : SegmentFromUpper(s, x1, d1));
      u[i + 2] = AreaOfSegment(s, n, x2, x2 < s[1] ? 0 : SegmentFromUpper(s, x2, d2));
      u[i + 3] = AreaOfSegment(s, n, x3, x3 < s[1] ? 0 : SegmentFromUpper(s, x3, d3));
    }
  }
  for (; i < count; ++i) u[i] = Area(x[i]);
}

double Tf_ddp_VectDeMuestras::Quantile(double p) const {
  if (std::isnan(p)) return p;
  const int32_t n = samples_.Count();
  if (n < 1) return 0;
  const double* s = samples_.Data() - 1;
  if constexpr (kConfiguration.OlderEmpiricalRule) {
    const double a = n * p;
    const double k = std::trunc(a);
    if (k < 2) return s[1];
    if (k < n) {
      const int32_t i = static_cast<int32_t>(k);
      return s[i] + (a - k) * (s[i + 1] - s[i]);
    }
    return s[n];
  } else {
    const double a = (n - 1) * p;
    const double k = std::trunc(a);
    const double i = k + 1;
    if (i < 1) return s[1];
    if (i >= n) return s[n];
    const int32_t j = static_cast<int32_t>(i);
    return s[j] + (a - k) * (s[j + 1] - s[j]);
  }
}

double Tf_ddp_VectDeMuestras::Draw() { return Quantile(source_->Draw()); }

// The slope of Area: 1 / (n * width) inside a segment of positive width.
double Tf_ddp_VectDeMuestras::Density(double x) const {
  const int32_t n = samples_.Count();
  const int32_t b = SegmentIndex(x);
  if (b < 1 || b >= n) return 0;
  const double delta = samples_[b + 1] - samples_[b];
  return delta > MachineEpsilon ? 1 / (n * delta) : 0;
}

// --------------------------------------------------------------- Weibull

// Least squares on the Weibull plot: Y_i = ln(ln(1 / (1 - p_i))) against
// X_i = ln(x_i) with p_i = (i - 0.5) / n, line Y = k X - c, lambda = exp(c / k).
std::unique_ptr<Tf_ddp_Weibull> Tf_ddp_Weibull::Create_vmuestras(const TVectR& samples, int32_t seed,
                                                                TMadreUniforme* source) {
  const int32_t n = samples.Count();
  TVectR X(n), Y(n);
  for (int32_t i = 1; i <= n; ++i) {
    const double p = (i - 0.5) / n;
    Y[i] = std::log(std::log(1 / (1 - p)));
    X[i] = std::log(samples[i]);
  }
  // A sample <= 0 has left the divide-by-zero (0) or invalid (< 0) flag.
  CheckFloatingPoint();
  // Equal samples make the normal equations singular (their determinant is
  // the variance of X), but rounding can leave the last pivot a few ulps
  // away from 0 and the elimination would then return an absurd k; report
  // them as the singular system they are.
  bool spread = false;
  for (int32_t i = 2; i <= n && !spread; ++i) spread = X[i] != X[1];
  const char* kSingular = "Imposible invertir sistema Tf_ddp_Weibull.Create_vmuetras en fddp";
  if (n >= 1 && !spread) throw Exception(kSingular);
  TMatR M(2, 2), R(2, 1);
  M.At(1, 1) = X.Dot(X) / n;
  M.At(1, 2) = -X.Mean();
  M.At(2, 1) = M.At(1, 2);
  M.At(2, 2) = 1;
  R.At(1, 1) = X.Dot(Y) / n;
  R.At(2, 1) = -Y.Mean();
  if (!TGaussJordan(M, R).Invertible()) throw Exception(kSingular);
  const double k = R.At(1, 1);
  const double c = R.At(2, 1);
  const double lambda = std::exp(c / k);
  CheckFloatingPoint();
  std::unique_ptr<Tf_ddp_Weibull> w(new Tf_ddp_Weibull(source, seed));
  w->k_ = k;
  w->lambda_ = lambda;
  w->k_over_lambda_ = k / lambda;
  w->inv_k_ = 1 / k;
  CheckFloatingPoint();
  return w;
}

double Tf_ddp_Weibull::Density(double x) const {
  if (x <= MachineEpsilon) return 0;
  const double a = x / lambda_;
  const double b = std::pow(a, k_);
  return std::exp(-b) * (b / a) * k_over_lambda_;
}

double Tf_ddp_Weibull::Cdf(double x) const {
  if (x <= 0) return 0;
  return 1 - std::exp(-std::pow(x / lambda_, k_));
}

double Tf_ddp_Weibull::Quantile(double p) const {
  if (p <= MachineEpsilon) return 0;
  return lambda_ * std::pow(-std::log(1 - p), inv_k_);
}

double Tf_ddp_Weibull::Draw() { return Quantile(source_->Draw()); }

}  // namespace tamboril
