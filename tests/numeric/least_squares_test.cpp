#include "numeric/least_squares.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <random>

#include "core/thread_pool.h"
#include "testutil.h"

using namespace tamboril;
using testutil::Fields;
using testutil::Lines;
using testutil::ReadFile;

namespace {

// Moments over a direct pass on every sample k = 1 .. N - p: a sample
// outside the window (when given) or with a value at or below the
// threshold (with filterLow) is skipped; full matrices, no triangles.
struct Naive {
  int64_t count = 0;
  std::vector<std::vector<double>> xx, xy, yy;
};
Naive NaiveMoments(const std::vector<TVectR>& s, int32_t p, bool filterLow, double threshold, bool normalise,
                   const TStepWindow* win) {
  const int32_t ns = static_cast<int32_t>(s.size()), nX = ns * p, N = s[0].Count();
  Naive r;
  r.xx.assign(nX, std::vector<double>(nX, 0));
  r.xy.assign(nX, std::vector<double>(ns, 0));
  r.yy.assign(ns, std::vector<double>(ns, 0));
  std::vector<double> X(nX), Y(ns);
  for (int32_t k = 1; k <= N - p; ++k) {
    if (win) {
      const int32_t st = (k - 1) % win->P;
      if (st < win->s - win->w || st > win->s + win->w) continue;
    }
    bool ok = true;
    for (int32_t i = 0; i < ns; ++i) {
      Y[i] = s[i].Get(p + k);
      if (filterLow && Y[i] <= threshold) ok = false;
      for (int32_t j = 1; j <= p; ++j) {
        X[(j - 1) * ns + i] = s[i].Get(p + k - j);
        if (filterLow && X[(j - 1) * ns + i] <= threshold) ok = false;
      }
    }
    if (!ok) continue;
    ++r.count;
    for (int32_t a = 0; a < nX; ++a) {
      for (int32_t b = 0; b < nX; ++b) r.xx[a][b] += X[a] * X[b];
      for (int32_t b = 0; b < ns; ++b) r.xy[a][b] += X[a] * Y[b];
    }
    for (int32_t a = 0; a < ns; ++a)
      for (int32_t b = 0; b < ns; ++b) r.yy[a][b] += Y[a] * Y[b];
  }
  auto div = [&](auto& m) {
    for (auto& row : m)
      for (double& v : row) v /= static_cast<double>(r.count);
  };
  div(r.xx);
  div(r.xy);
  div(r.yy);
  if (normalise) {
    std::vector<double> sx(nX), sy(ns);
    for (int32_t a = 0; a < nX; ++a) sx[a] = std::sqrt(r.xx[a][a]);
    for (int32_t a = 0; a < ns; ++a) sy[a] = std::sqrt(r.yy[a][a]);
    for (int32_t a = 0; a < nX; ++a) {
      for (int32_t b = 0; b < nX; ++b) r.xx[a][b] /= sx[a] * sx[b];
      for (int32_t b = 0; b < ns; ++b) r.xy[a][b] /= sx[a] * sy[b];
    }
    for (int32_t a = 0; a < ns; ++a)
      for (int32_t b = 0; b < ns; ++b) r.yy[a][b] /= sy[a] * sy[b];
  }
  return r;
}

void ExpectNear(const TMatR& m, const std::vector<std::vector<double>>& want, double tol, const std::string& what) {
  ASSERT_EQ(m.RowCount(), static_cast<int32_t>(want.size())) << what;
  ASSERT_EQ(m.ColCount(), static_cast<int32_t>(want[0].size())) << what;
  for (int32_t i = 1; i <= m.RowCount(); ++i)
    for (int32_t j = 1; j <= m.ColCount(); ++j)
      EXPECT_NEAR(m.Get(i, j), want[i - 1][j - 1], tol) << what << " (" << i << "," << j << ")";
}

// ns series of length N, values in 0.5 .. 2 with gaps (-1111) every
// `gapEvery` points when it is > 0.
std::vector<TVectR> RandomSeries(int32_t ns, int32_t N, uint32_t seed, int32_t gapEvery = 0) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.5, 2.0);
  std::vector<TVectR> s;
  for (int32_t i = 0; i < ns; ++i) {
    TVectR v(N);
    for (int32_t t = 1; t <= N; ++t) v.Set(t, u(g));
    s.push_back(v);
  }
  if (gapEvery > 0)
    for (int32_t t = 7; t <= N; t += gapEvery) s[static_cast<size_t>(t % ns)].Set(t, -1111);
  return s;
}

