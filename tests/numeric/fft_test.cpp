#include "numeric/fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <utility>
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

// Forward then backward on one plan; the largest error relative to the
// largest input value.
double RoundTripError(int32_t n) {
  const std::vector<double> r = RandomValues(n, static_cast<uint32_t>(n));
  std::vector<double> a(static_cast<size_t>(n / 2) + 1), b(a.size()), back(r.size());
  double a0;
  const TFFTPlan plan(n);
  plan.Forward(r.data(), a0, a.data(), b.data());
  plan.Backward(a0, a.data(), b.data(), back.data());
  double err = 0;
  for (size_t j = 0; j < r.size(); ++j) err = std::max(err, std::fabs(back[j] - r[j]));
  return err / MaxAbs(r);
}

}  // namespace

TEST(FFTTest, ForwardAndBackwardMatchTheDirectSums) {
  std::vector<int32_t> sizes;
  for (int32_t n = 1; n <= 64; ++n) sizes.push_back(n);
  for (int32_t n : {257, 1009, 4099}) sizes.push_back(n);
  for (int32_t n : sizes) {
    SCOPED_TRACE(n);
    const std::vector<double> r = RandomValues(n, 1000u + static_cast<uint32_t>(n));
    const TDirect d = DirectAnalysis(r);
    std::vector<double> a(d.a.size() + 1, 7.0), b(d.b.size() + 1, 7.0);
    double a0 = 7;
    const TFFTPlan plan(n);
    EXPECT_EQ(plan.Size(), n);
    plan.Forward(r.data(), a0, a.data(), b.data());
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
    plan.Backward(0.25, ca.data(), cb.data(), got.data());
    const double stol = 1e-12 * std::max(MaxAbs(want), 1.0);
    for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(got[j], want[j], stol) << "r_" << j;
  }
}

TEST(FFTTest, SmallSizesAndTheAlternatingTerm) {
  double a0, a[4], b[4], r[8];
  const double one[1] = {5};
  const TFFTPlan one_plan(1);
  one_plan.Forward(one, a0, a, b);
  EXPECT_EQ(a0, 5);
  one_plan.Backward(3, a, b, r);
  EXPECT_EQ(r[0], 3);

  const double two[2] = {3, 1};
  const TFFTPlan two_plan(2);
  two_plan.Forward(two, a0, a, b);
  EXPECT_DOUBLE_EQ(a0, 2);
  EXPECT_DOUBLE_EQ(a[0], 1);
  EXPECT_EQ(b[0], 0);
  two_plan.Backward(2, a, b, r);
  EXPECT_DOUBLE_EQ(r[0], 3);
  EXPECT_DOUBLE_EQ(r[1], 1);

  // (-1)^j times 4 over 8 values: the alternating sum divided by N, not N/2.
  const double alt[8] = {4, -4, 4, -4, 4, -4, 4, -4};
  TFFTPlan(8).Forward(alt, a0, a, b);
  EXPECT_NEAR(a[3], 4, 1e-15);
  EXPECT_EQ(b[3], 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], 0, 1e-15);

  // A constant: a0 is the constant, every other coefficient 0.
  for (int32_t n : {6, 7, 8, 127, 1000}) {
    std::vector<double> c(static_cast<size_t>(n), -2.5), ca(static_cast<size_t>(n / 2)),
        cb(static_cast<size_t>(n / 2));
    TFFTPlan(n).Forward(c.data(), a0, ca.data(), cb.data());
    EXPECT_NEAR(a0, -2.5, 1e-14) << n;
    EXPECT_LT(std::max(MaxAbs(ca), MaxAbs(cb)), 1e-13) << n;
  }
}

