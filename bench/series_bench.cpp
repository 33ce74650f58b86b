// Read and write throughput of the series data file on a generated file of
// about 50 MB (5 series x 400,000 rows in the default real format).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/series_file.h"
#include "tests/series_builder.h"

namespace {

using tamboril::TSeriesDeDatos;
namespace testdata = tamboril::testdata;

// Measures how fast a series file is parsed and written, using one generated data set for both
// directions. File() builds the data on first use, saves it and keeps it in memory, so the write
// benchmark needs no load of its own. Both rates come from the size of the file on disk.
constexpr int32_t kSeries = 5;
constexpr int32_t kRows = 400000;

TSeriesDeDatos MakeSeries() {
  return testdata::BuildSeries(testdata::NumberedNames("serie_", kSeries), kRows, 8760, 1, {1950, 1, 1, 0, 0, 0},
                               [](int32_t i, int32_t j) {
                                 // Rows whose j is a multiple of 997 hold the fixed value -1111;
                                 // elsewhere i sets the frequency of the sine, so the columns
                                 // differ.
                                 return (j % 997 == 0) ? -1111 : 100 * std::sin(j * 0.013 * i) + std::cos(j * 1.7) * 1e-3;
                               });
}

// The generated file in a private temporary directory, removed at exit.
struct TBenchFile {
  std::filesystem::path dir;
  std::string name;
  TSeriesDeDatos series;
  TBenchFile() {
    // The process id keeps simultaneous runs in separate directories.
    dir = std::filesystem::temp_directory_path() / ("tamboril_series_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    name = (dir / "series.txt").string();
    series = MakeSeries();
    series.WriteToFile(name);
  }
  ~TBenchFile() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir, ec);
  }
  int64_t Size() const { return static_cast<int64_t>(std::filesystem::file_size(name)); }
};

TBenchFile& File() {
  static TBenchFile f;
  return f;
}

void BM_SeriesRead(benchmark::State& state) {
  TBenchFile& f = File();
  for (auto _ : state) {
    TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(f.name);
    benchmark::DoNotOptimize(s.Series[0].Data());
  }
  state.SetBytesProcessed(state.iterations() * f.Size());
  state.counters["MB"] = static_cast<double>(f.Size()) / 1e6;
}
BENCHMARK(BM_SeriesRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SeriesWrite(benchmark::State& state) {
  TBenchFile& f = File();
  const std::string out = (f.dir / "written.txt").string();
  for (auto _ : state) f.series.WriteToFile(out);
  // Every pass overwrites the same file with the same series, so its size after the loop holds for
  // each pass.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(out)));
}
BENCHMARK(BM_SeriesWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
