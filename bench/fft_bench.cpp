// The real Fourier transform at large sizes (a power of two, 10^6 and a
// prime), and the Hurst, autocovariance and spectrum analyses of five
// series of 262,800 values, in memory and as the commands run on a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "model/series_file.h"
#include "tests/series_builder.h"
#include "numeric/fft.h"
#include "stats/series_analysis.h"

using namespace tamboril;

namespace {

// The generator gives the same sequence for the same seed, so every run at one size transforms
// identical values.
std::vector<double> Uniform(size_t n, uint32_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (double& x : v) x = u(gen);
  return v;
}

// Sets the counter "per_NlogN": seconds per transform divided by N log2 N.
void SetNLogN(benchmark::State& state, int32_t n) {
  // For N = 2^20 the counter value is 1048576 * 20 = 20971520; the flags multiply it by the
  // iterations, divide by the time and invert the quotient.
  state.counters["per_NlogN"] =
      benchmark::Counter(n * std::log2(static_cast<double>(n)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FFTForward(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> r = Uniform(static_cast<size_t>(n), 1);
  // For the odd size 999983 each array holds 499991 values; a0 is returned apart from them.
  std::vector<double> a(static_cast<size_t>(n / 2)), b(a.size());
  double a0;
  // The plan and its work space are made once, before the loop, so that only the transform is
  // timed; BM_FFTPlan times the planning.
  const TFFTPlan plan(n);
  TFFTWork work(plan);
  for (auto _ : state) {
    plan.Forward(r.data(), a0, a.data(), b.data(), work);
    benchmark::DoNotOptimize(a.data());
  }
  SetNLogN(state, n);
}
BENCHMARK(BM_FFTForward)->Arg(1 << 20)->Arg(1000000)->Arg(999983)->Unit(benchmark::kMillisecond);

void BM_FFTBackward(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> a = Uniform(static_cast<size_t>(n / 2), 2), b = Uniform(a.size(), 3);
  std::vector<double> r(static_cast<size_t>(n));
  const TFFTPlan plan(n);
  TFFTWork work(plan);
  for (auto _ : state) {
    plan.Backward(0.5, a.data(), b.data(), r.data(), work);
    benchmark::DoNotOptimize(r.data());
  }
  SetNLogN(state, n);
}
BENCHMARK(BM_FFTBackward)->Arg(1 << 20)->Arg(1000000)->Arg(999983)->Unit(benchmark::kMillisecond);

// Each pass builds and destroys a plan, so the time includes both.
void BM_FFTPlan(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    const TFFTPlan plan(n);
    benchmark::DoNotOptimize(plan.Size());
  }
}
BENCHMARK(BM_FFTPlan)->Arg(1 << 20)->Arg(1000000)->Arg(999983)->Unit(benchmark::kMillisecond);

// Five series of 262,800 values (30 years of hourly data), with memory.
constexpr int kSeries = 5;
constexpr int32_t kPoints = 262800;

// Built on the first call, then shared by the in-memory benchmarks and the generated file. The
// benchmarks call it before their loops, which keeps the generation out of the time.
const std::vector<std::vector<double>>& Series() {
  static const std::vector<std::vector<double>> s = [] {
    std::vector<std::vector<double>> v;
    std::mt19937_64 gen(42);
    std::normal_distribution<double> g(0, 1);
    for (int i = 0; i < kSeries; ++i) {
      std::vector<double> x(kPoints);
      double prev = 0;
      for (double& y : x) {
        // Each value keeps 0.9 of the previous deviation: from prev = 0, draws of 1 and then 0
        // give prev 1 and 0.9, so y is 25 and 24.5.
        prev = 0.9 * prev + g(gen);
        y = 20 + 5 * prev;
      }
      v.push_back(std::move(x));
    }
    return v;
  }();
  return s;
}

void BM_Hurst5x262800(benchmark::State& state) {
  const auto& s = Series();
  for (auto _ : state)
    for (const auto& x : s) {
      // The constructor does the whole analysis, as the slope is read right after it; one
      // iteration covers all five series.
      THurst_Rescaled h(x.data(), kPoints);
      benchmark::DoNotOptimize(h.slope);
    }
}
BENCHMARK(BM_Hurst5x262800)->Unit(benchmark::kMillisecond);

void BM_Autoco5x262800(benchmark::State& state) {
  const auto& s = Series();
  std::vector<double> work(kPoints);
  for (auto _ : state)
    for (const auto& x : s) {
      // Autoco works in the array it is given, so each series needs a fresh copy. The sizes match,
      // so copying allocates nothing, but it is part of the time.
      work = x;
      Autoco(kPoints, work.data());
      benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_Autoco5x262800)->Unit(benchmark::kMillisecond);

void BM_H2f5x262800(benchmark::State& state) {
  const auto& s = Series();
  TVectR v(kPoints);
  for (auto _ : state)
    for (const auto& x : s) {
      // TVectR is filled from index 1, the source vector from 0.
      for (int32_t i = 0; i < kPoints; ++i) v[i + 1] = x[static_cast<size_t>(i)];
      // The mean goes before the window is applied: windowing first would turn the constant level
      // of about 20 into a tapered hump, which adding a constant cannot remove.
      v.AddConstant(-v.Mean());
      v.ApplyHannWindow();
      H2f(kPoints, v.Data());
      benchmark::DoNotOptimize(v.Data());
    }
}
BENCHMARK(BM_H2f5x262800)->Unit(benchmark::kMillisecond);

// The commands end to end: read the file, analyse, write the table.
class TSeriesFile {
 public:
  TSeriesFile() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/tamboril-bench-XXXXXX";
    // mkdtemp replaces the X's inside tmpl, so dir_ is taken from it only afterwards.
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    // A cycle of 8760 hours gives 262800 / 8760 = 30 cycles. BuildSeries counts series and points
    // from 1, hence the two "- 1".
    TSeriesDeDatos d = tamboril::testdata::BuildSeries(
        tamboril::testdata::NumberedNames("s", kSeries), kPoints, 8760, 1, {1990, 1, 1, 0, 0, 0},
        [](int32_t i, int32_t j) { return Series()[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]; });
    d.WriteToFile(file());
  }
  ~TSeriesFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string file() const { return dir_ + "/series.txt"; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

const TSeriesFile& File() {
  static const TSeriesFile f;
  return f;
}

// The parameter's type picks the command overloads of Autoco and H2f, names that also belong to
// the in-memory functions timed above.
template <TWrittenFiles (*Command)(const std::string&, TCommandContext&, std::unique_ptr<TSeriesDeDatos>*)>
void BM_Command(benchmark::State& state) {
  const TSeriesFile& f = File();
  TCommandContext ctx(f.dir());
  for (auto _ : state) benchmark::DoNotOptimize(Command(f.file(), ctx, nullptr));
}
BENCHMARK(BM_Command<&Hurst>)->Name("BM_HurstCommand5x262800")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Command<&Autoco>)->Name("BM_AutocoCommand5x262800")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Command<&H2f>)->Name("BM_H2fCommand5x262800")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
