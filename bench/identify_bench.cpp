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

#include "commands/commands.h"
#include "identification/diagnostics.h"
#include "identification/gaussianisation.h"
#include "model/cegh_model.h"
#include "bench/bench_data.h"
#include "model/series_file.h"
#include "numeric/least_squares.h"

namespace tamboril {
namespace {

using bench::kCycle;
using bench::kPoints;
using bench::kSeries;

// A temporary directory holding the generated file; every output of the
// benchmarks goes there too.
struct TBenchData {
  std::string dir, file;
  TBenchData() {
    // mkdtemp writes the final name into this array, so it must be writable.
    char tmpl[] = "/tmp/tamboril-identify-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    file = dir + "/horario.txt";
    bench::WriteHourlyFile(file);
  }
  ~TBenchData() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The first call creates the directory and writes the file; later calls reuse both, and the
// directory is removed at normal program exit.
TBenchData& Data() {
  static TBenchData d;
  return d;
}

// The rate counts the size of the input file per iteration, in BM_WriteGaussianSeries too,
// whatever the size of the files written there.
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

// Only the names come from `s`. The 200 is also the last argument of the BuildDeformers calls
// whose results fill this model.
TModeloSintetizadorCEGH EmptyModel(const TSeriesDeDatos& s) {
  return TModeloSintetizadorCEGH::CreateEmpty(kSeries, s.Names, 1, kCycle, 200, 1, kSeries);
}

void BM_BuildDeformers(benchmark::State& state) {
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(Data().file);
  for (auto _ : state)
    for (int32_t i = 0; i < kSeries; ++i) {
      // One iteration covers all five series; -1111 is the value the generated file holds in its
      // gaps.
      auto d = BuildDeformers(bench::Pool(), s.Series[static_cast<size_t>(i)], kCycle, 3, 0, 0, true, -1111, 200);
      benchmark::DoNotOptimize(d.data());
    }
}

void BM_Gaussianise(benchmark::State& state) {
  const TSeriesDeDatos original = TSeriesDeDatos::LoadFromFile(Data().file);
  TModeloSintetizadorCEGH model = EmptyModel(original);
  for (int32_t i = 0; i < kSeries; ++i)
    model.Deformers[static_cast<size_t>(i)] =
        BuildDeformers(bench::Pool(), original.Series[static_cast<size_t>(i)], kCycle, 3, 0, 0, true, -1111, 200);
  TSeriesDeDatos s = original;
  for (auto _ : state) {
    state.PauseTiming();
    // GaussianiseSeries changes `s` in place, so each pass must start from the values as read;
    // otherwise the second would transform already transformed ones. The copy is kept out of the
    // time.
    s.Series = original.Series;
    state.ResumeTiming();
    GaussianiseSeries(bench::Pool(), s, model, TGaussRule{});
  }
}

void BM_WriteGaussianSeries(benchmark::State& state) {
  TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(Data().file);
  for (auto _ : state) WriteGaussianSeries(TOutputPlace(Data().dir), s, bench::Pool());
  SetBytes(state);
}

// The series go in as read, without gaussianising. C, the context and the diagnostics are new in
// each pass, so their setup is timed too.
void BM_EstimateFilter(benchmark::State& state) {
  const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(Data().file);
  for (auto _ : state) {
    TMatR C;
    TCommandContext notes;
    TLeastSquaresDiagnostics diagnostics(notes, TOutputPlace(Data().dir), s.Names);
    TMatR Z = CalcMinCuad(bench::Pool(), s.Series, 1, true, -1111, C, &diagnostics);
    benchmark::DoNotOptimize(Z.RowCount());
  }
}

void BM_IdentifyAll(benchmark::State& state) {
  TIdentifyTexts p;
  p.SeriesFile = Data().file;
  p.HoursBetweenSamples = "1";
  // Empties the buffer while standard output is still the real one, so that earlier text does not
  // end up in /dev/null.
  std::fflush(stdout);
  // The report lines of every run go to /dev/null, not into the figures.
  const int saved = ::dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return;
  for (auto _ : state) {
    // The context is a temporary that lives until the call ends, so each run starts with a new
    // one.
    const TIdentifyResult r = CrearModeloCEGH(p, bench::InDir(Data().dir));
    benchmark::DoNotOptimize(r.Unexplained);
  }
  // Report lines still in the buffer must reach /dev/null before descriptor 1 is restored, or they
  // would appear among the figures.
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
