#include "numeric/least_squares.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <random>

#include "core/thread_pool.h"
#include "testutil.h"

using namespace tamboril;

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

// What an estimator passes on, in order: one entry per call ("begin",
// "all", "failed", "degenerate <s>: why", "moments <s>", "end"), with the
// matrices it was given.
struct TRecorder : TLeastSquaresObserver {
  std::vector<std::string> calls;
  TMatR all;
  std::vector<TMatR> xx, xy, yy;  // per step, empty when not passed on
  std::vector<std::pair<TMatR, TMatR>> failed;  // C and the partial factor
  void AllSamples(const TMatR& MXX) override {
    calls.push_back("all");
    all = MXX;
  }
  void BeginSteps() override { calls.push_back("begin"); }
  void FactorFailed(const TMatR& C, const TMatR& partial) override {
    calls.push_back("failed");
    failed.emplace_back(C, partial);
  }
  void StepDegenerate(int32_t s, const std::string& why) override {
    calls.push_back("degenerate " + std::to_string(s) + ": " + why);
  }
  void StepMoments(int32_t s, const TMatR& MXX, const TMatR& MXY, const TMatR& MYY) override {
    calls.push_back("moments " + std::to_string(s));
    const size_t n = static_cast<size_t>(s) + 1;
    if (xx.size() < n) xx.resize(n), xy.resize(n), yy.resize(n);
    xx[n - 1] = MXX;
    xy[n - 1] = MXY;
    yy[n - 1] = MYY;
  }
  void Repaired(const std::string& warning) override { repairs.push_back(warning); }
  void EndSteps() override { calls.push_back("end"); }
  std::vector<std::string> repairs;
};

// The calls of a run whose steps 0 .. P - 1 all pass on their moments.
std::vector<std::string> AllStepsCalls(int32_t P) {
  std::vector<std::string> c = {"begin"};
  for (int32_t s = 0; s < P; ++s) c.push_back("moments " + std::to_string(s));
  c.push_back("end");
  return c;
}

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
  TMatR C;
  std::vector<TVectR> gaps = RandomSeries(2, 20, 5);
  for (int32_t t = 1; t <= 20; t += 2) gaps[0].Set(t, -1111);  // every sample holds a gap
  TRecorder seen;
  EXPECT_THROW_MSG(CalcMinCuad(testutil::Pool(), gaps, 1, true, -1111, C, &seen), EDegenerateSamples, "CalcMinCuad: no hay muestras v\xE1lidas.");
  EXPECT_TRUE(seen.calls.empty());
  std::vector<TVectR> zero = RandomSeries(3, 20, 5);
  zero[1].Zero();
  EXPECT_THROW_MSG(CalcMinCuad(testutil::Pool(), zero, 1, false, -1111, C), EDegenerateSamples,
                   "CalcMinCuad: la serie 2 es constante sobre las muestras v\xE1lidas.");
  // A series shorter than the order: no sample at all.
  EXPECT_THROW_MSG(CalcMinCuad(testutil::Pool(), RandomSeries(2, 3, 5), 3, false, -1111, C), EDegenerateSamples, "CalcMinCuad: no hay muestras v\xE1lidas.");
}

TEST(CalcMinCuad, IdenticalSeriesAreSingular) {
  std::vector<TVectR> s = RandomSeries(2, 200, 8);
  s[1] = s[0];
  TMatR C;
  // The moments are passed on before the system is found singular.
  TRecorder seen;
  EXPECT_THROW_MSG(CalcMinCuad(testutil::Pool(), s, 1, false, -1111, C, &seen), Exception, "CalcMinCuad ... error. el sistema no es invertible.");
  EXPECT_EQ(seen.calls, std::vector<std::string>{"all"});

  TRecorder steps;
  const TPerStepFilters f = CalcMinCuadPerStep(testutil::Pool(), s, 1, false, -1111, 4, 1, true, false, &steps);
  EXPECT_EQ(f.Failed, 4);
  EXPECT_EQ(f.Unexplained, -1);
  EXPECT_EQ(steps.calls, AllStepsCalls(4));
  ASSERT_EQ(f.As.size(), 4u);
  ASSERT_EQ(f.Bs.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_FALSE(f.As[k]);
    EXPECT_FALSE(f.Bs[k]);
  }
}

