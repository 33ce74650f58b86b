#include "numeric/fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;

namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559L;

std::vector<double> RandomValues(int32_t n, uint32_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> r(static_cast<size_t>(n));
  for (double& x : r) x = u(gen);
  return r;
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// The coefficients by their defining sums, in extended precision, with the
// angle reduced exactly through (k j) mod N.
struct TDirect {
  double a0 = 0;
  std::vector<double> a, b;
};
// cos and sin of 2 pi i / n for i = 0 .. n-1, in extended precision; the
// angle of k j is taken exactly as (k j) mod n.
struct TRoots {
  explicit TRoots(int64_t n) : c(static_cast<size_t>(n)), s(static_cast<size_t>(n)) {
    for (int64_t i = 0; i < n; ++i) {
      c[i] = std::cos(kTwoPi * i / n);
      s[i] = std::sin(kTwoPi * i / n);
    }
  }
  std::vector<long double> c, s;
};

TDirect DirectAnalysis(const std::vector<double>& r) {
  const int64_t n = static_cast<int64_t>(r.size());
  const TRoots w(n);
  TDirect d;
  d.a.assign(static_cast<size_t>(n / 2), 0);
  d.b.assign(static_cast<size_t>(n / 2), 0);
  long double s0 = 0;
  for (double x : r) s0 += x;
  d.a0 = static_cast<double>(s0 / n);
  for (int64_t k = 1; k <= n / 2; ++k) {
    long double sc = 0, ss = 0;
    for (int64_t j = 0; j < n; ++j) {
      const int64_t i = (k * j) % n;
      sc += r[j] * w.c[i];
      ss += r[j] * w.s[i];
    }
    const bool nyquist = 2 * k == n;
    d.a[k - 1] = static_cast<double>((nyquist ? 1.0L : 2.0L) * sc / n);
    d.b[k - 1] = nyquist ? 0.0 : static_cast<double>(2.0L * ss / n);
  }
  return d;
}

// r_j = a0 + sum_k (a_k cos + b_k sin), directly.
std::vector<double> DirectSynthesis(double a0, const std::vector<double>& a,
                                    const std::vector<double>& b, int64_t n) {
  const TRoots w(n);
  std::vector<double> r(static_cast<size_t>(n));
  for (int64_t j = 0; j < n; ++j) {
    long double s = a0;
    for (int64_t k = 1; k <= n / 2; ++k) {
      const int64_t i = (k * j) % n;
      s += a[k - 1] * w.c[i] + b[k - 1] * w.s[i];
    }
    r[j] = static_cast<double>(s);
  }
  return r;
}

// Forward then backward on the module's plan; the largest error relative
// to the largest input value.
double RoundTripError(int32_t n) {
  const std::vector<double> r = RandomValues(n, static_cast<uint32_t>(n));
  std::vector<double> a(static_cast<size_t>(n / 2) + 1), b(a.size()), back(r.size());
  double a0;
  FFTPrepare(n);
  FFTForward(r.data(), a0, a.data(), b.data());
  FFTBackward(a0, a.data(), b.data(), back.data());
  double err = 0;
  for (size_t j = 0; j < r.size(); ++j) err = std::max(err, std::fabs(back[j] - r[j]));
  return err / MaxAbs(r);
}

class FFTTest : public ::testing::Test {
 protected:
  void TearDown() override { FFTRelease(); }
};

}  // namespace

TEST_F(FFTTest, ForwardAndBackwardMatchTheDirectSums) {
  std::vector<int32_t> sizes;
  for (int32_t n = 1; n <= 64; ++n) sizes.push_back(n);
  for (int32_t n : {257, 1009, 4099}) sizes.push_back(n);
  for (int32_t n : sizes) {
    SCOPED_TRACE(n);
    const std::vector<double> r = RandomValues(n, 1000u + static_cast<uint32_t>(n));
    const TDirect d = DirectAnalysis(r);
    std::vector<double> a(d.a.size() + 1, 7.0), b(d.b.size() + 1, 7.0);
    double a0 = 7;
    FFTPrepare(n);
    FFTForward(r.data(), a0, a.data(), b.data());
    const double tol = 1e-12 * MaxAbs(r);
    EXPECT_NEAR(a0, d.a0, tol);
    for (size_t k = 0; k < d.a.size(); ++k) {
      EXPECT_NEAR(a[k], d.a[k], tol) << "a_" << k + 1;
      EXPECT_NEAR(b[k], d.b[k], tol) << "b_" << k + 1;
    }
    EXPECT_EQ(a[d.a.size()], 7.0) << "wrote past floor(N/2) coefficients";

    // Synthesis from arbitrary coefficients; b_{N/2} of an even N is 0
    // in every analysis and plays no part.
    std::vector<double> ca = RandomValues(n / 2, 77u + static_cast<uint32_t>(n));
    std::vector<double> cb = RandomValues(n / 2, 99u + static_cast<uint32_t>(n));
    if (n % 2 == 0) cb[static_cast<size_t>(n / 2 - 1)] = 0;
    const std::vector<double> want = DirectSynthesis(0.25, ca, cb, n);
    std::vector<double> got(static_cast<size_t>(n));
    FFTBackward(0.25, ca.data(), cb.data(), got.data());
    const double stol = 1e-12 * std::max(MaxAbs(want), 1.0);
    for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(got[j], want[j], stol) << "r_" << j;
  }
}