// The text lines of a matrix file as numbers: rows[i-1][j-1], checking the
// header lines on the way.
std::vector<std::vector<std::string>> MatrixFileFields(const std::string& name, int32_t rows, int32_t cols) {
  const auto lines = Lines(ReadFile(name));
  EXPECT_EQ(static_cast<int32_t>(lines.size()), rows + 2) << name;
  std::vector<std::vector<std::string>> out;
  for (int32_t i = 1; i <= rows && i + 1 < static_cast<int32_t>(lines.size()); ++i) {
    auto f = Fields(lines[static_cast<size_t>(i + 1)]);
    EXPECT_EQ(static_cast<int32_t>(f.size()), cols + 1) << name;
    f.erase(f.begin());
    out.push_back(f);
  }
  return out;
}

double Num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

TEST(AccumulateCorrelations, OrderOneUsesEveryConsecutivePair) {
  const std::vector<TVectR> s = RandomSeries(3, 25, 1);
  TMatR XX, XY, YY;
  EXPECT_EQ(AccumulateCorrelations(testutil::Pool(), s, 1, false, -1111, false, nullptr, XX, XY, YY), 24);
  // X is the vector at position k and Y at k + 1.
  double xy12 = 0;
  for (int32_t k = 1; k <= 24; ++k) xy12 += s[0].Get(k) * s[1].Get(k + 1);
  EXPECT_NEAR(XY.Get(1, 2), xy12 / 24, 1e-14);
}

// The accumulation against a direct pass, with and without gaps, windows
// and normalisation.
struct AccCase {
  const char* name;
  int32_t ns, p, N, gapEvery;
  bool filterLow, normalise;
  bool windowed;
  int32_t s, w, P;
  int64_t wantCount;  // -1: whatever the direct pass counts
};
class AccumulateVsDirect : public ::testing::TestWithParam<AccCase> {};

TEST_P(AccumulateVsDirect, SameMomentsAsADirectPass) {
  const AccCase c = GetParam();
  const std::vector<TVectR> s = RandomSeries(c.ns, c.N, 42 + c.p, c.gapEvery);
  const TStepWindow win{c.s, c.w, c.P};
  const TStepWindow* pw = c.windowed ? &win : nullptr;
  const Naive ref = NaiveMoments(s, c.p, c.filterLow, -1111, c.normalise, pw);
  TMatR XX, XY, YY;
  const int32_t n = AccumulateCorrelations(testutil::Pool(), s, c.p, c.filterLow, -1111, c.normalise, pw, XX, XY, YY);
  EXPECT_EQ(n, ref.count);
  if (c.wantCount >= 0) {
    EXPECT_EQ(n, c.wantCount);
  }
  ExpectNear(XX, ref.xx, 1e-12, "XX");
  ExpectNear(XY, ref.xy, 1e-12, "XY");
  ExpectNear(YY, ref.yy, 1e-12, "YY");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccumulateVsDirect,
    ::testing::Values(
        AccCase{"OrderOne", 2, 1, 60, 0, false, false, false, 0, 0, 1, 59},
        AccCase{"OrderTwoNormalised", 3, 2, 80, 0, true, true, false, 0, 0, 1, 78},
        AccCase{"GapsFiltered", 2, 3, 90, 5, true, true, false, 0, 0, 1, -1},
        AccCase{"GapsAreValuesWithoutFilter", 2, 3, 90, 5, false, false, false, 0, 0, 1, 87},
        // P = 52, w = 3, ten whole cycles of samples: step 0 sees steps 0..3,
        // step 51 steps 48..51, step 10 steps 7..13.
        AccCase{"WindowStep0", 2, 1, 521, 0, false, true, true, 0, 3, 52, 40},
        AccCase{"WindowStep51", 2, 1, 521, 0, false, true, true, 51, 3, 52, 40},
        AccCase{"WindowStep10", 2, 1, 521, 0, false, true, true, 10, 3, 52, 70},
        AccCase{"WindowGapsRaw", 3, 2, 600, 9, true, false, true, 10, 3, 52, -1},
        AccCase{"WindowGapsNormalised", 3, 2, 600, 9, true, true, true, 49, 3, 52, -1}),
    [](const ::testing::TestParamInfo<AccCase>& i) { return std::string(i.param.name); });

