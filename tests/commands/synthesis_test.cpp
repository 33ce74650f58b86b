// Synthesis and validation: the synthetic series of a model identified on a
// known process must reproduce that process.
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "series_builder.h"
#include "testutil.h"
#include "text/number_format.h"

using namespace tamboril;

namespace {

// A monthly series x_t = mu(s) + y_t, y an AR(1) with coefficient phi and
// unit innovations, written as a series data file.
constexpr double kPhi = 0.6;
constexpr int kYears = 400;
double SeasonMean(int s) { return 10 + 5 * std::sin(2 * M_PI * s / 12.0); }

void WriteAr1File(const std::string& name) {
  std::mt19937_64 rng(20261222);
  std::normal_distribution<double> noise(0, 1);
  double y = 0;
  for (int burn = 0; burn < 100; ++burn) y = kPhi * y + noise(rng);
  TSeriesDeDatos f = testdata::BuildSeries({"X"}, 12 * kYears, 12, 730, {1900, 1, 1, 0, 0, 0}, [&](int32_t, int32_t t) {
    y = kPhi * y + noise(rng);
    return SeasonMean((t - 1) % 12 + 1) + y;
  });
  f.WriteToFile(name);
}

}  // namespace

TEST(Synthesis, ReproducesSeasonalMeansAndLagOneCorrelation) {
  testutil::TempDir dir;
  WriteAr1File(dir.file("ar1.txt"));
  auto id = testutil::RunCli({"-C", dir.path(), "identify", "--overlapping", "0", "--hours", "730", dir.file("ar1.txt")});
  ASSERT_EQ(id.status, 0) << id.err;
  TSynthesizeParams p;
  p.ModelFile = dir.file("SintetizadorCEGH.txt");
  p.Cycles = 2000;
  p.Output = "sint.txt";
  Sintetizar(p, testutil::InDir(dir.path()));
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(dir.file("sint.txt"));
  ASSERT_EQ(s.NPoints, 24000);
  ASSERT_EQ(s.PointsPerCycle, 12);
  const TVectR& x = s.Series[0];
  // Seasonal means: the sampling error of a season's mean is about
  // 1.25 / sqrt(400) = 0.06 in the history and 0.03 in the synthesis; the
  // deforming tables add a bias below 0.05. 0.3 is over four standard errors.
  double anomalies[12] = {};
  for (int s0 = 1; s0 <= 12; ++s0) {
    double sum = 0;
    int n = 0;
    for (int t = s0; t <= x.Count(); t += 12) sum += x[t], ++n;
    const double mean = sum / n;
    EXPECT_NEAR(mean, SeasonMean(s0), 0.3) << "season " << s0;
    anomalies[s0 - 1] = mean;
  }
  // Lag-1 autocorrelation of the anomalies: 0.6 in the process; the
  // estimate from 400 years has a standard error of about 0.012, the
  // synthetic one about 0.005.
  double sxy = 0, sxx = 0, syy = 0;
  for (int t = 2; t <= x.Count(); ++t) {
    const double a = x[t] - anomalies[(t - 1) % 12];
    const double b = x[t - 1] - anomalies[(t - 2) % 12];
    sxy += a * b;
    sxx += a * a;
    syy += b * b;
  }
  EXPECT_NEAR(sxy / std::sqrt(sxx * syy), kPhi, 0.06);
}

TEST(Synthesis, SameSeedGivesIdenticalFilesAndOtherSeedDiffers) {
  testutil::TempDir dir;
  WriteAr1File(dir.file("ar1.txt"));
  ASSERT_EQ(testutil::RunCli({"-C", dir.path(), "identify", "--hours", "730", dir.file("ar1.txt")}).status, 0);
  TSynthesizeParams p;
  p.ModelFile = dir.file("SintetizadorCEGH.txt");
  p.Cycles = 50;
  p.Output = "a.txt";
  Sintetizar(p, testutil::InDir(dir.path()));
  p.Output = "b.txt";
  Sintetizar(p, testutil::InDir(dir.path()));
  p.Seed = 7;
  p.Output = "c.txt";
  Sintetizar(p, testutil::InDir(dir.path()));
  EXPECT_EQ(testutil::ReadFile(dir.file("a.txt")), testutil::ReadFile(dir.file("b.txt")));
  EXPECT_NE(testutil::ReadFile(dir.file("a.txt")), testutil::ReadFile(dir.file("c.txt")));
}

