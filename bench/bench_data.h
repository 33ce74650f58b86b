// The generated hourly series shared by the benchmarks: 5 series of
// 262,800 points (30 years, 168 points per cycle), a daily wave plus an
// AR(1) component, about 3 % gaps (-1111).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "model/series_file.h"
#include "text/command_context.h"
#include "tests/series_builder.h"

namespace tamboril::bench {

/// A command context writing into `dir` for the one call it is made for.
class InDir {
 public:
  explicit InDir(std::string dir) : ctx_(std::move(dir)) {}
  operator TCommandContext&() { return ctx_; }

 private:
  TCommandContext ctx_;
};

/// A pool of every core for the passes a benchmark calls directly.
inline TThreadPool& Pool() {
  static TThreadPool pool;
  return pool;
}

inline constexpr int32_t kSeries = 5, kPoints = 262800, kCycle = 168;

/// Writes the generated file (of `nSeries` series) under `name`.
inline void WriteHourlyFile(const std::string& name, int32_t nSeries = kSeries) {
  uint64_t st = 12345;
  auto uniform = [&st] {
    st = st * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(st >> 11) / 9007199254740992.0;
  };
  double ar = 0;  // the AR(1) component, from 0 in each series
  TSeriesDeDatos s = testdata::BuildSeries(
      testdata::NumberedNames("S", nSeries), kPoints, kCycle, 1, {1990, 1, 1, 0, 0, 0}, [&](int32_t i, int32_t j) {
        if (j == 1) ar = 0;
        ar = 0.9 * ar + (uniform() - 0.5);
        return uniform() < 0.03 ? -1111 : 100 + 20 * std::sin(j * 6.283185307179586 / 24) + 10 * ar + 5 * i;
      });
  s.WriteToFile(name);
}

}  // namespace tamboril::bench