// Many chunks of samples and row blocks of tiles, a width that is not a
// whole number of tiles: every sum adds its products in the samples' order,
// as the direct pass does, so the raw moments are equal to the last bit,
// whatever the number of threads.
TEST(AccumulateCorrelations, TiledSumsKeepTheSampleOrderOnAnyThreadCount) {
  const std::vector<TVectR> s = RandomSeries(9, 20000, 7, 13);
  const Naive ref = NaiveMoments(s, 2, true, -1111, false, nullptr);
  for (int32_t threads : {1, 2, 8}) {
    const testutil::PoolScope scope(threads);
    TMatR XX, XY, YY;
    EXPECT_EQ(AccumulateCorrelations(testutil::Pool(), s, 2, true, -1111, false, nullptr, XX, XY, YY), ref.count);
    for (int32_t i = 1; i <= 18; ++i) {
      for (int32_t j = 1; j <= 18; ++j) ASSERT_EQ(XX.Get(i, j), ref.xx[i - 1][j - 1]) << threads << " " << i << "," << j;
      for (int32_t j = 1; j <= 9; ++j) ASSERT_EQ(XY.Get(i, j), ref.xy[i - 1][j - 1]) << threads << " " << i << "," << j;
    }
    for (int32_t i = 1; i <= 9; ++i)
      for (int32_t j = 1; j <= 9; ++j) ASSERT_EQ(YY.Get(i, j), ref.yy[i - 1][j - 1]) << threads;
  }
}

// The moments of every order from one pass of lagged sums are those of an
// accumulation for that order alone: same samples, values equal up to the
// rounding of sums added in another order. Gaps near the start and
// scattered; an order that leaves no sample fails as the accumulation does.
TEST(AccumulateLaggedSums, EveryOrderMatchesItsOwnAccumulation) {
  std::vector<TVectR> s = RandomSeries(3, 3000, 11, 17);
  s[1].Set(2, -1111);
  const int32_t pmax = 5;
  std::vector<int32_t> seen;
  AccumulateLaggedSums(testutil::Pool(), s, pmax, true, -1111, [&](const TLaggedSums& sums) {
    seen.push_back(sums.p);
    for (bool normalise : {false, true}) {
      TMatR XX, XY, YY, RX, RY, RYY;
      const int32_t n = MomentsOfOrder(sums, sums.p, normalise, XX, XY, YY);
      EXPECT_EQ(n, AccumulateCorrelations(testutil::Pool(), s, sums.p, true, -1111, normalise, nullptr, RX, RY, RYY)) << sums.p;
      auto near = [&](const TMatR& a, const TMatR& b) {
        ASSERT_EQ(a.RowCount(), b.RowCount());
        ASSERT_EQ(a.ColCount(), b.ColCount());
        for (int32_t i = 1; i <= a.RowCount(); ++i)
          for (int32_t j = 1; j <= a.ColCount(); ++j)
            EXPECT_NEAR(a.Get(i, j), b.Get(i, j), 1e-13 * std::max(1.0, std::abs(b.Get(i, j)))) << sums.p;
      };
      near(XX, RX);
      near(XY, RY);
      near(YY, RYY);
    }
  });
  EXPECT_EQ(seen, (std::vector<int32_t>{5, 4, 3, 2, 1}));

  const std::vector<TVectR> shortSeries = RandomSeries(2, 3, 5);
  AccumulateLaggedSums(testutil::Pool(), shortSeries, 4, false, -1111, [&](const TLaggedSums& sums) {
    TMatR XX, XY, YY;
    if (sums.p >= 3)
      EXPECT_THROW(MomentsOfOrder(sums, sums.p, true, XX, XY, YY), EDegenerateSamples) << sums.p;
    else
      EXPECT_EQ(MomentsOfOrder(sums, sums.p, false, XX, XY, YY), 3 - sums.p);
  });
}