// The synthetic file continues the history: dated at the point after its
// last, in calendar months for monthly and quarterly files (a month-end
// start staying on month ends), not so many hours later.
TEST(Synthesis, FromHistoryStartsAfterItsEnd) {
  testutil::TempDir dir;
  WriteAr1File(dir.file("ar1.txt"));
  const std::array<int32_t, 6> monthly = {2300, 1, 1, 0, 0, 0};  // 4800 months after January 1900
  struct Case {
    const char* name;
    int32_t P;
    double hours;
    std::array<int32_t, 6> start;
    int32_t points;
    std::array<int32_t, 6> want;
  } cases[] = {
      {"quarterly", 4, 2190, {1950, 1, 1, 0, 0, 0}, 400, {2050, 1, 1, 0, 0, 0}},
      {"month_end", 12, 730, {1950, 2, 28, 0, 0, 0}, 1213, {2051, 3, 31, 0, 0, 0}},
  };
  std::mt19937_64 rng(7);
  std::normal_distribution<double> noise(0, 1);
  for (const Case& c : cases) {
    TSeriesDeDatos f = testdata::BuildSeries({"X"}, c.points, c.P, c.hours, c.start,
                                             [&](int32_t, int32_t t) { return 10 + (t % c.P) + noise(rng); });
    f.WriteToFile(dir.file(std::string(c.name) + ".txt"));
  }
  for (const auto& [history, want] : std::vector<std::pair<std::string, std::array<int32_t, 6>>>{
           {"ar1", monthly}, {"quarterly", cases[0].want}, {"month_end", cases[1].want}}) {
    testutil::TempDir out;
    ASSERT_EQ(testutil::RunCli({"-C", out.path(), "identify", "--overlapping", "0", dir.file(history + ".txt")}).status,
              0)
        << history;
    TSynthesizeParams p;
    p.ModelFile = out.file("SintetizadorCEGH.txt");
    p.FromSeries = dir.file(history + ".txt");
    p.Cycles = 3;
    Sintetizar(p, testutil::InDir(out.path()));
    const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(out.file("series_sinteticas.txt"));
    const TSeriesDeDatos h = TSeriesDeDatos::LoadFromFile(dir.file(history + ".txt"));
    EXPECT_EQ(s.NPoints, 3 * h.PointsPerCycle) << history;
    EXPECT_EQ(s.StartDate, want) << history;
  }
}

