// Forecasts from a model of a long AR(1) series: the quantile bands contain
// the true continuation at their nominal rates and are as narrow as the
// process allows.
#include "commands/forecast.h"

#include <cmath>
#include <random>
#include <vector>

#include "model/cegh_model.h"
#include "model/series_file.h"
#include "series_builder.h"
#include "testutil.h"

using namespace tamboril;

namespace {

constexpr double kPhi = 0.8;
constexpr int kPoints = 12 * 500;
constexpr int kFitted = 4000;  // the model sees only these

double SeasonMean(int s) { return 10 + 3 * std::cos(2 * M_PI * s / 12.0); }

TSeriesDeDatos Ar1Series(int npoints, const std::vector<double>& x) {
  return testdata::BuildSeries({"X"}, npoints, 12, 730, {1500, 1, 1, 0, 0, 0},
                               [&](int32_t, int32_t t) { return x[static_cast<size_t>(t)]; });
}

}  // namespace

TEST(Forecast, BandsCoverTheContinuationAtTheirNominalRates) {
  std::mt19937_64 rng(4711);
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> y(kPoints + 1), x(kPoints + 1);
  double a = 0;
  for (int burn = 0; burn < 200; ++burn) a = kPhi * a + noise(rng);
  for (int t = 1; t <= kPoints; ++t) {
    a = kPhi * a + noise(rng);
    y[static_cast<size_t>(t)] = a;
    x[static_cast<size_t>(t)] = SeasonMean((t - 1) % 12 + 1) + a;
  }
  testutil::TempDir dir;
  Ar1Series(kFitted, x).WriteToFile(dir.file("ar1.txt"));
  const auto id = testutil::RunCli({"-C", dir.path(), "identify", "--overlapping", "0", "--hours", "730", dir.file("ar1.txt")});
  ASSERT_EQ(id.status, 0) << id.err;
  TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::LoadForRun(dir.file("SintetizadorCEGH.txt"));

  // Forecasts from 199 starts in the part the model never saw, 3 steps ahead.
  constexpr int H = 3;
  int inside90 = 0, inside60 = 0, cases = 0;
  double width60h1 = 0;
  int starts = 0;
  for (int k = kFitted; k + H <= kPoints; k += 10) {
    const TForecast f = Forecast(model, Ar1Series(k, x), H, 1000, k, testutil::InDir(""));
    for (int h = 1; h <= H; ++h) {
      const auto& q = f.Quantiles[static_cast<size_t>(h - 1)][0];
      ASSERT_TRUE(q[0] <= q[1] && q[1] <= q[2] && q[2] <= q[3] && q[3] <= q[4]);
      const double truth = x[static_cast<size_t>(k + h)];
      inside90 += q[0] <= truth && truth <= q[4];
      inside60 += q[1] <= truth && truth <= q[3];
      ++cases;
      if (h == 1) width60h1 += q[3] - q[1];
    }
    ++starts;
  }
  // Nominal rates 90 % (q05-q95) and 60 % (q20-q80); with about 600
  // correlated cases the sampling error is about 0.02 and 0.03 (this seed
  // gives 0.900 and 0.618).
  EXPECT_NEAR(static_cast<double>(inside90) / cases, 0.90, 0.05);
  EXPECT_NEAR(static_cast<double>(inside60) / cases, 0.60, 0.08);
  // One step ahead the process has unit innovations: the 20-80 % band is
  // 2 * 0.8416 wide, against 2.8 for the unconditional spread, which a
  // forecast that ignored the history would show.
  EXPECT_NEAR(width60h1 / starts, 2 * 0.8416, 0.2);

  // Each scenario draws from its own stream: the same seed gives the same
  // ensemble for any number of threads, another seed another one.
  std::vector<TForecast> byThreads;
  for (int32_t threads : {1, 7}) {
    testutil::PoolScope scope(threads);
    byThreads.push_back(Forecast(model, Ar1Series(kFitted, x), 24, 500, 31, testutil::InDir("")));
  }
  EXPECT_EQ(byThreads[0].Mean, byThreads[1].Mean);
  EXPECT_EQ(byThreads[0].Quantiles, byThreads[1].Quantiles);
  EXPECT_NE(Forecast(model, Ar1Series(kFitted, x), 24, 500, 32, testutil::InDir("")).Mean, byThreads[0].Mean);
}