TEST(CalcMinCuad, PassesOnTheNormalisedSymmetricMatrix) {
  const std::vector<TVectR> s = RandomSeries(2, 300, 11, 13);
  TMatR C;
  TRecorder seen;
  const TMatR Z = CalcMinCuad(testutil::Pool(), s, 2, true, -1111, C, &seen);
  EXPECT_EQ(seen.calls, std::vector<std::string>{"all"});
  EXPECT_EQ(Z.RowCount(), 4);
  EXPECT_EQ(Z.ColCount(), 2);
  EXPECT_EQ(C.RowCount(), 2);
  EXPECT_EQ(C.ColCount(), 2);
  const TMatR& m = seen.all;
  ASSERT_EQ(m.RowCount(), 4);
  ASSERT_EQ(m.ColCount(), 4);
  // Z solves the normal equations of the moments passed on: M_XX Z = M_XY
  // of a direct pass, and C = M_YY - M_XYt Z.
  const Naive ref = NaiveMoments(s, 2, true, -1111, true, nullptr);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(m.At(i, i), 1, 1e-14);
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(m.At(i, j), m.At(j, i));
      EXPECT_NEAR(m.At(i, j), ref.xx[i - 1][j - 1], 1e-12);
    }
  }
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

TEST(CalcMinCuadPerStep, StepsPassOnTheMomentsOfTheirWindows) {
  const int32_t ns = 3, p = 2, P = 52, w = 3, nX = ns * p;
  const std::vector<TVectR> s = RandomSeries(ns, 52 * 12 + 5, 21, 17);
  TRecorder seen;
  const TPerStepFilters f = CalcMinCuadPerStep(testutil::Pool(), s, p, true, -1111, P, w, true, false, &seen);
  EXPECT_EQ(f.Failed, 0);
  EXPECT_EQ(seen.calls, AllStepsCalls(P));

  double trace = 0;
  for (int32_t st = 0; st < P; ++st) {
    const size_t k = static_cast<size_t>(st);
    const TStepWindow win{st, w, P};
    const Naive ref = NaiveMoments(s, p, true, -1111, true, &win);
    ExpectNear(seen.xx[k], ref.xx, 1e-12, "M_XX " + std::to_string(st));
    ExpectNear(seen.xy[k], ref.xy, 1e-12, "M_XY " + std::to_string(st));
    ExpectNear(seen.yy[k], ref.yy, 1e-12, "M_YY " + std::to_string(st));
    for (int32_t i = 1; i <= nX; ++i) {
      EXPECT_NEAR(seen.xx[k].At(i, i), 1, 1e-14);
      for (int32_t j = 1; j <= nX; ++j) EXPECT_EQ(seen.xx[k].At(i, j), seen.xx[k].At(j, i));
    }
    ASSERT_TRUE(f.As[k]);
    ASSERT_TRUE(f.Bs[k]);
    const TMatR& A = *f.As[k];
    const TMatR& B = *f.Bs[k];
    EXPECT_EQ(A.RowCount(), ns);
    EXPECT_EQ(A.ColCount(), nX);
    for (int32_t i = 1; i <= ns; ++i) {
      double bb = 0;
      for (int32_t c = 1; c <= ns; ++c) bb += B.Get(i, c) * B.Get(i, c);
      trace += bb;  // (B Bt)(i, i) = C(i, i)
      for (int32_t c = i + 1; c <= ns; ++c) EXPECT_EQ(B.Get(i, c), 0);
    }
  }
  EXPECT_NEAR(f.Unexplained, trace / ns / P, 1e-12);
}

TEST(CalcMinCuadPerStep, StepWithoutValidSamplesFails) {
  // w = 0: each step sees only its own samples. A gap at every position of
  // step 51 invalidates the samples of step 51 (lag) and of step 50 (target).
  std::vector<TVectR> s = RandomSeries(2, 52 * 5 + 1, 4);
  for (int32_t t = 52; t <= s[0].Count(); t += 52) s[0].Set(t, -1111);
  TRecorder seen;
  const TPerStepFilters f = CalcMinCuadPerStep(testutil::Pool(), s, 1, true, -1111, 52, 0, true, false, &seen);
  EXPECT_EQ(f.Failed, 2);
  EXPECT_EQ(f.Unexplained, -1);
  EXPECT_TRUE(f.As[49]);
  EXPECT_TRUE(f.Bs[49]);
  EXPECT_FALSE(f.As[50]);
  EXPECT_FALSE(f.As[51]);
  EXPECT_FALSE(f.Bs[51]);
  std::vector<std::string> want = AllStepsCalls(52);
  want[51] = "degenerate 50: CalcMinCuad: no hay muestras v\xE1lidas.";
  want[52] = "degenerate 51: CalcMinCuad: no hay muestras v\xE1lidas.";
  EXPECT_EQ(seen.calls, want);
}

