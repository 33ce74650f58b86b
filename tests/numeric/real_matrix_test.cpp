/*
 * Checks vectors, matrices, a Gauss-Jordan solver and a Cholesky factorisation on small inputs
 * whose results can be worked out by hand, and on generated data compared with an independent
 * calculation. Elements are addressed from 1, so loops that compare with a plain array or
 * std::vector shift the index by one. The solver and the factorisation do their work on
 * construction and are then asked for a status, which tells whether the rest of the result is
 * usable. Generated data comes from fixed seeds, so each run sees the same numbers.
 */
#include "numeric/real_matrix.h"

#include <cmath>

#include "testutil.h"
#include "text/number_format.h"

using namespace tamboril;
using testutil::V;
using testutil::M;

namespace {
}  // namespace

TEST(TVectR, InterpolateClampsAndInterpolates) {
  const TVectR v = V({10, 20, 30});
  // Position 2.25 lies a quarter of the way from 20 to 30, hence 22.5; positions below 1 or above
  // 3 take the nearest end value.
  const std::pair<double, double> cases[] = {{0.5, 10}, {1, 10}, {2.25, 22.5}, {2.999, 29.99}, {3, 30}, {7, 30}, {-4, 10}};
  for (auto [x, want] : cases) EXPECT_NEAR(v.Interpolate(x), want, 1e-12) << x;
}

TEST(TVectR, NormalizeAndStatistics) {
  // A vector of length zero has no direction: Normalize returns 0 and leaves the first unit vector
  // instead of dividing by zero.
  TVectR z = V({0, 0, 0});
  EXPECT_EQ(z.Normalize(), 0);
  EXPECT_EQ(z.Get(1), 1);
  EXPECT_EQ(z.Get(2), 0);
  TVectR v = V({3, 4});
  EXPECT_EQ(v.Normalize(), 5);
  EXPECT_NEAR(v.Get(1), 0.6, 1e-15);
  EXPECT_NEAR(v.Get(2), 0.8, 1e-15);
  const TVectR w = V({1, 2, 3, 4});
  // The squared deviations from the mean 2.5 add up to 5: Variance divides by n - 1 = 3,
  // VarianceAbove by the 4 values counted.
  EXPECT_NEAR(w.Variance(), 5.0 / 3, 1e-15);
  EXPECT_NEAR(w.VarianceAbove(0), 1.25, 1e-15);
  // The bound is strict: only 3 and 4 count, giving 3.5; including the 2 would give 3.
  EXPECT_EQ(w.MeanAbove(2), 3.5);
}

TEST(TVectR, EmptyStatisticsFailWithFloatingPointError) {
  ClearFloatingPoint();
  EXPECT_THROW_MSG(TVectR(0).Mean(), EMathError, "Invalid floating point operation");
  EXPECT_THROW_MSG(V({1}).Variance(), EMathError, "Invalid floating point operation");
  EXPECT_THROW_MSG(V({1, 2}).MeanAbove(5), EMathError, "Invalid floating point operation");
  // An empty vector fails here, unlike the all-zero vector of three elements, which normalises to
  // a unit vector.
  EXPECT_THROW_MSG(TVectR(0).Normalize(), EMathError, "Invalid floating point operation");
}

TEST(TVectR, IndexOutsideFailsWithRangeError) {
  TVectR v(3);
  EXPECT_THROW_MSG(v.Get(0), ERangeError, "Range check error");
  EXPECT_THROW_MSG(v.Set(4, 1), ERangeError, "Range check error");
}

TEST(TVectR, UpperBoundIndex) {
  const TVectR v = V({1, 2, 2, 3});
  // Data() - 1 makes index 1 address the first element. The result is the first index in 1..4
  // whose value exceeds the key, past both 2s here, or 5 when there is none.
  EXPECT_EQ(UpperBoundIndex(v.Data() - 1, 1, 4, 2), 4);
  EXPECT_EQ(UpperBoundIndex(v.Data() - 1, 1, 4, 0.5), 1);
  EXPECT_EQ(UpperBoundIndex(v.Data() - 1, 1, 4, 3), 5);
}

