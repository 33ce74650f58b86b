// Identification on one thread and on every core against the time of
// reading the same file, on generated hourly files of 5 and 50 series of
// 262,800 points (168 points per cycle, about 3 % gaps), and the order
// selection up to order 6 against an identification. Plain timings
// (median of several runs, in the process), printed as a table.
//
//   identify_threads_bench [--runs R] [--keep DIR]
// --keep writes the generated files into DIR (horario_5.txt,
// horario_50.txt) and leaves them there, for whole-process timings.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "commands/commands.h"
#include "model/series_file.h"
#include "core/thread_pool.h"
#include "text/report.h"

namespace {

using namespace tamboril;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Time(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    const auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  return Median(t);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--keep") keep = argv[i + 1];
  }
  std::string dir = keep;
  if (dir.empty()) {
    char tmpl[] = "/tmp/tamboril-threads-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
  } else {
    std::filesystem::create_directories(dir);
  }
  const std::string out = dir + "/out";
  std::filesystem::create_directories(out);
  const int32_t cores = MachineThreadCount();
  std::printf("%-24s %8s %10s %12s %12s %10s %10s\n", "file", "MB", "load s", "identify 1", "identify all",
              "ratio 1", "ratio all");
  for (int32_t ns : {5, 50}) {
    const std::string file = dir + "/horario_" + std::to_string(ns) + ".txt";
    if (!std::filesystem::exists(file)) bench::WriteHourlyFile(file, ns);
    const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    const double load = Time(runs, [&] {
      TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(file);
      if (s.NSeries != ns) std::abort();
    });
    TIdentifyTexts p;
    p.SeriesFile = file;
    double id[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      TCommandContext ctx(out);
      ctx.Threads = k == 0 ? 1 : cores;
      ctx.ReportsToStderr = true;
      id[k] = Time(runs, [&] { CrearModeloCEGH(p, ctx); });
    }
    TSelectOrderParams so;
    so.Identify = p;
    so.MaxOrder = "6";
    const double select = Time(runs, [&] { ElegirOrden(so, bench::InDir(out)); });
    std::printf("%-24s %8.1f %10.3f %12.3f %12.3f %10.2f %10.2f\n", ("horario_" + std::to_string(ns) + ".txt").c_str(),
                mb, load, id[0], id[1], id[0] / load, id[1] / load);
    std::printf("  read %.0f MB/s; select-order --max-order 6 on %d threads: %.3f s (%.2fx identify)\n", mb / load,
                cores, select, select / id[1]);
    std::fflush(stdout);
  }
  if (keep.empty()) std::filesystem::remove_all(dir);
  return 0;
}