TEST_F(FFTTest, SmallSizesAndTheAlternatingTerm) {
  double a0, a[4], b[4], r[8];
  const double one[1] = {5};
  FFTPrepare(1);
  FFTForward(one, a0, a, b);
  EXPECT_EQ(a0, 5);
  FFTBackward(3, a, b, r);
  EXPECT_EQ(r[0], 3);

  const double two[2] = {3, 1};
  FFTPrepare(2);
  FFTForward(two, a0, a, b);
  EXPECT_DOUBLE_EQ(a0, 2);
  EXPECT_DOUBLE_EQ(a[0], 1);
  EXPECT_EQ(b[0], 0);
  FFTBackward(2, a, b, r);
  EXPECT_DOUBLE_EQ(r[0], 3);
  EXPECT_DOUBLE_EQ(r[1], 1);

  // (-1)^j times 4 over 8 values: the alternating sum divided by N, not N/2.
  const double alt[8] = {4, -4, 4, -4, 4, -4, 4, -4};
  FFTPrepare(8);
  FFTForward(alt, a0, a, b);
  EXPECT_NEAR(a[3], 4, 1e-15);
  EXPECT_EQ(b[3], 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], 0, 1e-15);

  // A constant: a0 is the constant, every other coefficient 0.
  for (int32_t n : {6, 7, 8, 127, 1000}) {
    std::vector<double> c(static_cast<size_t>(n), -2.5), ca(static_cast<size_t>(n / 2)),
        cb(static_cast<size_t>(n / 2));
    FFTPrepare(n);
    FFTForward(c.data(), a0, ca.data(), cb.data());
    EXPECT_NEAR(a0, -2.5, 1e-14) << n;
    EXPECT_LT(std::max(MaxAbs(ca), MaxAbs(cb)), 1e-13) << n;
  }
}

TEST_F(FFTTest, RoundTripEverySizeUpTo2048) {
  double worst = 0;
  int32_t worst_n = 0;
  for (int32_t n = 1; n <= 2048; ++n) {
    const double e = RoundTripError(n);
    if (e > worst) {
      worst = e;
      worst_n = n;
    }
  }
  EXPECT_LE(worst, 1e-12) << "worst size " << worst_n;
}

TEST_F(FFTTest, RoundTripLargeSizes) {
  std::vector<int32_t> sizes;
  for (int32_t n = 4096; n <= (1 << 20); n *= 2) sizes.push_back(n);
  // 10^6; primes 999983 and 1048573; products with large primes
  // (2 * 524287, 4 * 65537, 1009 * 1013, 3 * 104729, 4 * 3 * 5 * 7 * 11 * 13 * 17, and
  // 59 * 61 * 4 with the direct odd passes).
  for (int32_t n : {1000000, 999983, 1048573, 1048574, 262148, 1022117, 314187, 510510 * 2, 14396})
    sizes.push_back(n);
  for (int32_t n : sizes) EXPECT_LE(RoundTripError(n), 1e-12) << n;
}

TEST_F(FFTTest, PlanIsKeptForTheSameSizeAndReplacedForAnother) {
  FFTRelease();
  EXPECT_EQ(FFTCurrentSize(), 0);
  const int64_t before = FFTPlanBuilds();
  FFTPrepare(12);
  FFTPrepare(12);
  EXPECT_EQ(FFTPlanBuilds(), before + 1);
  EXPECT_EQ(FFTCurrentSize(), 12);
  FFTPrepare(10);
  EXPECT_EQ(FFTPlanBuilds(), before + 2);
  EXPECT_EQ(FFTCurrentSize(), 10);
  FFTRelease();
  FFTRelease();
  EXPECT_EQ(FFTCurrentSize(), 0);
  double a0, a[1], b[1], r[1] = {0};
  EXPECT_THROW(FFTForward(r, a0, a, b), Exception);
  EXPECT_THROW(FFTBackward(0, a, b, r), Exception);
}
