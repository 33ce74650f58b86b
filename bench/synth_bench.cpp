// Synthesis from a CEGH model identified on a generated hourly file (5
// series of 262,800 points, 30 years, 168 points per cycle, about 3 % gaps):
// 1,000 cycles drawn with no warm-up against reading the file the model was
// identified from. Drawing the cycles, writing them included, should take
// less time than that reading.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "bench/bench_data.h"
#include "model/series_file.h"

namespace tamboril {
namespace {

using bench::kCycle;
using bench::kPoints;
using bench::kSeries;

// A temporary directory holding the generated file and the model identified
// from it; the synthetic series are written there too.
struct TSynthData {
  std::string dir, file, model;
  TSynthData() {
    char tmpl[] = "/tmp/tamboril-synth-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    file = dir + "/horario.txt";
    bench::WriteHourlyFile(file);
    // The identification prints its report: keep it out of the figures.
    std::fflush(stdout);
    const int saved = ::dup(1);
    if (std::freopen("/dev/null", "w", stdout)) {
      TIdentifyTexts p;
      p.SeriesFile = file;
      p.HoursBetweenSamples = "1";
      model = CrearModeloCEGH(p, bench::InDir(dir)).ModelFile;
      std::fflush(stdout);
    }
    ::dup2(saved, 1);
    ::close(saved);
    // One drawing first, so that every timed one reads the model's cache
    // as a simulator run does.
    Sintetizar(Params(), bench::InDir(dir));
  }
  ~TSynthData() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  TSynthesizeParams Params() const {
    TSynthesizeParams p;
    p.ModelFile = model;
    p.Cycles = 1000;
    p.Warmup = 0;
    return p;
  }
};

TSynthData& Data() {
  static TSynthData d;
  return d;
}

void BM_ReadIdentifiedFile(benchmark::State& state) {
  const std::string file = Data().file;
  for (auto _ : state) {
    TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(file);
    benchmark::DoNotOptimize(s.Series.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
}

// Model load (from its cache), 168,000 steps of the filter and the writing
// of "series_sinteticas.txt".
void BM_Synthesize1000Cycles(benchmark::State& state) {
  const TSynthesizeParams p = Data().Params();
  const std::string dir = Data().dir;
  const std::string previous = dir + "/" + p.Output;
  for (auto _ : state) {
    // A file replaced by rename makes ext4 flush it to disk first; a run
    // writes a new file, so the previous output is removed untimed.
    state.PauseTiming();
    std::remove(previous.c_str());
    state.ResumeTiming();
    const std::string out = Sintetizar(p, bench::InDir(dir));
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_ReadIdentifiedFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Synthesize1000Cycles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamboril

BENCHMARK_MAIN();
