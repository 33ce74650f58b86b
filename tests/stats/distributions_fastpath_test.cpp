// The searches of the tabulated normal and of the empirical distribution
// against the plain scans they replace: every result equal bit for bit.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/errors.h"
#include "core/configuration.h"
#include "stats/distributions.h"
#include "testutil.h"

namespace tamboril {
namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TVectR Vec(const std::vector<double>& c) {
  TVectR v(static_cast<int32_t>(c.size()));
  for (size_t i = 0; i < c.size(); ++i) v[static_cast<int32_t>(i) + 1] = c[i];
  return v;
}

// The 370 entries, recovered from NormalCdf just below each k / 100 (an
// interpolation within 1e-11 of the entry) and rounded to 6 decimals.
std::vector<double> NormalTable() {
  std::vector<double> t;
  for (int k = 0; k < 370; ++k) t.push_back(std::round(NormalCdf((k - 1e-9) / 100) * 1e6) / 1e6);
  return t;
}

// The quantile by the scan from 0: the first i in 0..368 with T[i + 1] >= q.
double ScanQuantile(const std::vector<double>& T, double p) {
  if (std::isnan(p)) return p;
  const bool positive = p >= 0.5;
  const double q = positive ? p : 1 - p;
  double z = 3.69;
  for (int i = 0; i <= 368; ++i)
    if (T[static_cast<size_t>(i) + 1] >= q) {
      z = (i + (q - T[static_cast<size_t>(i)]) / (T[static_cast<size_t>(i) + 1] - T[static_cast<size_t>(i)])) * 0.01;
      break;
    }
  return positive ? z : -z;
}

TEST(NormalQuantileFastPath, SameBitsAsTheScan) {
  const std::vector<double> T = NormalTable();
  ASSERT_EQ(T[0], 0.5);
  ASSERT_EQ(T[369], 0.999888);
  for (size_t k = 1; k < T.size(); ++k) ASSERT_LT(T[k - 1], T[k]) << k;

  std::vector<double> ps = {0.0, 1.0, -0.0, 0.5, -1e300, 1e300, 2.0, -3.0, HUGE_VAL, -HUGE_VAL, 1e-300};
  // Every entry, its mirror and their neighbours a few ulps away.
  for (double t : T)
    for (double c : {t, 1 - t}) {
      double up = c, down = c;
      for (int u = 0; u < 4; ++u) {
        ps.push_back(up);
        ps.push_back(down);
        up = std::nextafter(up, 2.0);
        down = std::nextafter(down, -1.0);
      }
    }
  // The edges of the start buckets (q - 0.5 in steps of 1 / 8192).
  for (int b = 0; b <= 4096; ++b) {
    const double q = 0.5 + b / 8192.0;
    for (double c : {q, std::nextafter(q, 0.0), std::nextafter(q, 2.0), 1 - q}) ps.push_back(c);
  }
  std::mt19937_64 g(20240611);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 3000000; ++i) ps.push_back(u(g));
  // The uniform source's own values (multiples of 1e-9).
  TMadreUniforme src(31);
  for (int i = 0; i < 1000000; ++i) ps.push_back(src.Draw());

  for (double p : ps) {
    const double fast = NormalQuantile(p), scan = ScanQuantile(T, p);
    ASSERT_TRUE(SameBits(fast, scan)) << std::hexfloat << "p = " << p << ": " << fast << " vs " << scan;
  }
  EXPECT_TRUE(std::isnan(NormalQuantile(NAN)));
}

// SegmentIndex as described, by a linear scan over the sorted samples.
int32_t ScanSegment(const std::vector<double>& s, double x) {
  const int32_t n = static_cast<int32_t>(s.size());
  if (n < 1 || x < s[0]) return 0;
  int32_t d = 1;  // first index (1-based) whose sample is above x
  while (d <= n && s[static_cast<size_t>(d) - 1] <= x) ++d;
  if constexpr (kConfiguration.Earlier) {
    return x >= s[static_cast<size_t>(n) - 1] ? n : d - 1;
  } else {
    int32_t e = d;
    while (e > 2 && s[static_cast<size_t>(e) - 2] == x) --e;
    return e == d ? d - 1 : (d + e - 1) / 2;
  }
}