TEST(Validation, WritesTableAndSummary) {
  testutil::TempDir dir;
  WriteAr1File(dir.file("ar1.txt"));
  ASSERT_EQ(testutil::RunCli({"-C", dir.path(), "identify", "--hours", "730", dir.file("ar1.txt")}).status, 0);
  auto r = testutil::RunCli({"-C", dir.path(), "validate", "--cycles", "200", dir.file("ar1.txt"), dir.file("SintetizadorCEGH.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Serie X:"), std::string::npos);
  EXPECT_NE(r.out.find("media: diferencia m\xC3\xA1xima"), std::string::npos);  // UTF-8 on the terminal
  const auto lines = testutil::Lines(testutil::ReadFile(dir.file("validacion.xlt")));
  ASSERT_EQ(lines.size(), 13u);  // header + 12 seasons (one series: no cross-correlations)
  EXPECT_EQ(testutil::Fields(lines[0]).size(), 4u + 14u);
  EXPECT_EQ(testutil::Fields(lines[1])[0], "X");
  EXPECT_EQ(testutil::Fields(lines[1])[2], "400");
  EXPECT_EQ(testutil::Fields(lines[1])[3], "200");
  const std::string first = testutil::ReadFile(dir.file("validacion.xlt"));
  ASSERT_EQ(testutil::RunCli({"-C", dir.path(), "validate", "--cycles", "200", dir.file("ar1.txt"), dir.file("SintetizadorCEGH.txt")}).status, 0);
  EXPECT_EQ(testutil::ReadFile(dir.file("validacion.xlt")), first);
}

namespace {

// A model with one filter per season, identified on the AR(1) file.
std::string PerSeasonModel(testutil::TempDir& dir) {
  WriteAr1File(dir.file("ar1.txt"));
  auto id = testutil::RunCli({"-C", dir.path(), "identify", "--variable", "--order", "2", "--hours", "730",
                              dir.file("ar1.txt")});
  EXPECT_EQ(id.status, 0) << id.err;
  return dir.file("SintetizadorCEGH_mc.txt");
}

}  // namespace

// The streamed output against the model's own operations run step by step
// and every value kept until the end: many cycles (several blocks), a
// warm-up and a start season that is not the first.
TEST(Synthesis, StreamedFileEqualsStepByStepRun) {
  testutil::TempDir dir;
  TSynthesizeParams p;
  p.ModelFile = PerSeasonModel(dir);
  p.Cycles = 7001;
  p.Warmup = 3;
  p.StartSeason = 5;
  p.Seed = 12345;
  p.Output = "sint.txt";
  Sintetizar(p, testutil::InDir(dir.path()));
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(dir.file("sint.txt"));
  ASSERT_EQ(s.NPoints, 7001 * 12);

  TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadForRun(p.ModelFile);
  m.Gaussian->Source()->SetSeed(12345);
  TVectR X = m.NewStateVector(), Y = m.NewOutputVector(), R = m.NewNoiseVector();
  const int order = m.FilterOrder();
  std::vector<double> direct;
  for (int t = 1; t <= (3 + 7001) * 12; ++t) {
    const int season = (5 - 1 + t - 1) % 12 + 1;
    m.DrawNoise(R);
    m.ComputeOutput(Y, X, R, ((season - 1 - order) % 12 + 12) % 12);
    if (t > 3 * 12) direct.push_back(m.FromGaussian(1, season, Y[1]));
    m.ShiftState(X, Y);
  }
  for (int j = 1; j <= s.NPoints; ++j)
    ASSERT_EQ(FormatReal(s.Series[0][j]), FormatReal(direct[static_cast<size_t>(j - 1)])) << "value " << j;
}

// Scenario k is the same in a set of 3 and in a set of 12, drawn on one
// thread or on eight; the single file holds the same scenarios one after
// another and reads back as a series file.
TEST(Scenarios, ScenarioDependsOnlyOnSeedAndIndex) {
  testutil::TempDir dir;
  TSynthesizeParams p;
  p.ModelFile = PerSeasonModel(dir);
  p.Cycles = 4;
  p.Seed = 99;
  p.Scenarios = 3;
  p.ScenarioDir = "a";
  {
    TCommandContext one(dir.path());
    one.Threads = 1;
    Sintetizar(p, one);
  }
  p.Scenarios = 12;
  p.ScenarioDir = "b";
  {
    TCommandContext eight(dir.path());
    eight.Threads = 8;
    Sintetizar(p, eight);
  }
  p.SingleFile = true;
  p.ScenarioDir = "c";
  const std::string single = Sintetizar(p, testutil::InDir(dir.path()));
  EXPECT_EQ(single, dir.file("c/escenarios.txt"));

  for (const char* name : {"escenario_0001.txt", "escenario_0002.txt", "escenario_0003.txt"})
    EXPECT_EQ(testutil::ReadFile(dir.file(std::string("a/") + name)), testutil::ReadFile(dir.file(std::string("b/") + name)))
        << name;
  EXPECT_NE(testutil::ReadFile(dir.file("b/escenario_0001.txt")), testutil::ReadFile(dir.file("b/escenario_0002.txt")));
  EXPECT_TRUE(testutil::ReadFile(dir.file("b/escenario_0013.txt")).empty());

  const TSeriesDeDatos all = TSeriesDeDatos::LoadFromFile(single);
  ASSERT_EQ(all.NPoints, 12 * 4 * 12);
  ASSERT_EQ(all.PointsPerCycle, 12);
  for (int k : {1, 7, 12}) {
    char name[64];
    std::snprintf(name, sizeof name, "b/escenario_%04d.txt", k);
    const TSeriesDeDatos one = TSeriesDeDatos::LoadFromFile(dir.file(name));
    ASSERT_EQ(one.NPoints, 48);
    EXPECT_EQ(one.StartDate, all.StartDate);
    for (int j = 1; j <= 48; ++j) ASSERT_EQ(one.Series[0][j], all.Series[0][(k - 1) * 48 + j]) << k << " " << j;
  }
  // Another seed, another set.
  p.Seed = 100;
  p.SingleFile = false;
  p.Scenarios = 1;
  p.ScenarioDir = "d";
  Sintetizar(p, testutil::InDir(dir.path()));
  EXPECT_NE(testutil::ReadFile(dir.file("d/escenario_0001.txt")), testutil::ReadFile(dir.file("a/escenario_0001.txt")));
}

// A set drawn in parts (--first K) is the set drawn at once: the parts'
// files are the whole set's files under the same names, on any threads;
// a part in a single file holds its scenarios one after another, and the
// in-memory drawing holds the values those files read back as.
TEST(Scenarios, PartsOfASetAreTheWholeSet) {
  testutil::TempDir dir;
  TSynthesizeParams p;
  p.ModelFile = PerSeasonModel(dir);
  p.Cycles = 3;
  p.Seed = 5;
  p.Scenarios = 9;
  p.ScenarioDir = "all";
  Sintetizar(p, testutil::InDir(dir.path()));
  const struct {
    int64_t first, count;
    int32_t threads;
  } parts[] = {{1, 4, 1}, {5, 1, 3}, {6, 4, 8}};
  for (const auto& part : parts) {
    p.FirstScenario = part.first;
    p.Scenarios = part.count;
    p.ScenarioDir = "parts";
    TCommandContext ctx(dir.path());
    ctx.Threads = part.threads;
    Sintetizar(p, ctx);
    EXPECT_EQ(ctx.Files().Written().size(), static_cast<size_t>(part.count));
  }
  for (int k = 1; k <= 9; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "escenario_%04d.txt", k);
    EXPECT_EQ(testutil::ReadFile(dir.file(std::string("parts/") + name)),
              testutil::ReadFile(dir.file(std::string("all/") + name)))
        << name;
  }
  EXPECT_TRUE(testutil::ReadFile(dir.file("parts/escenario_0010.txt")).empty());

  p.FirstScenario = 4;
  p.Scenarios = 3;
  p.SingleFile = true;
  p.ScenarioDir = "single";
  const TSeriesDeDatos part = TSeriesDeDatos::LoadFromFile(Sintetizar(p, testutil::InDir(dir.path())));
  p.SingleFile = false;
  const TDrawnSeries drawn = SintetizarEnMemoria(p, testutil::InDir(dir.path()));
  ASSERT_EQ(part.NPoints, 3 * 36);
  ASSERT_EQ(drawn.Scenarios, 3);
  ASSERT_EQ(drawn.NPoints, 36);
  ASSERT_EQ(drawn.Names, part.Names);
  for (int k = 4; k <= 6; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "all/escenario_%04d.txt", k);
    const TSeriesDeDatos one = TSeriesDeDatos::LoadFromFile(dir.file(name));
    EXPECT_EQ(one.StartDate, drawn.StartDate);
    for (int32_t i = 0; i < one.NSeries; ++i)
      for (int j = 1; j <= 36; ++j) {
        ASSERT_EQ(one.Series[static_cast<size_t>(i)][j], part.Series[static_cast<size_t>(i)][(k - 4) * 36 + j]) << k << " " << j;
        ASSERT_EQ(one.Series[static_cast<size_t>(i)][j],
                  drawn.Values[(static_cast<size_t>(k - 4) * 36 + static_cast<size_t>(j - 1)) * static_cast<size_t>(one.NSeries) +
                               static_cast<size_t>(i)])
            << k << " " << j;
      }
  }
}