// Two series equal but at their first point, which is only ever a lag: the
// system is invertible but both targets are the same, so the residual
// correlation is [[c, c], [c, c]] and its factorisation fails unless
// rounding leaves the last pivot positive.
TEST(CalcMinCuadPerStep, FailedFactorisationIsPassedOnWithItsPartialFactor) {
  int failures = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    std::vector<TVectR> s = RandomSeries(2, 200, seed);
    s[1] = s[0];
    s[1].Set(1, 1.75);
    s[0].Set(1, 0.6);
    TRecorder seen;
    const TPerStepFilters f = CalcMinCuadPerStep(testutil::Pool(), s, 1, false, -1111, 1, 0, true, false, &seen);
    ASSERT_TRUE(f.As[0]) << seed;
    if (f.Bs[0]) continue;
    ++failures;
    EXPECT_EQ(f.Failed, 1);
    EXPECT_EQ(f.Unexplained, -1);
    // Reported once, before the step's moments.
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"begin", "failed", "moments 0", "end"}));
    ASSERT_EQ(seen.failed.size(), 1u);
    const TMatR& C = seen.failed[0].first;
    const TMatR& L = seen.failed[0].second;
    const double c = C.At(1, 1);
    EXPECT_EQ(C.At(1, 2), c);
    EXPECT_EQ(C.At(2, 2), c);
    // The first column is complete, the failing pivot left 0.
    EXPECT_EQ(L.At(1, 1), std::sqrt(c));
    EXPECT_EQ(L.At(2, 1), c / std::sqrt(c));
    EXPECT_EQ(L.At(1, 2), 0);
    EXPECT_EQ(L.At(2, 2), 0);

    // Repaired, the step has its factor and nothing more is passed on.
    TRecorder repaired;
    const TPerStepFilters r = CalcMinCuadPerStep(testutil::Pool(), s, 1, false, -1111, 1, 0, true, true, &repaired);
    ASSERT_EQ(repaired.repairs.size(), 1u);
    EXPECT_NE(repaired.repairs[0].find("del paso 0"), std::string::npos);
    EXPECT_EQ(r.Failed, 0);
    EXPECT_TRUE(r.Bs[0]);
    EXPECT_EQ(repaired.calls, (std::vector<std::string>{"begin", "failed", "moments 0", "end"}));
  }
  EXPECT_GT(failures, 0);
}

TEST(CalcMinCuad, RecoversAKnownVarOne) {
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
  const TMatR Z = CalcMinCuad(testutil::Pool(), s, 1, false, -1111, C);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      EXPECT_NEAR(Z.Get(j + 1, i + 1), A[i][j] * d[j] / d[i], tol) << i << j;
      EXPECT_NEAR(C.Get(i + 1, j + 1), Q[i][j] / (d[i] * d[j]), tol) << i << j;
    }

  // Every step of a cycle sees the same stationary process.
  const TPerStepFilters f = CalcMinCuadPerStep(testutil::Pool(), s, 1, false, -1111, 4, 1, true);
  ASSERT_EQ(f.Failed, 0);
  for (int32_t st = 0; st < 4; ++st) {
    const TMatR& As_ = *f.As[static_cast<size_t>(st)];
    const TMatR& B = *f.Bs[static_cast<size_t>(st)];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(As_.Get(i + 1, j + 1), A[i][j] * d[j] / d[i], 2 * tol);
        const double bb = B.Get(i + 1, 1) * B.Get(j + 1, 1) + B.Get(i + 1, 2) * B.Get(j + 1, 2);
        EXPECT_NEAR(bb, Q[i][j] / (d[i] * d[j]), 2 * tol);
      }
  }
  EXPECT_NEAR(f.Unexplained, (Q[0][0] / S[0][0] + Q[1][1] / S[1][1]) / 2, 2 * tol);
}
