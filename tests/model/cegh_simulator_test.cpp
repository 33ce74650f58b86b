// TSimuladorCEGH on small models built in memory: the steps against the
// filter recursion computed here, the season of the filter and of the
// deforming function, the state from a history, and a run of blocks
// against the same number of single steps.
#include "model/cegh_simulator.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "model/cegh_model.h"
#include "model/series_file.h"
#include "series_builder.h"
#include "testutil.h"

using namespace tamboril;

namespace {

TMatR Matrix(int32_t rows, int32_t cols, const std::vector<double>& v) {
  TMatR m(rows, cols);
  for (int32_t i = 1; i <= rows; ++i)
    for (int32_t j = 1; j <= cols; ++j) m.Set(i, j, v[static_cast<size_t>((i - 1) * cols + (j - 1))]);
  return m;
}

// Series i, season s: the samples 100 s + 10 i + k / 10, k = 1 .. 50, so a
// value mapped back shows the season and series of its deformer.
TModeloSintetizadorCEGH Model(int32_t ns, int32_t order, int32_t P) {
  auto m = TModeloSintetizadorCEGH::CreateEmpty(ns, std::vector<std::string>(static_cast<size_t>(ns), "s"), order, P,
                                                50, 1, 0);
  for (int32_t i = 1; i <= ns; ++i)
    for (int32_t s = 1; s <= P; ++s) {
      TVectR v(50);
      for (int32_t k = 1; k <= 50; ++k) v[k] = 100.0 * s + 10.0 * i + k / 10.0;
      m.Deformers[static_cast<size_t>(i - 1)][static_cast<size_t>(s - 1)] = Tf_ddp_VectDeMuestras(std::move(v), 0, nullptr);
    }
  return m;
}

// Standard-normal noise from a seeded generator, one value per element.
struct TTestNoise {
  std::mt19937_64 gen;
  std::normal_distribution<double> g{0, 1};
  explicit TTestNoise(uint64_t seed) : gen(seed) {}
  void operator()(TVectR& R) {
    for (int32_t k = 1; k <= R.Count(); ++k) R[k] = g(gen);
  }
};

}  // namespace

// X(t + 1) = A [X(t); ..; X(t - p + 1)] + B R(t), computed here with the
// same noise, for a scalar AR(1) and for two series of order 2 with cross
// terms and two noises.
TEST(CeghSimulator, StepsFollowTheFilterRecursion) {
  struct TCase {
    int32_t ns, order, nr;
    std::vector<double> a, b;
  };
  const TCase cases[] = {
      {1, 1, 1, {0.7}, {0.5}},
      {2, 2, 2, {0.5, 0.1, -0.2, 0.05, 0.2, 0.4, 0.1, -0.1}, {1.0, 0.0, 0.3, 0.8}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ns);
    TModeloSintetizadorCEGH m = Model(c.ns, c.order, 1);
    m.A = std::make_unique<TMatR>(Matrix(c.ns, c.ns * c.order, c.a));
    m.B = std::make_unique<TMatR>(Matrix(c.ns, c.nr, c.b));
    TSimuladorCEGH sim(m);
    TTestNoise noise(7), replay(7);
    // lags[j][i]: series i at lag j + 1, newest first.
    std::vector<std::vector<double>> lags(static_cast<size_t>(c.order), std::vector<double>(static_cast<size_t>(c.ns)));
    TVectR r(c.nr);
    for (int step = 0; step < 20; ++step) {
      const TVectR& Y = sim.StepGaussian(0, noise);
      replay(r);
      std::vector<double> next(static_cast<size_t>(c.ns));
      for (int32_t i = 0; i < c.ns; ++i) {
        double v = 0;
        for (int32_t j = 0; j < c.order; ++j)
          for (int32_t q = 0; q < c.ns; ++q)
            v += c.a[static_cast<size_t>(i * c.ns * c.order + j * c.ns + q)] * lags[static_cast<size_t>(j)][static_cast<size_t>(q)];
        for (int32_t q = 0; q < c.nr; ++q) v += c.b[static_cast<size_t>(i * c.nr + q)] * r[q + 1];
        next[static_cast<size_t>(i)] = v;
      }
      lags.insert(lags.begin(), next);
      lags.pop_back();
      for (int32_t i = 0; i < c.ns; ++i) {
        EXPECT_NEAR(Y[i + 1], next[static_cast<size_t>(i)], 1e-12);
        for (int32_t j = 0; j < c.order; ++j)
          EXPECT_NEAR(sim.State()[j * c.ns + i + 1], lags[static_cast<size_t>(j)][static_cast<size_t>(i)], 1e-12);
      }
    }
  }
}

// With one filter per season, the value of season s comes from the filter
// fitted where its oldest lag lies, (s - 1 - p) mod P (from 0). Filter k
// multiplies the state by k + 2 and there is no noise, so the outputs are
// products of the chosen factors.
TEST(CeghSimulator, EachSeasonTakesTheFilterFittedAtItsOldestLag) {
  const int32_t P = 4, order = 1;
  TModeloSintetizadorCEGH m = Model(1, order, P);
  for (int32_t k = 0; k < P; ++k) {
    m.As.push_back(std::make_unique<TMatR>(Matrix(1, 1, {k + 2.0})));
    m.Bs.push_back(std::make_unique<TMatR>(Matrix(1, 1, {0.0})));
  }
  TSimuladorCEGH sim(m);
  TVectR one(1);
  one[1] = 1;
  sim.SetState(one);
  TTestNoise noise(1);
  // Steps of seasons 3, 4, 1, 2, 3: filters 1, 2, 3, 0, 1, factors 3, 4, 5, 2, 3.
  const double expected[] = {3, 12, 60, 120, 360};
  for (int step = 0; step < 5; ++step) {
    const int32_t season = (2 + step) % P + 1;
    EXPECT_EQ(sim.StepGaussian(sim.FilterOfSeason(season), noise)[1], expected[step]);
  }
}