// For a model of the history, scenarios as long as the history bracket the
// historical season means between their 5 and 95 % points in about 90 % of
// the seasons; the table holds the history's own value.
TEST(Scenarios, ValidationSpreadContainsTheHistory) {
  testutil::TempDir dir;
  WriteAr1File(dir.file("ar1.txt"));
  // No pooling of neighbouring seasons: each season's deforming function is
  // that season's own distribution.
  ASSERT_EQ(testutil::RunCli({"-C", dir.path(), "identify", "--overlapping", "0", "--hours", "730", dir.file("ar1.txt")}).status, 0);
  auto r = testutil::RunCli({"-C", dir.path(), "validate", "--scenarios", "60", "--cycles", "400", dir.file("ar1.txt"),
                             dir.file("SintetizadorCEGH.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = testutil::Lines(testutil::ReadFile(dir.file("validacion_escenarios.xlt")));
  ASSERT_EQ(lines.size(), 13u);
  ASSERT_EQ(testutil::Fields(lines[0]).size(), 3u + 7u * 6u);
  const TSeriesDeDatos hist = TSeriesDeDatos::LoadFromFile(dir.file("ar1.txt"));
  int inside = 0;
  for (int s = 1; s <= 12; ++s) {
    const auto f = testutil::Fields(lines[static_cast<size_t>(s)]);
    double sum = 0;
    for (int t = s; t <= hist.NPoints; t += 12) sum += hist.Series[0][t];
    EXPECT_NEAR(std::stod(f[3]), sum / kYears, 1e-9 * std::fabs(sum / kYears));
    const double h = std::stod(f[3]), p05 = std::stod(f[4]), p50 = std::stod(f[5]), p95 = std::stod(f[6]);
    EXPECT_LE(p05, p50);
    EXPECT_LE(p50, p95);
    if (h >= p05 && h <= p95) ++inside;
  }
  // 12 seasons, 10 % expected outside each: 9 or more inside in all but
  // about 3 % of histories (the seed of the file is fixed).
  EXPECT_GE(inside, 9);
  EXPECT_NE(r.out.find("media: "), std::string::npos);
  EXPECT_FALSE(testutil::ReadFile(dir.file("escenario_0001.txt")).size());
}
