#include "identification/b_methods.h"

#include <cmath>
#include <cstdlib>
#include <random>

#include "numeric/covariance_repair.h"
#include "testutil.h"

using namespace tamboril;
using testutil::V;
using testutil::Fields;
using testutil::Lines;
using testutil::ReadFile;

namespace {


std::vector<double> Values(const TVectR& v) {
  std::vector<double> r;
  for (int32_t i = 1; i <= v.Count(); ++i) r.push_back(v.Get(i));
  return r;
}

// ns series of N standard-normal values mixed by `mix` (row s gives the
// weights of the independent draws in series s).
std::vector<TVectR> Mixed(const std::vector<std::vector<double>>& mix, int32_t N, uint64_t seed) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> nd;
  const size_t ns = mix.size();
  std::vector<TVectR> s(ns, TVectR(N));
  std::vector<double> r(ns);
  for (int32_t t = 1; t <= N; ++t) {
    for (double& x : r) x = nd(g);
    for (size_t i = 0; i < ns; ++i) {
      double v = 0;
      for (size_t k = 0; k < ns; ++k) v += mix[i][k] * r[k];
      s[i].Set(t, v);
    }
  }
  return s;
}

}  // namespace

TEST(ResidualSeries, SubtractsTheFilterAndMarksGaps) {
  // ns = 2, p = 2: r(t) = x_c(t) - sum_j sum_k a((k - 1) ns + j) x_j(t - k).
  std::vector<TVectR> s = {V({1, 2, 3, 4, 5, 6, 7, 8}), V({0.5, -1, 2, 0.25, 1, 3, 2, -0.5})};
  const TVectR a = V({0.1, 0.2, 0.3, 0.4});  // lag 1: s1, s2; lag 2: s1, s2
  int32_t valid = 0;
  double variance = 0;
  const TVectR r = ResidualSeries(a, s, 2, false, -1111, valid, variance);
  ASSERT_EQ(r.Count(), 6);
  double ss = 0;
  for (int32_t t = 3; t <= 8; ++t) {
    const double want = s[1].Get(t) - 0.1 * s[0].Get(t - 1) - 0.2 * s[1].Get(t - 1) - 0.3 * s[0].Get(t - 2) -
                        0.4 * s[1].Get(t - 2);
    EXPECT_NEAR(r.Get(t - 2), want, 1e-15);
    ss += want * want;
  }
  EXPECT_EQ(valid, 6);
  EXPECT_NEAR(variance, ss / 5, 1e-14);

  // A gap in series 1 at time 3 invalidates the residuals at times 4 and 5
  // (its lags), one in the target series at time 8 that at 8; the others
  // keep their values.
  s[0].Set(3, -1111);
  s[1].Set(8, -2000);
  const TVectR g = ResidualSeries(a, s, 2, true, -1111, valid, variance);
  EXPECT_EQ(valid, 3);
  for (int32_t i : {2, 3, 6}) EXPECT_EQ(g.Get(i), -1111) << i;
  double gs = 0;
  for (int32_t i : {1, 4, 5}) {
    EXPECT_EQ(g.Get(i), r.Get(i)) << i;
    gs += r.Get(i) * r.Get(i);
  }
  EXPECT_NEAR(variance, gs / 2, 1e-14);
}

TEST(ResidualSeries, FewerThanTwoValidResidualsIsADivisionByZero) {
  std::vector<TVectR> s = {V({1, -1111, 3, -1111})};
  int32_t valid = 0;
  double variance = 0;
  EXPECT_THROW_MSG(ResidualSeries(V({0.5}), s, 1, true, -1111, valid, variance), EMathError, "Division by zero");
  EXPECT_EQ(valid, 0);
}