TEST(FFTTest, RoundTripEverySizeUpTo2048) {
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

TEST(FFTTest, RoundTripLargeSizes) {
  std::vector<int32_t> sizes;
  for (int32_t n = 4096; n <= (1 << 20); n *= 2) sizes.push_back(n);
  // 10^6; primes 999983 and 1048573; products with large primes
  // (2 * 524287, 4 * 65537, 1009 * 1013, 3 * 104729, 4 * 3 * 5 * 7 * 11 * 13 * 17, and
  // 59 * 61 * 4 with the direct odd passes).
  for (int32_t n : {1000000, 999983, 1048573, 1048574, 262148, 1022117, 314187, 510510 * 2, 14396})
    sizes.push_back(n);
  for (int32_t n : sizes) EXPECT_LE(RoundTripError(n), 1e-12) << n;
}

TEST(FFTTest, PlanSizesAndWorkStorageThatDoNotMatch) {
  EXPECT_THROW(TFFTPlan(0), Exception);
  EXPECT_THROW(TFFTPlan(-4), Exception);
  const TFFTPlan p12(12), p10(10);
  TFFTWork w10(p10);
  EXPECT_EQ(w10.Size(), 10);
  double a0, a[6], b[6], r[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_THROW(p12.Forward(r, a0, a, b, w10), Exception);
  EXPECT_THROW(p12.Backward(0, a, b, r, w10), Exception);

  // A work storage serves every plan of its size; a moved-from plan or
  // work storage serves none.
  TFFTWork w12(TFFTPlan(12));
  TFFTPlan moved(12);
  const TFFTPlan taken = std::move(moved);
  double a0_own, a_own[6], b_own[6];
  taken.Forward(r, a0, a, b, w12);
  p12.Forward(r, a0_own, a_own, b_own);
  EXPECT_EQ(a0, a0_own);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k], a_own[k]) << k;
  for (int k = 0; k < 6; ++k) EXPECT_EQ(b[k], b_own[k]) << k;
  EXPECT_THROW(moved.Forward(r, a0, a, b, w12), Exception);
  EXPECT_THROW(TFFTWork{moved}, Exception);
  TFFTWork w12_taken = std::move(w12);
  EXPECT_THROW(p12.Forward(r, a0, a, b, w12), Exception);
  p12.Backward(a0, a, b, r, w12_taken);
}

// One plan, and the plans of the other paths (power of two, odd with the
// direct passes, a large prime through the chirp, a large prime stage),
// each used by four threads at once with a work storage per thread: every
// thread gets exactly what one thread alone gets.
TEST(FFTTest, ThreadsSharingOnePlanGetWhatOneThreadGets) {
  for (int32_t n : {4096, 3 * 5 * 7 * 11 * 13, 4099, 2 * 4099}) {
    SCOPED_TRACE(n);
    const TFFTPlan plan(n);
    constexpr int kThreads = 4;
    std::vector<std::vector<double>> inputs;
    for (int t = 0; t < kThreads; ++t) inputs.push_back(RandomValues(n, 500u + static_cast<uint32_t>(t)));
    const size_t half = static_cast<size_t>(n / 2);
    struct TResult {
      double a0 = 0;
      std::vector<double> a, b, back;
    };
    auto transform = [&](const std::vector<double>& r, TFFTWork& work) {
      TResult res{0, std::vector<double>(half), std::vector<double>(half), std::vector<double>(r.size())};
      for (int rep = 0; rep < 3; ++rep) {
        plan.Forward(r.data(), res.a0, res.a.data(), res.b.data(), work);
        plan.Backward(res.a0, res.a.data(), res.b.data(), res.back.data(), work);
      }
      return res;
    };
    std::vector<TResult> alone;
    TFFTWork one_work(plan);
    for (const auto& r : inputs) alone.push_back(transform(r, one_work));
    std::vector<TResult> together(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        TFFTWork work(plan);
        together[static_cast<size_t>(t)] = transform(inputs[static_cast<size_t>(t)], work);
      });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      const TResult &x = alone[static_cast<size_t>(t)], &y = together[static_cast<size_t>(t)];
      EXPECT_EQ(x.a0, y.a0) << t;
      EXPECT_EQ(x.a, y.a) << t;
      EXPECT_EQ(x.b, y.b) << t;
      EXPECT_EQ(x.back, y.back) << t;
    }
  }
}