double ScanArea(const std::vector<double>& s, double x) {
  const int32_t n = static_cast<int32_t>(s.size());
  const int32_t b = ScanSegment(s, x);
  if (b >= n) return 1;
  if (b < 1) return 0;
  const double lo = s[static_cast<size_t>(b) - 1], hi = s[static_cast<size_t>(b)];
  const double delta = hi - lo;
  if (delta > MachineEpsilon) return (b + (x - lo) / delta) / n;
  return static_cast<double>(b) / n;
}

TEST(EmpiricalAreaFastPath, SameBitsAsTheScan) {
  std::mt19937_64 g(7);
  // Sample vectors of several sizes; coarse values give runs of equal samples.
  for (int32_t n : {1, 2, 3, 5, 8, 199, 200, 201, 256, 1000}) {
    for (int coarse = 0; coarse < 2; ++coarse) {
      TVectR v(n);
      std::normal_distribution<double> nd(100, 20);
      for (int32_t i = 1; i <= n; ++i) v[i] = coarse ? std::round(nd(g) / 10) * 10 : nd(g);
      const Tf_ddp_VectDeMuestras d(v, 31, nullptr);
      std::vector<double> s;
      for (int32_t i = 1; i <= n; ++i) s.push_back(d.Samples()[i]);
      std::vector<double> xs = {-1e300, 1e300, s.front() - 1, s.back() + 1};
      for (double t : s)
        for (double c : {t, std::nextafter(t, -HUGE_VAL), std::nextafter(t, HUGE_VAL)}) xs.push_back(c);
      for (int i = 0; i < 2000; ++i) xs.push_back(nd(g));
      std::vector<double> us(xs.size());
      d.Areas(xs.data(), us.data(), static_cast<int32_t>(xs.size()));
      for (size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i];
        ASSERT_EQ(d.SegmentIndex(x), ScanSegment(s, x)) << "n = " << n << " x = " << x;
        ASSERT_TRUE(SameBits(d.Area(x), ScanArea(s, x))) << "n = " << n << " x = " << x;
        ASSERT_TRUE(SameBits(us[i], d.Area(x))) << "n = " << n << " x = " << x;
      }
    }
  }
  // NaN among the values of a batch comes back as NaN, the others as Area.
  const Tf_ddp_VectDeMuestras d(Vec({1, 2, 3, 4, 5}), 31, nullptr);
  const double xs[] = {1.5, NAN, 3, 4.5, 2.2};
  double us[5];
  d.Areas(xs, us, 5);
  EXPECT_TRUE(std::isnan(us[1]));
  for (int i : {0, 2, 3, 4}) EXPECT_TRUE(SameBits(us[i], d.Area(xs[i]))) << i;
}

TEST(EmpiricalCreation, SortedAsByTheSortOfTheVector) {
  // Ascending vectors are taken as they are, others sorted: either way the
  // bits are those of TVectR::Sort on the samples (which may swap 0 and -0).
  const std::vector<std::vector<double>> cases = {
      {}, {3}, {1, 2, 2, 3}, {3, 2, 1}, {0.0, -0.0, 1}, {-0.0, 0.0}, {-1, -0.0, -0.0, 2},
      {1, 1, 1}, {5, 1, 4, 1, 5, 9, 2, 6}, {-1111, -1111, 3.5, 7}};
  for (const auto& c : cases) {
    const TVectR v = Vec(c);
    TVectR sorted = v;
    sorted.Sort();
    const Tf_ddp_VectDeMuestras d(v, 31, nullptr);
    ASSERT_EQ(d.Count(), sorted.Count());
    for (int32_t i = 1; i <= d.Count(); ++i)
      EXPECT_TRUE(SameBits(d.Samples()[i], sorted[i])) << "case of " << c.size() << ", element " << i;
  }
}

}  // namespace
}  // namespace tamboril
