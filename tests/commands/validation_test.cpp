// The planner's statistics of validate: the points across a scenario set
// do not depend on how many scenario statistics are held at a time, and the
// history's percentile and the inside flag agree with the points.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/commands.h"
#include "testutil.h"

using namespace tamboril;

namespace {

TValidateParams CoValidation(const std::string& model, int64_t scenarios) {
  TValidateParams v;
  v.Synthesis.ModelFile = model;
  v.Synthesis.Cycles = 12;
  v.Synthesis.Scenarios = scenarios;
  v.SeriesFile = testutil::SourcePath("examples/co2_semanal.txt");
  return v;
}

}  // namespace

TEST(PlannerValidation, SpreadIsTheSameWhateverTheValuesHeld) {
  testutil::TempDir dir, small;
  TIdentifyTexts id;
  id.SeriesFile = testutil::SourcePath("examples/co2_semanal.txt");
  const TIdentifyResult model = CrearModeloCEGH(id, testutil::InDir(dir.path()));
  TValidateParams v = CoValidation(model.ModelFile, 30);
  const std::string whole = SintetizarYValidar(v, testutil::InDir(dir.path()));
  // A budget of a few scenarios' statistics: many groups of columns, every
  // scenario drawn again for each.
  v.MaxHeldValues = 3000;
  const std::string grouped = SintetizarYValidar(v, testutil::InDir(small.path()));
  EXPECT_EQ(whole, grouped);
  for (const char* f : {"validacion_escenarios.xlt", "validacion_planificacion.xlt"})
    EXPECT_EQ(testutil::ReadFile(dir.file(f)), testutil::ReadFile(small.file(f))) << f;

  const auto lines = testutil::Lines(testutil::ReadFile(dir.file("validacion_planificacion.xlt")));
  ASSERT_GT(lines.size(), 100u);
  EXPECT_EQ(lines[0], "serie\tgrupo\testadistico\thist\tp05\tp50\tp95\tpercentil_hist\tdentro_5_95");
  int rows = 0, outside = 0;
  for (size_t k = 1; k < lines.size(); ++k) {
    const auto f = testutil::Fields(lines[k]);
    ASSERT_EQ(f.size(), 9u) << lines[k];
    if (f[8].empty()) continue;
    const double h = std::stod(f[3]), p05 = std::stod(f[4]), p95 = std::stod(f[6]), pct = std::stod(f[7]);
    const bool inside = h >= p05 && h <= p95;
    EXPECT_EQ(f[8], inside ? "1" : "0") << lines[k];
    // The 5 % point of 30 scenarios lies between the second and third
    // smallest: below it lie at most two of them; above the 95 % point, at
    // least 28.
    if (h < p05) {
      EXPECT_LE(pct, 100 * 2.0 / 30 + 1e-9) << lines[k];
    }
    if (h > p95) {
      EXPECT_GE(pct, 100 * 28.0 / 30 - 1e-9) << lines[k];
    }
    ++rows;
    outside += !inside;
  }
  // Every group of both series, each row counted once in the summary.
  EXPECT_GT(rows, 150);
  int summed = 0;
  for (const char* name : {"Serie CO2: ", "Serie dCO2: "}) {
    const size_t at = whole.find(name, whole.find("planificaci"));
    ASSERT_NE(at, std::string::npos);
    summed += std::stoi(whole.substr(at + std::string(name).size()));
  }
  EXPECT_EQ(summed, outside);

  // The seasonal table: after the 5, 50 and 95 % points of the seven
  // statistics, their percentiles and inside flags, which agree with them.
  const auto seasonal = testutil::Lines(testutil::ReadFile(dir.file("validacion_escenarios.xlt")));
  const auto head = testutil::Fields(seasonal[0]);
  ASSERT_EQ(head.size(), 3u + 7u * 6u);
  EXPECT_EQ(head[31], "media_pct");
  EXPECT_EQ(head[38], "media_dentro");
  for (size_t k = 1; k <= 52; ++k) {
    const auto f = testutil::Fields(seasonal[k]);
    for (size_t s = 0; s < 7; ++s) {
      if (f[3 + 4 * s].empty() || f[4 + 4 * s].empty()) continue;
      const double h = std::stod(f[3 + 4 * s]), p05 = std::stod(f[4 + 4 * s]), p95 = std::stod(f[6 + 4 * s]);
      EXPECT_EQ(f[38 + s], h >= p05 && h <= p95 ? "1" : "0") << seasonal[k];
    }
  }
}

TEST(PlannerValidation, OneSyntheticRunBesideTheHistory) {
  testutil::TempDir dir;
  TIdentifyTexts id;
  id.SeriesFile = testutil::SourcePath("examples/nino_mensual.txt");
  id.Overlapping = "0";
  const TIdentifyResult model = CrearModeloCEGH(id, testutil::InDir(dir.path()));
  TValidateParams v = CoValidation(model.ModelFile, 0);
  v.SeriesFile = id.SeriesFile;
  v.Synthesis.Cycles = 61;
  v.MaxLag = 3;
  v.DroughtLevel = "-1e9";  // nothing below: no drought anywhere
  SintetizarYValidar(v, testutil::InDir(dir.path()));
  const auto lines = testutil::Lines(testutil::ReadFile(dir.file("validacion_planificacion.xlt")));
  EXPECT_EQ(lines[0], "serie\tgrupo\testadistico\thist\tsint");
  // 5 + 5 droughts, 5 storages, 3 lags and the slope, 3 totals, 11 duration
  // points, 7 + 7 extremes.
  ASSERT_EQ(lines.size(), 1u + 5 + 5 + 5 + 4 + 3 + 11 + 14);
  for (size_t k : {1u, 6u}) {
    const auto f = testutil::Fields(lines[k]);
    EXPECT_EQ(f[2], "eventos");
    EXPECT_EQ(std::stod(f[3]), 0);
    EXPECT_EQ(std::stod(f[4]), 0);
  }
  // The duration curve falls with the exceedance probability.
  double before = HUGE_VAL;
  for (size_t k = 23; k < 34; ++k) {
    const auto f = testutil::Fields(lines[k]);
    EXPECT_EQ(f[1], "duracion");
    EXPECT_LE(std::stod(f[4]), before);
    before = std::stod(f[4]);
  }
}

// The window's Cancelar stops a validation between two of its steps, a
// scenario set between two batches of scenarios, before any table.
TEST(PlannerValidation, CancelStopsBeforeTheTables) {
  testutil::TempDir dir;
  TIdentifyTexts id;
  id.SeriesFile = testutil::SourcePath("examples/co2_semanal.txt");
  const TIdentifyResult model = CrearModeloCEGH(id, testutil::InDir(dir.path()));
  for (const int64_t scenarios : {int64_t{0}, int64_t{200}}) {
    SCOPED_TRACE(scenarios);
    testutil::TempDir out;
    TCommandContext ctx(out.path());
    ctx.Threads = 2;
    int calls = 0;
    ctx.Progress = [&](double) {
      if (++calls == 2) throw ECancelled();
    };
    EXPECT_THROW(SintetizarYValidar(CoValidation(model.ModelFile, scenarios), ctx), ECancelled);
    EXPECT_EQ(calls, 2);
    for (const char* f : {"validacion.xlt", "validacion_escenarios.xlt", "validacion_planificacion.xlt"})
      EXPECT_FALSE(testutil::Exists(out.file(f))) << f;
  }
}
