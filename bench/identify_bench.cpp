// Identification of a CEGH model on a generated hourly file: 5 series of
// 262,800 points (30 years, 168 points per cycle, about 3 % gaps). Each
// stage is timed on its own, then the whole command "Crear modelo CEGH"
// (reading included).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands/ucommands.h"
#include "identification/ugaussianizar.h"
#include "model/tmodelocegh.h"
#include "model/tseriesdedatos.h"
#include "numeric/ucalcmincuad.h"

namespace tamboril {
namespace {

constexpr int32_t kSeries = 5, kPoints = 262800, kCycle = 168;

// A temporary directory holding the generated file; every output of the
// benchmarks goes there too.
struct TBenchData {
  std::string dir, file;
  TBenchData() {
    char tmpl[] = "/tmp/tamboril-identify-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    file = dir + "/horario.txt";
    TSeriesDeDatos s;
    s.FormatVersion = 2;
    s.NSeries = kSeries;
    s.StartDate = {1990, 1, 1, 0, 0, 0};
    s.HoursBetweenSamples = 1;
    s.NPoints = kPoints;
    s.PointsPerCycle = kCycle;
    uint64_t st = 12345;
    auto uniform = [&st] {
      st = st * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(st >> 11) / 9007199254740992.0;
    };
    for (int32_t i = 1; i <= kSeries; ++i) {
      s.Names.push_back("S" + std::to_string(i));
      s.SeriesTypes.push_back(TIPO_SERIE::SALIDA);
      TVectR x(kPoints);
      double ar = 0;
      for (int32_t j = 1; j <= kPoints; ++j) {
        ar = 0.9 * ar + (uniform() - 0.5);
        x[j] = uniform() < 0.03 ? -1111 : 100 + 20 * std::sin(j * 6.283185307179586 / 24) + 10 * ar + 5 * i;
      }
      s.Series.push_back(x);
    }
    s.WriteToFile(file);
    if (::chdir(dir.c_str()) != 0) std::perror(dir.c_str());
  }
  ~TBenchData() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TBenchData& Data() {
  static TBenchData d;
  return d;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(Data().file)));
}

void BM_ReadFile(benchmark::State& state) {
  const std::string file = Data().file;  // generated before the timing starts
  for (auto _ : state) {
    TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(file);
    benchmark::DoNotOptimize(s.Series.data());
  }
  SetBytes(state);
}

TModeloSintetizadorCEGH EmptyModel(const TSeriesDeDatos& s) {
  return TModeloSintetizadorCEGH::CreateEmpty(kSeries, s.Names, 1, kCycle, 200, 1, kSeries);
}

void BM_BuildDeformers(benchmark::State& state) {
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(Data().file);
  for (auto _ : state)
    for (int32_t i = 0; i < kSeries; ++i) {
      auto d = BuildDeformers(s.Series[static_cast<size_t>(i)], kCycle, 3, 0, 0, true, -1111, 200);
      benchmark::DoNotOptimize(d.data());
    }
}

void BM_Gaussianise(benchmark::State& state) {
  const TSeriesDeDatos original = TSeriesDeDatos::LoadFromFile(Data().file);
  TModeloSintetizadorCEGH model = EmptyModel(original);
  for (int32_t i = 0; i < kSeries; ++i)
    model.Deformers[static_cast<size_t>(i)] =
        BuildDeformers(original.Series[static_cast<size_t>(i)], kCycle, 3, 0, 0, true, -1111, 200);
  TSeriesDeDatos s = original;
  for (auto _ : state) {
    state.PauseTiming();
    s.Series = original.Series;
    state.ResumeTiming();
    GaussianiseSeries(s, model, TGaussRule{});
  }
}

void BM_WriteGaussianSeries(benchmark::State& state) {
  TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(Data().file);
  for (auto _ : state) WriteGaussianSeries(s);
  SetBytes(state);
}

void BM_EstimateFilter(benchmark::State& state) {
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(Data().file);
  for (auto _ : state) {
    TMatR C;
    TMatR Z = CalcMinCuad(s.Series, 1, true, -1111, C);
    benchmark::DoNotOptimize(Z.RowCount());
  }
}

void BM_IdentifyAll(benchmark::State& state) {
  TIdentifyParams p;
  p.SeriesFile = Data().file;
  p.HoursBetweenSamples = "1";
  std::fflush(stdout);
  // The report lines of every run go to /dev/null, not into the figures.
  const int saved = ::dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return;
  for (auto _ : state) {
    const TIdentifyResult r = CrearModeloCEGH(p, "");
    benchmark::DoNotOptimize(r.Unexplained);
  }
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
}

BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDeformers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gaussianise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGaussianSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstimateFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentifyAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamboril

BENCHMARK_MAIN();