// Several blocks of positions, gaps that give samples of every class: the
// sums of every order are the same to the last bit on 1, 2 and 8 threads.
TEST(AccumulateLaggedSums, SumsAreTheSameOnAnyThreadCount) {
  const std::vector<TVectR> s = RandomSeries(4, 30000, 23, 13);
  std::vector<TLaggedSums> ref;
  for (int32_t threads : {1, 2, 8}) {
    const testutil::PoolScope scope(threads);
    std::vector<TLaggedSums> got;
    AccumulateLaggedSums(testutil::Pool(), s, 3, true, -1111, [&](const TLaggedSums& sums) { got.push_back(sums); });
    ASSERT_EQ(got.size(), 3u);
    if (ref.empty()) {
      ref = got;
      continue;
    }
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].count, ref[k].count) << threads;
      EXPECT_TRUE(got[k].sums == ref[k].sums) << threads << " order " << got[k].p;
    }
  }
  EXPECT_GT(ref[0].count, 20000);
  EXPECT_GT(ref[2].count, ref[0].count);  // order 1 also takes the samples with fewer valid lags
}

TEST(AccumulateCorrelations, ValueAtTheThresholdRejectsValueJustAboveDoesNot) {
  const double thr = 0.25;
  const double above = std::nextafter(thr, 1.0);
  // p = 2, ns = 2, N = 12: 10 samples. A value at position t lies in the
  // samples whose target is t, t + 1 or t + 2.
  struct Case {
    int32_t series, pos;
    double value;
    int32_t want;
  } cases[] = {
      {1, 1, thr, 9},  {2, 2, thr, 8},  {1, 6, thr, 7},  {2, 12, thr, 9},  // lag 2 only / lags / target
      {1, 6, above, 10}, {2, 12, above, 10}, {1, 6, thr - 1, 7}};
  for (const Case& c : cases) {
    std::vector<TVectR> s = RandomSeries(2, 12, 3);
    s[static_cast<size_t>(c.series - 1)].Set(c.pos, c.value);
    TMatR XX, XY, YY;
    EXPECT_EQ(AccumulateCorrelations(testutil::Pool(), s, 2, true, thr, false, nullptr, XX, XY, YY), c.want)
        << c.series << "@" << c.pos << " = " << c.value;
  }
}

TEST(CalcMinCuad, DegenerateSamplesGiveAClearMessage) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  TMatR C;
  std::vector<TVectR> gaps = RandomSeries(2, 20, 5);
  for (int32_t t = 1; t <= 20; t += 2) gaps[0].Set(t, -1111);  // every sample holds a gap
  EXPECT_THROW_MSG(CalcMinCuad(testutil::Pool(), place, gaps, 1, true, -1111, C), EDegenerateSamples, "CalcMinCuad: no hay muestras v\xE1lidas.");
  std::vector<TVectR> zero = RandomSeries(3, 20, 5);
  zero[1].Zero();
  EXPECT_THROW_MSG(CalcMinCuad(testutil::Pool(), place, zero, 1, false, -1111, C), EDegenerateSamples,
                   "CalcMinCuad: la serie 2 es constante sobre las muestras v\xE1lidas.");
  // A series shorter than the order: no sample at all.
  EXPECT_THROW_MSG(CalcMinCuad(testutil::Pool(), place, RandomSeries(2, 3, 5), 3, false, -1111, C), EDegenerateSamples, "CalcMinCuad: no hay muestras v\xE1lidas.");
}