TEST(TVectR, LinearFitHannAndSort) {
  double slope, intercept;
  // The object holds y and the first argument x: the points lie on y = 2x + 1.
  V({3, 5, 7}).AproximacionLineal(V({1, 2, 3}), slope, intercept);
  EXPECT_NEAR(slope, 2, 1e-12);
  EXPECT_NEAR(intercept, 1, 1e-12);
  EXPECT_THROW_MSG(V({3, 5, 7}).AproximacionLineal(V({0, 0, 0}), slope, intercept), Exception, "TVectR.AproximacionLineal res= 0");
  TVectR h = V({1, 1, 1, 1});
  h.ApplyHannWindow();
  // The window has period n = 4, not n - 1: 0.5 * (1 - cos(2 pi (i - 1) / 4)) gives 0, 0.5, 1,
  // 0.5, so the last value is not 0.
  const double want[] = {0, 0.5, 1, 0.5};
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(h.Get(i), want[i - 1], 1e-15);
  TVectR s = V({3, 1, 2, 1});
  s.Sort();
  EXPECT_EQ(s.Get(1), 1);
  EXPECT_EQ(s.Get(2), 1);
  EXPECT_EQ(s.Get(3), 2);
  EXPECT_EQ(s.Get(4), 3);
}

TEST(TVectR, SortMatchesStdSortOnRandomData) {
  uint32_t state = 12345;
  for (int n : {0, 1, 2, 3, 10, 257, 5000}) {
    TVectR v(n);
    std::vector<double> ref;
    for (int i = 1; i <= n; ++i) {
      state = state * 1664525u + 1013904223u;
      const double x = static_cast<double>(state % 100);  // many ties
      v.Set(i, x);
      ref.push_back(x);
    }
    v.Sort();
    std::sort(ref.begin(), ref.end());
    for (int i = 1; i <= n; ++i) ASSERT_EQ(v.Get(i), ref[i - 1]) << n;
  }
}

struct SolveCase {
  const char* name;
  TMatR a, b;
  bool invertible;
  // The determinant is mantissa * 10^exponent; "large" has 10^8, held as 100 and 6. A singular
  // system is expected to leave mantissa 0, and its exponent is not checked.
  double mantissa;
  int32_t exponent;
};

TEST(TMatR, SolveEdgeCases) {
  const SolveCase cases[] = {
      {"diagonal", M({{2, 0}, {0, 3}}), M({{4}, {9}}), true, 6, 0},
      {"swap", M({{0, 1}, {1, 0}}), M({{1, 0}, {0, 1}}), true, -1, 0},
      {"large", M({{10000, 0}, {0, 10000}}), M({{1}, {1}}), true, 100, 6},
      {"singular", M({{1, 2}, {2, 4}}), M({{1}, {1}}), false, 0, 0},
      {"zero column", M({{0, 1}, {0, 2}}), M({{1}, {1}}), false, 0, 0},
  };
  // Taken by value because the solver writes into its arguments and the table is const.
  for (auto c : cases) {
    const TGaussJordan solved(c.a, c.b);
    EXPECT_EQ(solved.Invertible(), c.invertible) << c.name;
    EXPECT_EQ(solved.Status(), c.invertible ? TSolveStatus::Invertible : TSolveStatus::Singular) << c.name;
    EXPECT_NEAR(solved.Mantissa(), c.mantissa, 1e-12) << c.name;
    if (c.invertible) {
      EXPECT_EQ(solved.Exponent(), c.exponent) << c.name;
    }
  }
}

