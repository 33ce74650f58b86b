// The deforming functions of pooled seasons with many equal values, gaps,
// and 0 beside -0: each table against the season's pooled sample sorted on
// its own, read at the positions of the rule.
#include <algorithm>
#include <cmath>
#include <vector>

#include "identification/gaussianisation.h"
#include "core/configuration.h"
#include "testutil.h"

namespace tamboril {
namespace {

// The table of one season by the rule: pool, sort, skip the values at or
// below the limit, read NPD positions (single precision in the current
// configuration).
std::vector<double> DirectTable(const TVectR& x, int32_t P, int32_t w, int32_t k, double limit, int32_t NPD) {
  const int32_t N = x.Count(), C = N / P;
  std::vector<double> v;
  for (int32_t c = 1; c <= C; ++c)
    for (int32_t d = -w; d <= w; ++d) {
      int32_t i = (c - 1) * P + k + d;
      while (i < 1) i += P;
      while (i > N) i -= P;
      v.push_back(x.Get(i));
    }
  std::sort(v.begin(), v.end());
  const int32_t S = static_cast<int32_t>(v.size());
  const int32_t h = static_cast<int32_t>(std::upper_bound(v.begin(), v.end(), limit) - v.begin());
  const int32_t V = S - h;
  std::vector<double> t;
  for (int32_t u = 1; u <= NPD; ++u) {
    double pos;
    if constexpr (kConfiguration.Earlier) {
      pos = h + (static_cast<double>(u) / NPD) * V;
    } else {
      pos = h + static_cast<double>(static_cast<float>(std::max((static_cast<double>(u) / NPD) * V, 1.0)));
    }
    const int32_t q = static_cast<int32_t>(pos);
    double y;
    if (!(pos >= 1)) y = v[0];
    else if (pos >= S || q >= S) y = v[static_cast<size_t>(S) - 1];
    else y = v[static_cast<size_t>(q) - 1] + (pos - q) * (v[static_cast<size_t>(q)] - v[static_cast<size_t>(q) - 1]);
    t.push_back(y);
  }
  return t;
}

TEST(BuildDeformers, SlidingSeasonsMatchTheirOwnSortedSamples) {
  struct Case {
    int32_t P, C, w, levels;  // levels: distinct values (0: all distinct)
    bool signedZeros;
  };
  const Case cases[] = {{168, 12, 3, 0, false}, {168, 9, 3, 5, false}, {24, 20, 2, 3, false},
                        {7, 30, 3, 2, false},   {12, 15, 1, 4, true},  {52, 6, 0, 0, false},
                        {10, 8, 9, 6, false}};
  uint64_t st = 99;
  auto uniform = [&st] {
    st = st * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(st >> 11) / 9007199254740992.0;
  };
  for (const Case& c : cases) {
    const int32_t N = c.P * c.C + c.P / 3;  // an incomplete last cycle
    TVectR x(N);
    for (int32_t j = 1; j <= N; ++j) {
      const double r = uniform();
      double v = c.levels ? std::floor(r * c.levels) - 1 : 50 + 100 * r;
      if (c.signedZeros && v == 0) v = (j % 2) ? -0.0 : 0.0;
      x[j] = uniform() < 0.05 ? -1111 : v;
    }
    for (int32_t NPD : {200, 37}) {
      const auto D = BuildDeformers(testutil::Pool(), x, c.P, c.w, 0, 0, true, -1111, NPD);
      ASSERT_EQ(D.size(), static_cast<size_t>(c.P));
      for (int32_t k = 1; k <= c.P; ++k) {
        const std::vector<double> want = DirectTable(x, c.P, c.w, k, -1111, NPD);
        const TVectR& got = D[static_cast<size_t>(k - 1)].Samples();
        ASSERT_EQ(got.Count(), NPD);
        for (int32_t u = 1; u <= NPD; ++u)
          ASSERT_EQ(got.Get(u), want[static_cast<size_t>(u) - 1]) << "P " << c.P << " k " << k << " u " << u;
      }
    }
  }
}

}  // namespace
}  // namespace tamboril