TEST(CalcMinCuad, IdenticalSeriesAreSingular) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  std::vector<TVectR> s = RandomSeries(2, 200, 8);
  s[1] = s[0];
  TMatR C;
  EXPECT_THROW_MSG(CalcMinCuad(testutil::Pool(), place, s, 1, false, -1111, C), Exception, "CalcMinCuad ... error. el sistema no es invertible.");

  std::vector<std::unique_ptr<TMatR>> As, Bs;
  double unexplained = 0;
  EXPECT_EQ(CalcMinCuadPerStep(testutil::Pool(), place, s, 1, false, -1111, 4, 1, As, Bs, true, {"a", "b"}, unexplained), 4);
  EXPECT_EQ(unexplained, -1);
  ASSERT_EQ(As.size(), 4u);
  ASSERT_EQ(Bs.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_FALSE(As[k]);
    EXPECT_FALSE(Bs[k]);
  }
}

TEST(CalcMinCuad, WritesTheNormalisedSymmetricMatrix) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  const std::vector<TVectR> s = RandomSeries(2, 300, 11, 13);
  TMatR C;
  const TMatR Z = CalcMinCuad(testutil::Pool(), place, s, 2, true, -1111, C);
  EXPECT_EQ(Z.RowCount(), 4);
  EXPECT_EQ(Z.ColCount(), 2);
  EXPECT_EQ(C.RowCount(), 2);
  EXPECT_EQ(C.ColCount(), 2);
  const auto lines = Lines(ReadFile(dir.file("Matriz_XXt.xlt")));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "NFilas: \t4\tNColumnas: \t4");
  const auto m = MatrixFileFields(dir.file("Matriz_XXt.xlt"), 4, 4);
  ASSERT_EQ(m.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(Num(m[i][i]), 1, 1e-14);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m[i][j], m[j][i]);
  }
  // Z solves the normal equations written to the file: M_XX Z = M_XY of
  // a direct pass, and C = M_YY - M_XYt Z.
  const Naive ref = NaiveMoments(s, 2, true, -1111, true, nullptr);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 2; ++c) {
      double lhs = 0;
      for (int j = 0; j < 4; ++j) lhs += ref.xx[i][j] * Z.Get(j + 1, c + 1);
      EXPECT_NEAR(lhs, ref.xy[i][c], 1e-10);
    }
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      double v = ref.yy[a][b];
      for (int j = 0; j < 4; ++j) v -= ref.xy[j][a] * Z.Get(j + 1, b + 1);
      EXPECT_NEAR(C.Get(a + 1, b + 1), v, 1e-10);
    }
}