TEST(RemoveGaps, DropsEveryStepWithAGapInAnySeries) {
  struct Case {
    const char* name;
    std::vector<double> a, b;
    std::vector<double> wantA, wantB;
  } cases[] = {
      {"gapsInDifferentSeries", {1, -1111, 3, 4, 5, 6}, {10, 20, 30, 40, -1111, 60}, {1, 3, 4, 6}, {10, 30, 40, 60}},
      {"consecutiveAndLast", {1, 2, -1111, -5000, 5, -1111}, {10, 20, 30, 40, 50, 60}, {1, 2, 5}, {10, 20, 50}},
      {"none", {1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
      {"all", {-1111, 2}, {1, -1111}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TVectR> s(2);
    s[0] = TVectR(static_cast<int32_t>(c.a.size()));
    s[1] = TVectR(static_cast<int32_t>(c.b.size()));
    for (size_t i = 0; i < c.a.size(); ++i) {
      s[0].Set(static_cast<int32_t>(i + 1), c.a[i]);
      s[1].Set(static_cast<int32_t>(i + 1), c.b[i]);
    }
    RemoveGaps(s, -1111);
    EXPECT_EQ(Values(s[0]), c.wantA);
    EXPECT_EQ(Values(s[1]), c.wantB);
  }
}

TEST(NoiseCholeskyB, FactorsTheSecondMoments) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  // Uncorrelated residuals of mean square 1: B is close to the identity.
  std::vector<TVectR> s = Mixed({{1, 0}, {0, 1}}, 100000, 5);
  s[0].Set(10, -1111);
  s[1].Set(20, -1111);
  const auto B = NoiseCholeskyB(testutil::InDir(""), place, s, true, -1111);
  ASSERT_TRUE(B.has_value());
  EXPECT_EQ(s[0].Count(), 99998);
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 2; ++j) EXPECT_NEAR(B->Get(i, j), i == j ? 1 : 0, 0.01);
  EXPECT_EQ(B->Get(1, 2), 0);

  // Correlated: B Bt equals the mean products, the mean not subtracted.
  std::vector<TVectR> c = Mixed({{1, 0, 0}, {0.6, 0.8, 0}, {0.2, -0.3, 0.5}}, 500, 9);
  for (TVectR& v : c) v.AddConstant(0.3);
  const auto L = NoiseCholeskyB(testutil::InDir(""), place, c, false, -1111);
  ASSERT_TRUE(L.has_value());
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) {
      double direct = 0, ll = 0;
      for (int32_t t = 1; t <= 500; ++t) direct += c[i - 1].Get(t) * c[j - 1].Get(t);
      for (int32_t k = 1; k <= 3; ++k) ll += L->Get(i, k) * L->Get(j, k);
      EXPECT_NEAR(ll, direct / 500, 1e-12);
    }
}

TEST(NoiseCholeskyB, CollinearResidualsHaveNoFactorUnlessRepaired) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  // Two equal series of +-1: the second pivot is exactly 0.
  std::vector<TVectR> s(2, TVectR(50));
  for (int32_t t = 1; t <= 50; ++t) s[0].Set(t, t % 3 == 0 ? -1 : 1);
  s[1] = s[0];
  std::vector<TVectR> copy = s;
  EXPECT_FALSE(NoiseCholeskyB(testutil::InDir(""), place, s, false, -1111).has_value());
  EXPECT_TRUE(testutil::Exists(dir.file("debug_cholesy.xlt")));
  testutil::Capture capturedErr(testutil::Capture::kStderr);
  EXPECT_TRUE(NoiseCholeskyB(testutil::InDir(""), place, copy, false, -1111, true).has_value());
  EXPECT_NE(capturedErr.Take().find("autovalor 2"), std::string::npos);
}

