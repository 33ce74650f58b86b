// Loading a CEGH synthesiser file of 5 series x 168 steps x 200 points from
// its text (every real through the evaluator, then the cache written) and
// from its binary cache, and writing the text.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/cegh_model.h"

using namespace tamboril;

namespace {

// Times the load and write paths of a CEGH model on synthetic data, so no input file is needed.
// MakeModel fills a model in memory, and TheFiles writes one to a temporary directory that the
// load benchmarks share. Both load benchmarks make the same LoadFromFile call and differ in
// whether the cache file is there when the clock runs. Setup stays outside the timed loops or
// under a paused timer.
constexpr int kNSS = 5, kSteps = 168, kPoints = 200, kOrder = 1;

TModeloSintetizadorCEGH MakeModel() {
  auto m = TModeloSintetizadorCEGH::CreateEmpty(kNSS, {"s1", "s2", "s3", "s4", "s5"}, kOrder, kSteps, kPoints,
                                                168, kNSS);
  for (int i = 0; i < kNSS; ++i)
    for (int j = 0; j < kSteps; ++j) {
      TVectR v(kPoints);
      // Indices start at 1. The k * k term makes each sample vector rise with k: for i = 1, j = 0
      // it runs from 100.01 at k = 1 to 500 at k = 200.
      for (int k = 1; k <= kPoints; ++k) v[k] = 100.0 * i + std::sin(j * 0.1) * 20 + k * k * 0.01;
      m.Deformers[static_cast<size_t>(i)][static_cast<size_t>(j)] = Tf_ddp_VectDeMuestras(std::move(v), 0, nullptr);
    }
  const int n = kNSS * kOrder;
  m.A = std::make_unique<TMatR>(kNSS, n);
  m.B = std::make_unique<TMatR>(kNSS, kNSS);
  for (int i = 1; i <= kNSS; ++i) {
    for (int c = 1; c <= n; ++c) m.A->Set(i, c, 0.1 / (i + c));
    // Only columns up to the diagonal are set, so row 3 gets 0.31, 0.32 and 0.33.
    for (int c = 1; c <= i; ++c) m.B->Set(i, c, 0.3 + 0.01 * c);
  }
  for (int v = 1; v <= kNSS; ++v) {
    m.Reducer->Set(v, v, 1);
    m.nd[static_cast<size_t>(v - 1)] = 5;
    m.probs[static_cast<size_t>(v - 1)] = {0.2, 0.2, 0.2, 0.2, 0.2};
    m.ReducedNames[static_cast<size_t>(v - 1)] = "s" + std::to_string(v);
  }
  return m;
}

struct Files {
  Files() {
    char tmpl[] = "/tmp/tamboril-model-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    text = dir + "/SintetizadorCEGH.txt";
    cache = dir + "/SintetizadorCEGH.bin";
    MakeModel().WriteToFile(text, 8, 3);
  }
  // rmdir removes only an empty directory, so a benchmark that adds a file here must delete it
  // itself, as BM_WriteToFile does with out.txt.
  ~Files() {
    std::remove(text.c_str());
    std::remove(cache.c_str());
    ::rmdir(dir.c_str());
  }
  void SetTimes(int64_t textTime, int64_t cacheTime) const {
    struct timespec ts[2] = {{static_cast<time_t>(textTime), 0}, {static_cast<time_t>(textTime), 0}};
    ::utimensat(AT_FDCWD, text.c_str(), ts, 0);
    ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(cacheTime);
    ::utimensat(AT_FDCWD, cache.c_str(), ts, 0);
  }
  std::string dir, text, cache;
};

const Files& TheFiles() {
  static Files f;
  return f;
}

int64_t SizeOf(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? st.st_size : 0;
}

void BM_LoadFromText(benchmark::State& state) {
  const Files& f = TheFiles();
  for (auto _ : state) {
    // A load leaves a cache behind, so it is deleted before each pass, untimed; otherwise later
    // passes would find it.
    state.PauseTiming();
    std::remove(f.cache.c_str());
    state.ResumeTiming();
    auto m = TModeloSintetizadorCEGH::LoadFromFile(f.text);
    benchmark::DoNotOptimize(m.NSS);
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(SizeOf(f.text)) * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadFromText)->Unit(benchmark::kMillisecond);

void BM_LoadFromCache(benchmark::State& state) {
  const Files& f = TheFiles();
  TModeloSintetizadorCEGH::LoadFromFile(f.text);  // writes the cache
  // Dates the cache one second after the text, whatever times the writes left.
  f.SetTimes(1700000000, 1700000001);
  for (auto _ : state) {
    auto m = TModeloSintetizadorCEGH::LoadFromFile(f.text);
    benchmark::DoNotOptimize(m.NSS);
  }
  state.counters["cache_bytes"] = static_cast<double>(SizeOf(f.cache));
}
BENCHMARK(BM_LoadFromCache)->Unit(benchmark::kMillisecond);

void BM_WriteToFile(benchmark::State& state) {
  const Files& f = TheFiles();
  const auto m = MakeModel();
  const std::string out = f.dir + "/out.txt";
  for (auto _ : state) m.WriteToFile(out, 8, 3);
  // The size is taken before the file is removed, since SizeOf gives 0 for a missing file.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(SizeOf(out)) * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
  std::remove(out.c_str());
}
BENCHMARK(BM_WriteToFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