TEST(CalcMinCuadPerStep, DiagnosticFilesFollowTheStepWindows) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  const int32_t ns = 3, p = 2, P = 52, w = 3, nX = ns * p;
  const std::vector<TVectR> s = RandomSeries(ns, 52 * 12 + 5, 21, 17);
  const std::vector<std::string> names = {"s1", "s2", "s3"};
  std::vector<std::unique_ptr<TMatR>> As, Bs;
  double unexplained = 0;
  const int32_t failed = CalcMinCuadPerStep(testutil::Pool(), place, s, p, true, -1111, P, w, As, Bs, true, names, unexplained);
  EXPECT_EQ(failed, 0);

  // Header: "-" and the ns (ns + 1) / 2 name pairs; each step line the
  // nX (nX + 1) / 2 values of the upper triangle.
  const auto cov = Lines(ReadFile(dir.file("covarianzas_XX0.xlt")));
  ASSERT_EQ(cov.size(), static_cast<size_t>(P + 1));
  const std::vector<std::string> header = {"-", "s1-s1", "s1-s2", "s1-s3", "s2-s2", "s2-s3", "s3-s3"};
  EXPECT_EQ(Fields(cov[0]), header);
  EXPECT_EQ(header.size() - 1, static_cast<size_t>(ns * (ns + 1) / 2));

  double trace = 0;
  for (int32_t st = 0; st < P; ++st) {
    const auto f = Fields(cov[static_cast<size_t>(st + 1)]);
    ASSERT_EQ(f.size(), static_cast<size_t>(1 + nX * (nX + 1) / 2));
    EXPECT_EQ(f[0], std::to_string(st));
    const TStepWindow win{st, w, P};
    const Naive ref = NaiveMoments(s, p, true, -1111, true, &win);
    size_t idx = 1;
    for (int32_t i = 0; i < nX; ++i)
      for (int32_t j = i; j < nX; ++j) EXPECT_NEAR(Num(f[idx++]), ref.xx[i][j], 1e-12) << st;
    if (st == 0 || st == 10 || st == 51) {
      const std::string n = std::to_string(st);
      const auto xx = MatrixFileFields(dir.file("mxxt_" + n + ".xlt"), nX, nX);
      const auto xy = MatrixFileFields(dir.file("mxxst_" + n + ".xlt"), nX, ns);
      const auto yy = MatrixFileFields(dir.file("myyt_" + n + ".xlt"), ns, ns);
      for (int32_t i = 0; i < nX; ++i) {
        EXPECT_NEAR(Num(xx[i][i]), 1, 1e-14);
        for (int32_t j = 0; j < nX; ++j) {
          EXPECT_EQ(xx[i][j], xx[j][i]);
          EXPECT_NEAR(Num(xx[i][j]), ref.xx[i][j], 1e-12);
        }
        for (int32_t j = 0; j < ns; ++j) EXPECT_NEAR(Num(xy[i][j]), ref.xy[i][j], 1e-12);
      }
      for (int32_t i = 0; i < ns; ++i) {
        EXPECT_NEAR(Num(yy[i][i]), 1, 1e-14);
        for (int32_t j = 0; j < ns; ++j) EXPECT_EQ(yy[i][j], yy[j][i]);
      }
    }
    ASSERT_TRUE(As[static_cast<size_t>(st)]);
    ASSERT_TRUE(Bs[static_cast<size_t>(st)]);
    const TMatR& A = *As[static_cast<size_t>(st)];
    const TMatR& B = *Bs[static_cast<size_t>(st)];
    EXPECT_EQ(A.RowCount(), ns);
    EXPECT_EQ(A.ColCount(), nX);
    for (int32_t i = 1; i <= ns; ++i) {
      double bb = 0;
      for (int32_t k = 1; k <= ns; ++k) bb += B.Get(i, k) * B.Get(i, k);
      trace += bb;  // (B Bt)(i, i) = C(i, i)
      for (int32_t k = i + 1; k <= ns; ++k) EXPECT_EQ(B.Get(i, k), 0);
    }
  }
  EXPECT_NEAR(unexplained, trace / ns / P, 1e-12);
}

TEST(CalcMinCuadPerStep, StepWithoutValidSamplesFails) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  // w = 0: each step sees only its own samples. A gap at every position of
  // step 51 invalidates the samples of step 51 (lag) and of step 50 (target).
  std::vector<TVectR> s = RandomSeries(2, 52 * 5 + 1, 4);
  for (int32_t t = 52; t <= s[0].Count(); t += 52) s[0].Set(t, -1111);
  testutil::WriteFile(dir.file("mxxt_51.xlt"), "stale");
  std::vector<std::unique_ptr<TMatR>> As, Bs;
  double unexplained = 0;
  EXPECT_EQ(CalcMinCuadPerStep(testutil::Pool(), place, s, 1, true, -1111, 52, 0, As, Bs, true, {"a", "b"}, unexplained), 2);
  EXPECT_EQ(unexplained, -1);
  EXPECT_TRUE(As[49]);
  EXPECT_TRUE(Bs[49]);
  EXPECT_FALSE(As[50]);
  EXPECT_FALSE(As[51]);
  EXPECT_FALSE(Bs[51]);
  EXPECT_FALSE(testutil::Exists(dir.file("mxxt_51.xlt")));
  EXPECT_TRUE(testutil::Exists(dir.file("mxxt_49.xlt")));
  const auto cov = Lines(ReadFile(dir.file("covarianzas_XX0.xlt")));
  ASSERT_EQ(cov.size(), 53u);
  EXPECT_EQ(cov[51], "50");
  EXPECT_EQ(cov[52], "51");
}