// A value mapped back lies among the samples of its own series and season,
// and within a series and season it rises with the Gaussian output.
TEST(CeghSimulator, ValuesMapBackThroughTheDeformerOfTheirSeason) {
  const int32_t P = 3;
  TModeloSintetizadorCEGH m = Model(2, 1, P);
  m.A = std::make_unique<TMatR>(Matrix(2, 2, {0.3, 0.0, 0.0, 0.3}));
  m.B = std::make_unique<TMatR>(Matrix(2, 2, {0.4, 0.0, 0.1, 0.4}));
  TSimuladorCEGH sim(m);
  TTestNoise noise(3);
  struct TPoint {
    int32_t series, season;
    double g, value;
  };
  std::vector<TPoint> points;
  double values[2];
  for (int step = 0; step < 30; ++step) {
    const int32_t season = step % P + 1;
    sim.Step(0, season, noise, values);
    for (int32_t i = 1; i <= 2; ++i) {
      const double low = 100.0 * season + 10.0 * i;
      EXPECT_GE(values[i - 1], low + 0.1);
      EXPECT_LE(values[i - 1], low + 5.0);
      points.push_back({i, season, sim.State()[i], values[i - 1]});
    }
  }
  for (const TPoint& a : points)
    for (const TPoint& b : points)
      if (a.series == b.series && a.season == b.season && a.g < b.g) {
        EXPECT_LE(a.value, b.value);
      }
}

// The state from the end of a history: lag j holds the gaussianised value
// at time k - j + 1 of its season, zero before time 1; a series of the
// model that the file lacks starts at zero whatever the state held before.
TEST(CeghSimulator, StateFromAHistoryTakesItsLastValuesInGaussianSpace) {
  const int32_t P = 2;
  TModeloSintetizadorCEGH m = Model(2, 3, P);
  m.A = std::make_unique<TMatR>(TMatR(2, 6));
  m.B = std::make_unique<TMatR>(Matrix(2, 1, {1.0, 1.0}));
  const TSeriesDeDatos file = testdata::BuildSeries({"a"}, 2, P, 1, {2000, 1, 1, 0, 0, 0},
                                                    [](int32_t, int32_t t) { return t == 1 ? 112.0 : 212.0; });
  TSimuladorCEGH sim(m);
  TTestNoise noise(5);
  sim.StepGaussian(0, noise);  // series 2 no longer zero
  sim.SetStateFromSeries(file, 2);
  const TVectR& X = sim.State();
  // 112 and 212 lie at sample 20 of series 1, seasons 1 and 2.
  EXPECT_DOUBLE_EQ(X[1], m.ToGaussian(1, 2, 212.0));
  EXPECT_DOUBLE_EQ(X[3], m.ToGaussian(1, 1, 112.0));
  EXPECT_NEAR(X[1], X[3], 1e-12);
  EXPECT_LT(X[1], 0);
  for (int32_t pos : {2, 4, 5, 6}) EXPECT_EQ(X[pos], 0) << pos;
}

// A run of blocks (warm-up, seasons, filters, mapping back in blocks of any
// length) gives bit for bit the values of the same steps taken one by one.
TEST(CeghSimulator, RunOfBlocksEqualsSingleSteps) {
  const int32_t P = 3, order = 2, ns = 2;
  TModeloSintetizadorCEGH m = Model(ns, order, P);
  for (int32_t k = 0; k < P; ++k) {
    const double f = 0.1 * (k + 1);
    m.As.push_back(std::make_unique<TMatR>(Matrix(2, 4, {0.5 - f, 0.1, f, 0.0, 0.05, 0.3 + f, 0.0, -f})));
    m.Bs.push_back(std::make_unique<TMatR>(Matrix(2, 2, {1.0, 0.0, f, 0.9})));
  }
  const TSimulationSpan base{2, 5, 17, 1};
  std::vector<double> expected;
  {
    TSimuladorCEGH sim(m);
    TTestNoise noise(11);
    auto seasonOf = [&](int64_t t) { return static_cast<int32_t>((base.FirstSeason - 1 + t - 1) % P) + 1; };
    for (int64_t t = 1; t <= base.Discard; ++t) sim.StepGaussian(sim.FilterOfSeason(seasonOf(t)), noise);
    double v[ns];
    for (int32_t j = 1; j <= base.Keep; ++j) {
      const int32_t season = seasonOf(base.Discard + j);
      sim.Step(sim.FilterOfSeason(season), season, noise, v);
      expected.insert(expected.end(), v, v + ns);
    }
  }
  for (int32_t len : {1, 2, 3, 6, 17, 100}) {
    SCOPED_TRACE(len);
    TSimulationSpan span = base;
    span.BlockLength = len;
    TSimuladorCEGH sim(m);
    std::vector<double> got(expected.size(), NAN);
    int32_t next = 1;
    sim.Run(span, TTestNoise(11), [&](const double* block, int32_t n, int32_t j) {
      EXPECT_EQ(j, next);
      EXPECT_EQ(n, std::min(len, base.Keep - j + 1));
      next += n;
      for (int32_t i = 0; i < ns; ++i)
        for (int32_t q = 0; q < n; ++q)
          got[static_cast<size_t>((j - 1 + q) * ns + i)] = block[static_cast<size_t>(i) * n + q];
    });
    EXPECT_EQ(next, base.Keep + 1);
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), expected.size() * sizeof(double)), 0);
  }
}
