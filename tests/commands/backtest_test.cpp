// backtest on a process the model reproduces: the ensemble is calibrated
// (coverage of its ranges, a flat rank histogram) and its CRPS skill
// against climatology is the one the process gives in closed form.
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "commands/backtest.h"
#include "model/series_file.h"
#include "series_builder.h"
#include "testutil.h"

using namespace tamboril;

namespace {

// A monthly AR(1) with coefficient 0.6 and unit innovations around a
// seasonal mean, 300 years.
constexpr double kPhi = 0.6;

void WriteAr1File(const std::string& name) {
  std::mt19937_64 rng(20270104);
  std::normal_distribution<double> noise(0, 1);
  double y = 0;
  TSeriesDeDatos f = testdata::BuildSeries({"X"}, 12 * 300, 12, 730, {1900, 1, 1, 0, 0, 0}, [&](int32_t, int32_t t) {
    y = kPhi * y + noise(rng);
    return 10 + 5 * std::sin(2 * M_PI * ((t - 1) % 12 + 1) / 12.0) + y;
  });
  f.WriteToFile(name);
}

}  // namespace

TEST(Backtest, CalibratedEnsembleWithTheSkillOfTheProcess) {
  testutil::TempDir dir;
  WriteAr1File(dir.file("ar1.txt"));
  ASSERT_EQ(testutil::RunCli({"-C", dir.path(), "identify", "--overlapping", "0", "--hours", "730", dir.file("ar1.txt")})
                .status,
            0);
  TBacktestParams p;
  p.ModelFile = dir.file("SintetizadorCEGH.txt");
  p.HistoryFile = dir.file("ar1.txt");
  p.Horizon = 3;
  p.Origins = 1200;
  p.Scenarios = 100;
  const TBacktestResult r = Backtest(p, testutil::InDir(dir.path()));
  ASSERT_EQ(r.Steps.size(), 3u);
  // The CRPS of a normal forecast is proportional to its deviation: lead h
  // has sqrt(1 + phi^2 + ... + phi^(2h-2)), climatology 1 / sqrt(1 - phi^2).
  const double clim = 1 / std::sqrt(1 - kPhi * kPhi);
  double var = 0;
  for (int h = 1; h <= 3; ++h) {
    const TBacktestStep& s = r.Steps[static_cast<size_t>(h - 1)];
    var += std::pow(kPhi, 2 * (h - 1));
    SCOPED_TRACE("step " + std::to_string(h));
    EXPECT_EQ(s.Cases, 1200);
    EXPECT_NEAR(1 - s.Crps / s.CrpsClim, 1 - std::sqrt(var) / clim, 0.05);
    // One series: the energy score is the CRPS.
    EXPECT_NEAR(s.Energy, s.Crps, 1e-12);
    // The ranges hold their share; the origins overlap, so the sampling
    // error is wider than for independent cases.
    EXPECT_NEAR(s.Cover90, 0.90, 0.04);
    EXPECT_NEAR(s.Cover60, 0.60, 0.06);
    for (int64_t c : s.Pit) EXPECT_NEAR(static_cast<double>(c), 120.0, 45.0);
  }
  // The file holds one row per step, and the result is the same on one thread.
  EXPECT_EQ(testutil::Lines(testutil::ReadFile(dir.file("backtest.xlt"))).size(), 4u);
  testutil::TempDir one;
  testutil::PoolScope single(1);
  EXPECT_EQ(Backtest(p, testutil::InDir(one.path())).Summary, r.Summary);
  EXPECT_EQ(testutil::ReadFile(one.file("backtest.xlt")), testutil::ReadFile(dir.file("backtest.xlt")));
}

TEST(Backtest, RefusesMoreOriginsThanTheHistoryHolds) {
  testutil::TempDir dir;
  WriteAr1File(dir.file("ar1.txt"));
  ASSERT_EQ(testutil::RunCli({"-C", dir.path(), "identify", "--overlapping", "0", "--hours", "730", dir.file("ar1.txt")})
                .status,
            0);
  TBacktestParams p;
  p.ModelFile = dir.file("SintetizadorCEGH.txt");
  p.HistoryFile = dir.file("ar1.txt");
  p.Horizon = 12;
  p.Origins = 12 * 300 - 11;
  EXPECT_THROW(Backtest(p, testutil::InDir(dir.path())), Exception);
}