TEST(CalcMinCuad, RecoversAKnownVarOne) {
  testutil::TempDir dir;
  const TOutputPlace place(dir.path());
  // x(t+1) = A x(t) + L r(t), r standard normal.
  const double A[2][2] = {{0.6, 0.25}, {-0.2, 0.4}};
  const double L[2][2] = {{1.0, 0.0}, {0.5, 0.8}};
  const int32_t N = 200000;
  std::mt19937_64 g(7);
  std::normal_distribution<double> nd;
  std::vector<TVectR> s(2, TVectR(N));
  double x[2] = {0, 0};
  for (int32_t t = -100; t <= N; ++t) {
    const double r0 = nd(g), r1 = nd(g);
    const double n0 = A[0][0] * x[0] + A[0][1] * x[1] + L[0][0] * r0;
    const double n1 = A[1][0] * x[0] + A[1][1] * x[1] + L[1][0] * r0 + L[1][1] * r1;
    x[0] = n0;
    x[1] = n1;
    if (t >= 1) {
      s[0].Set(t, x[0]);
      s[1].Set(t, x[1]);
    }
  }
  // The estimate is in correlation units: with D = diag of the stationary
  // standard deviations, A* = D^-1 A D and C* = D^-1 Q D^-1, Q = L Lt.
  double Q[2][2], S[2][2] = {{0, 0}, {0, 0}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) Q[i][j] = L[i][0] * L[j][0] + L[i][1] * L[j][1];
  for (int it = 0; it < 500; ++it) {  // S = A S At + Q
    double T[2][2];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        T[i][j] = Q[i][j];
        for (int k = 0; k < 2; ++k)
          for (int l = 0; l < 2; ++l) T[i][j] += A[i][k] * S[k][l] * A[j][l];
      }
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) S[i][j] = T[i][j];
  }
  const double d[2] = {std::sqrt(S[0][0]), std::sqrt(S[1][1])};
  const double tol = 0.015;  // about 5 standard errors of 200000 samples

  TMatR C;
  const TMatR Z = CalcMinCuad(testutil::Pool(), place, s, 1, false, -1111, C);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      EXPECT_NEAR(Z.Get(j + 1, i + 1), A[i][j] * d[j] / d[i], tol) << i << j;
      EXPECT_NEAR(C.Get(i + 1, j + 1), Q[i][j] / (d[i] * d[j]), tol) << i << j;
    }

  // Every step of a cycle sees the same stationary process.
  std::vector<std::unique_ptr<TMatR>> As, Bs;
  double unexplained = 0;
  ASSERT_EQ(CalcMinCuadPerStep(testutil::Pool(), place, s, 1, false, -1111, 4, 1, As, Bs, true, {"x", "y"}, unexplained), 0);
  for (int32_t st = 0; st < 4; ++st) {
    const TMatR& As_ = *As[static_cast<size_t>(st)];
    const TMatR& B = *Bs[static_cast<size_t>(st)];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(As_.Get(i + 1, j + 1), A[i][j] * d[j] / d[i], 2 * tol);
        const double bb = B.Get(i + 1, 1) * B.Get(j + 1, 1) + B.Get(i + 1, 2) * B.Get(j + 1, 2);
        EXPECT_NEAR(bb, Q[i][j] / (d[i] * d[j]), 2 * tol);
      }
  }
  EXPECT_NEAR(unexplained, (Q[0][0] / S[0][0] + Q[1][1] / S[1][1]) / 2, 2 * tol);
}
