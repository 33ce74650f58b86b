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

#include "commands/ucommands.h"
#include "model/tseriesdedatos.h"

namespace tamboril {
namespace {

constexpr int32_t kSeries = 5, kPoints = 262800, kCycle = 168;

// A temporary directory holding the generated file and the model identified
// from it; the synthetic series are written there too.
struct TSynthData {
  std::string dir, file, model;
  TSynthData() {
    char tmpl[] = "/tmp/tamboril-synth-bench-XXXXXX";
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
    // The identification prints its report: keep it out of the figures.
    std::fflush(stdout);
    const int saved = ::dup(1);
    if (std::freopen("/dev/null", "w", stdout)) {
      TIdentifyParams p;
      p.SeriesFile = file;
      p.HoursBetweenSamples = "1";
      model = CrearModeloCEGH(p, dir).ModelFile;
      std::fflush(stdout);
    }
    ::dup2(saved, 1);
    ::close(saved);
    // One drawing first, so that every timed one reads the model's cache
    // as a simulator run does.
    Sintetizar(Params(), dir);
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
  for (auto _ : state) {
    const std::string out = Sintetizar(p, dir);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_ReadIdentifiedFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Synthesize1000Cycles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamboril

BENCHMARK_MAIN();