TEST(TMatR, SolveSatisfiesTheSystem) {
  // A random well-conditioned 6x6 system: check the residual ||A x - b||.
  uint32_t st = 7;
  // The shift keeps 24 bits, so values lie in [-0.5, 0.5). With 3 added, a diagonal element is at
  // least 2.5, while the five others in its row add up to at most 2.5 in magnitude.
  auto rnd = [&] { st = st * 1664525u + 1013904223u; return (st >> 8) / double(1 << 24) - 0.5; };
  const int n = 6;
  TMatR a(n, n), b(n, 2);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) a.Set(i, j, rnd() + (i == j ? 3 : 0));
    b.Set(i, 1, rnd());
    b.Set(i, 2, rnd());
  }
  // The solver replaces b by the solution, so the determinant and residual checks need the
  // original system.
  TMatR a0 = a, b0 = b;
  const TGaussJordan solved(a, b);
  ASSERT_TRUE(solved.Invertible());
  // The determinant against the product of the LU pivots of a0 (the
  // elimination without the exponent bookkeeping).
  TMatR lu = a0;
  double det = 1;
  for (int k = 1; k <= n; ++k) {
    int piv = k;
    for (int i = k + 1; i <= n; ++i)
      if (std::fabs(lu.Get(i, k)) > std::fabs(lu.Get(piv, k))) piv = i;
    // Each row exchange flips the sign of the determinant.
    if (piv != k) lu.SwapRows(k, piv), det = -det;
    det *= lu.Get(k, k);
    for (int i = k + 1; i <= n; ++i) {
      // The factor is taken before the inner loop, whose first step, j = k, overwrites lu(i, k).
      const double m = lu.Get(i, k) / lu.Get(k, k);
      for (int j = k; j <= n; ++j) lu.Add(i, j, -m * lu.Get(k, j));
    }
  }
  EXPECT_NEAR(solved.Mantissa() * std::pow(10.0, solved.Exponent()), det, 1e-10 * std::fabs(det));
  TMatR r(n, 2);
  r.Multiply(a0, b);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_NEAR(r.Get(i, j), b0.Get(i, j), 1e-12);
}

TEST(TCholesky, FactorsOrReportsThePartialFactor) {
  // By hand: L11 = sqrt(4) = 2, L21 = 2 / 2 = 1, L22 = sqrt(3 - 1 * 1) = sqrt(2).
  const TCholesky ok(M({{4, 2}, {2, 3}}));
  ASSERT_TRUE(ok.Success());
  EXPECT_EQ(ok.Status(), TCholeskyStatus::Success);
  const TMatR& L = ok.Factor();
  EXPECT_NEAR(L.Get(1, 1), 2, 1e-15);
  EXPECT_EQ(L.Get(1, 2), 0);
  EXPECT_NEAR(L.Get(2, 1), 1, 1e-15);
  EXPECT_NEAR(L.Get(2, 2), std::sqrt(2.0), 1e-15);

  // Not positive definite: the factor as far as it got, the first column
  // complete, the failing pivot and everything after it 0.
  const struct {
    TMatR m;
    TMatR partial;
  } failures[] = {
      {M({{1, 2}, {2, 1}}), M({{1, 0}, {2, 0}})},
      {M({{0}}), M({{0}})},
      {M({{4, 2, 0}, {2, 1, 5}, {0, 5, 9}}), M({{2, 0, 0}, {1, 0, 0}, {0, 0, 0}})},
      {M({{-1, 3}, {3, 2}}), M({{0, 0}, {0, 0}})},
  };
  // A pivot of exactly 0 fails just as a negative one does: in the 3x3 case the second pivot is 1
  // - 1 * 1 = 0, in the first case 1 - 2 * 2 = -3.
  for (const auto& c : failures) {
    const TCholesky f(c.m);
    EXPECT_FALSE(f.Success());
    EXPECT_EQ(f.Status(), TCholeskyStatus::NotPositiveDefinite);
    ASSERT_EQ(f.Factor().RowCount(), c.partial.RowCount());
    for (int32_t i = 1; i <= c.partial.RowCount(); ++i)
      for (int32_t j = 1; j <= c.partial.ColCount(); ++j) EXPECT_EQ(f.Factor().Get(i, j), c.partial.Get(i, j));
  }
}

TEST(TMatR, TransposeMultiplyAndTrace) {
  TMatR m = M({{1, 2, 3}, {4, 5, 6}});
  // The matrix is not square, so its dimensions swap too: the 6 moves from (2,3) to (3,2).
  m.TransposeInPlace();
  EXPECT_EQ(m.RowCount(), 3);
  EXPECT_EQ(m.Get(3, 2), 6);
  m.TransposeInPlace();
  EXPECT_EQ(m.Get(2, 3), 6);
  TMatR s = M({{1, 2}, {3, 4}});
  // The destination is also both operands, so no result may replace an element still to be read:
  // (2,2) = 3 * 2 + 4 * 4 = 22 needs the original values.
  s.Multiply(s, s);
  EXPECT_EQ(s.Get(1, 1), 7);
  EXPECT_EQ(s.Get(1, 2), 10);
  EXPECT_EQ(s.Get(2, 1), 15);
  EXPECT_EQ(s.Get(2, 2), 22);
  EXPECT_THROW_MSG(M({{1, 2}}).Trace(), ERangeError, "Range check error");
}
