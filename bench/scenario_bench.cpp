// Scenario sets: 1,000 scenarios of 30 years from a model of 20 weekly
// series identified on 30 years, written one file per scenario and as one
// file. The figure that matters is values per second (items/s); the whole
// set should be written in well under 7 s on a machine of 15 cores.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "model/series_file.h"
#include "bench/bench_data.h"
#include "core/thread_pool.h"

namespace tamboril {
namespace {

constexpr int32_t kWeeklySeries = 20, kWeeks = 52, kYears = 30, kScenarios = 1000;

// A temporary directory with the weekly history and its model.
struct TScenarioData {
  std::string dir, model;
  TScenarioData() {
    char tmpl[] = "/tmp/tamboril-scenario-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    const std::string file = dir + "/semanal.txt";
    TSeriesDeDatos s;
    s.FormatVersion = 2;
    s.NSeries = kWeeklySeries;
    s.StartDate = {1990, 1, 1, 0, 0, 0};
    s.HoursBetweenSamples = 168;
    s.NPoints = kWeeks * kYears;
    s.PointsPerCycle = kWeeks;
    uint64_t st = 4242;
    auto uniform = [&st] {
      st = st * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(st >> 11) / 9007199254740992.0;
    };
    double common = 0;
    s.Series.assign(kWeeklySeries, TVectR(s.NPoints));
    for (int32_t j = 1; j <= s.NPoints; ++j) {
      common = 0.8 * common + (uniform() - 0.5);
      for (int32_t i = 1; i <= kWeeklySeries; ++i)
        s.Series[static_cast<size_t>(i - 1)][j] =
            50 + 10 * std::sin(j * 6.283185307179586 / kWeeks + i) + 5 * common + 3 * (uniform() - 0.5) + i;
    }
    for (int32_t i = 1; i <= kWeeklySeries; ++i) {
      s.Names.push_back("S" + std::to_string(i));
      s.SeriesTypes.push_back(TIPO_SERIE::SALIDA);
    }
    s.WriteToFile(file);
    std::fflush(stdout);
    const int saved = ::dup(1);
    if (std::freopen("/dev/null", "w", stdout)) {
      TIdentifyTexts p;
      p.SeriesFile = file;
      p.HoursBetweenSamples = "168";
      model = CrearModeloCEGH(p, bench::InDir(dir)).ModelFile;
      std::fflush(stdout);
    }
    ::dup2(saved, 1);
    ::close(saved);
  }
  ~TScenarioData() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TScenarioData& Data() {
  static TScenarioData d;
  return d;
}

void RunSet(benchmark::State& state, bool single) {
  TSynthesizeParams p;
  p.ModelFile = Data().model;
  p.Cycles = kYears;
  p.Scenarios = kScenarios;
  p.SingleFile = single;
  TCommandContext ctx(Data().dir);
  ctx.Threads = static_cast<int32_t>(state.range(0));
  p.ScenarioDir = single ? "uno" : "set";
  const std::string out = Data().dir + "/" + p.ScenarioDir;
  for (auto _ : state) {
    // Replacing a file by rename makes the file system flush it first; a
    // run writes new files, so the previous set is removed untimed.
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Sintetizar(p, ctx));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kScenarios * kYears * kWeeks * kWeeklySeries);
}

void BM_ScenarioFiles(benchmark::State& state) { RunSet(state, false); }
void BM_ScenarioSingleFile(benchmark::State& state) { RunSet(state, true); }

// Validation against 1,000 scenarios of the history's length: every
// seasonal, cross-correlation and planner statistic of every scenario, with
// the budget of values held at a time given in millions (32: the default,
// one pass; 4: eight passes, each scenario drawn eight times).
void BM_ValidateScenarios(benchmark::State& state) {
  TValidateParams p;
  p.Synthesis.ModelFile = Data().model;
  p.Synthesis.Cycles = kYears;
  p.Synthesis.Scenarios = kScenarios;
  p.SeriesFile = Data().dir + "/semanal.txt";
  p.MaxHeldValues = state.range(0) * 1'000'000;
  TCommandContext ctx(Data().dir);
  ctx.Threads = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SintetizarYValidar(p, ctx));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kScenarios);
}
BENCHMARK(BM_ValidateScenarios)->Arg(32)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Threads: 1 and every core (0).
BENCHMARK(BM_ScenarioFiles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScenarioSingleFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tamboril

BENCHMARK_MAIN();