TEST(NoiseGramSchmidtB, ComponentsReproduceTheVariances) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  const int32_t N = 400;
  std::vector<TVectR> s = Mixed({{1, 0, 0}, {0.7, 0.5, 0}, {-0.4, 0.3, 0.6}}, N, 13);
  s[1].Set(5, -1111);  // dropped with the filter: N - 1 steps remain
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  const TMatR B = NoiseGramSchmidtB(testutil::InDir(""), place, s, true, -1111);
  const std::string out = capturedOut.Take();
  const int32_t n = N - 1;
  ASSERT_EQ(s[0].Count(), n);
  ASSERT_EQ(B.RowCount(), 3);
  ASSERT_EQ(B.ColCount(), 3);

  // Two report lines per component.
  const auto lines = Lines(out);
  ASSERT_EQ(lines.size(), 6u);
  for (size_t v = 0; v < 3; ++v) {
    EXPECT_EQ(lines[2 * v].rfind("me2: ", 0), 0u) << lines[2 * v];
    EXPECT_NE(lines[2 * v].find(" landa: "), std::string::npos);
    EXPECT_EQ(lines[2 * v + 1].rfind("niter: ", 0), 0u) << lines[2 * v + 1];
  }

  // Row s: sum of squares = the sample variance of series s.
  for (int32_t r = 1; r <= 3; ++r) EXPECT_NEAR(B.Row(r).SumSquares(), s[r - 1].Variance(), 1e-12);

  // The eigenvalues are those of the Gram matrix of the series, in
  // decreasing order (Jacobi decomposition as the independent reference).
  TMatR G(3, 3);
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) G.Set(i, j, s[i - 1].Dot(s[j - 1]));
  TVectR ev;
  TMatR EV;
  SymmetricEigen(G, ev, EV);

  const auto f = Lines(ReadFile(dir.file("descuadre.xlt")));
  ASSERT_EQ(f.size(), static_cast<size_t>(1 + 3 + 1 + 1 + 1 + 1 + n));
  EXPECT_EQ(f[0], "MATRIZ B ");
  for (int32_t r = 1; r <= 3; ++r) {
    const auto row = Fields(f[static_cast<size_t>(r)]);
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[0], "serie: ");
    EXPECT_EQ(row[1], std::to_string(r));
    for (int32_t v = 1; v <= 3; ++v) EXPECT_NEAR(std::strtod(row[static_cast<size_t>(v + 1)].c_str(), nullptr), B.Get(r, v), 1e-13);
  }
  EXPECT_EQ(f[4], "");
  const auto lam = Fields(f[5]);
  ASSERT_EQ(lam.size(), 5u);
  EXPECT_EQ(lam[0], "autovalores:");
  EXPECT_EQ(lam[1], "");
  double prev = INFINITY;
  for (int32_t v = 1; v <= 3; ++v) {
    const double l = std::strtod(lam[static_cast<size_t>(v + 1)].c_str(), nullptr);
    EXPECT_LT(l, prev);
    EXPECT_NEAR(l, ev.Get(v), 1e-6 * ev.Get(1));
    prev = l;
  }
  EXPECT_EQ(f[6], " SERIES y AUTOVECTORES ");
  EXPECT_EQ(f[7], "\ts1\ts2\ts3\tv1\tv2\tv3");
  // Data lines: the series and the components scaled to mean square 1,
  // orthogonal to each other.
  std::vector<std::vector<double>> u(3, std::vector<double>(static_cast<size_t>(n)));
  for (int32_t t = 1; t <= n; ++t) {
    const auto row = Fields(f[static_cast<size_t>(7 + t)]);
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0], std::to_string(t));
    EXPECT_NEAR(std::strtod(row[2].c_str(), nullptr), s[1].Get(t), 1e-13 * (1 + std::fabs(s[1].Get(t))));
    for (size_t v = 0; v < 3; ++v) u[v][static_cast<size_t>(t - 1)] = std::strtod(row[4 + v].c_str(), nullptr);
  }
  for (size_t a = 0; a < 3; ++a)
    for (size_t b = 0; b < 3; ++b) {
      double d = 0;
      for (int32_t t = 0; t < n; ++t) d += u[a][static_cast<size_t>(t)] * u[b][static_cast<size_t>(t)];
      EXPECT_NEAR(d / n, a == b ? 1 : 0, 1e-6);
    }
}

TEST(NoiseGramSchmidtB, SlowComponentEndsTheExtraction) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  // Disjoint supports make e_a, e_b, e_c orthogonal. Series 1 is dominated
  // by e_c; series 2 and 3 mix e_a and e_b, whose eigenvalues differ by
  // 0.2 %, so the second component converges far too slowly.
  const int32_t N = 300;
  std::vector<TVectR> s(3, TVectR(N));
  for (int32_t t = 1; t <= N; ++t) {
    const double ea = t % 3 == 0 ? 1.0 : 0.0, eb = t % 3 == 1 ? std::sqrt(0.998) : 0.0,
                 ec = t % 3 == 2 ? 1.0 : 0.0;
    s[0].Set(t, 10 * ec);
    s[1].Set(t, ea + eb + 0.1 * ec);
    s[2].Set(t, ea - eb + 0.1 * ec);
  }
  testutil::Capture capturedOut(testutil::Capture::kStdout);
  const TMatR B = NoiseGramSchmidtB(testutil::InDir(""), place, s, false, -1111);
  const auto lines = Lines(capturedOut.Take());
  EXPECT_EQ(B.RowCount(), 3);
  EXPECT_EQ(B.ColCount(), 1);
  EXPECT_EQ(lines.size(), 2u);
  for (int32_t r = 1; r <= 3; ++r) EXPECT_NEAR(B.Get(r, 1) * B.Get(r, 1), s[r - 1].Variance(), 1e-12);

  // Without the dominant series not even the first component converges: no
  // column to scale, the arithmetic error.
  std::vector<TVectR> two = {s[1], s[2]};
  for (int32_t t = 1; t <= N; ++t) {
    two[0].Set(t, t % 3 == 0 ? 1.0 : (t % 3 == 1 ? std::sqrt(0.998) : 0.0));
    two[1].Set(t, t % 3 == 0 ? 1.0 : (t % 3 == 1 ? -std::sqrt(0.998) : 0.0));
  }
  testutil::Capture twoOut(testutil::Capture::kStdout);
  EXPECT_THROW_MSG(NoiseGramSchmidtB(testutil::InDir(""), place, two, false, -1111), EMathError, "Division by zero");
  EXPECT_EQ(twoOut.Take(), "");
}
