// "Predictor Niño34": ensemble forecasts of the first series of a monthly
// CEGH model, 1 to 5 steps ahead from every point of a historical series,
// written to "PronosticoNino34-0712.xlt" (fields separated by one TAB):
//   line 1: an empty field, "vr", vm1 .. vm5, p201 .. p205, p801 .. p805;
//   then per target time t = 1 .. NP + 5: t; the observed value of series 1
//   at t when t < NP, else an empty field; the ensemble means of horizons
//   1 .. 5; their 20 % quantiles; their 80 % quantiles. Reals are fixed
//   point with 4 decimals right-aligned in 12 characters; the quantiles
//   are elements 200 and 800 of the sorted ensemble of 1000, and a target
//   time a horizon cannot reach (t <= h) prints zeros.
// The inputs "serieNino34.txt" and "SintCEGH-mensual-nino34-fo1.txt" are
// read from the data directory (Nino34DataDir); a failure there ends the
// command before any output.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "model/cegh_model.h"
#include "model/cegh_simulator.h"
#include "model/series_file.h"
#include "numeric/real_matrix.h"
#include "core/errors.h"
#include "text/number_format.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

constexpr int32_t kEnsemble = 1000;
constexpr int32_t kHorizon = 5;
// trunc(1000 * 0.2 + 0.5) and trunc(1000 * 0.8 + 0.5).
constexpr int32_t kLowerElement = static_cast<int32_t>(kEnsemble * 0.2 + 0.5);
constexpr int32_t kUpperElement = static_cast<int32_t>(kEnsemble * 0.8 + 0.5);
constexpr const char* kSeriesFile = "serieNino34.txt";
constexpr const char* kModelFile = "SintCEGH-mensual-nino34-fo1.txt";
constexpr const char* kOutputFile = "PronosticoNino34-0712.xlt";

std::string JoinPath(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string Nino34DataDir(const std::string& given) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("TAMBORIL_NINO34_DIR"); env && *env) return env;
  // The installed layout: <prefix>/bin/<program> and
  // <prefix>/share/tamboril/examples/nino34.
  const std::string exe = ExecutableDir();
  const std::string installed = exe.empty() ? std::string() : exe + "/../share/tamboril/examples/nino34";
#ifdef TAMBORIL_SOURCE_NINO34_DIR
  // Run from the build tree nothing is installed beside the program: the
  // source tree's examples, recorded when the build was configured.
  struct stat st;
  if (installed.empty() || ::stat(installed.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return TAMBORIL_SOURCE_NINO34_DIR;
#endif
  return installed.empty() ? std::string("examples/nino34") : installed;
}

TWrittenFiles PredictorNino34(const std::string& dataDir, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TFloatingPointScope fp;
  const TSeriesDeDatos series = TSeriesDeDatos::LoadFromFile(JoinPath(dataDir, kSeriesFile), ctx);
  const std::string modelName = JoinPath(dataDir, kModelFile);
  TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadForRun(modelName, ctx);
  CheckRunnableFilter(m, modelName);
  const int32_t NP = series.NPoints;
  const int32_t P = series.PointsPerCycle;
  if (NP < 1 || P < 1 || series.NSeries < 1 || series.Series.empty()) throw ERangeError();

  TSimuladorCEGH sim(m);
  const TModelNoise noise(m);
  const int32_t cols = CheckedAdd(NP, kHorizon);
  TMatR vm(kHorizon, cols), p20(kHorizon, cols), p80(kHorizon, cols);
  std::array<TVectR, kHorizon> ens;
  for (TVectR& e : ens) e = TVectR(kEnsemble);

  int lastPct = -1;
  for (int32_t k = 1; k <= NP; ++k) {
    // Every realisation starts from the state of the history at time k.
    sim.SetStateFromSeries(series, k);
    const TVectR X0 = sim.State();
    for (int32_t j = 1; j <= kEnsemble; ++j) {
      sim.SetState(X0);
      for (int32_t h = 1; h <= kHorizon; ++h) {
        // The first filter in every step; the season of time k + h - 1
        // maps the value back, as the model's users read it.
        const TVectR& Y = sim.StepGaussian(0, noise);
        ens[static_cast<size_t>(h - 1)][j] = m.FromGaussian(1, (k + h - 2) % P + 1, Y[1]);
      }
    }
    for (int32_t h = 1; h <= kHorizon; ++h) {
      TVectR& e = ens[static_cast<size_t>(h - 1)];
      e.Sort();
      vm.At(h, k + h) = e.Mean();
      p20.At(h, k + h) = e[kLowerElement];
      p80.At(h, k + h) = e[kUpperElement];
    }
    {
      const int pct = static_cast<int>(static_cast<int64_t>(k) * 100 / NP);
      if (pct != lastPct) {
        lastPct = pct;
        ctx.ReportProgress(static_cast<double>(k) / NP);
      }
    }
  }
  fp.Check();

  const TOutputPlace place = ctx.OutputAsGiven();
  TTextWriter w(place, kOutputFile, place.PathOf(kOutputFile));
  w.Tab().Put("vr");
  for (const char* prefix : {"vm", "p20", "p80"})
    for (int32_t h = 1; h <= kHorizon; ++h) w.Tab().Put(prefix).Int(h);
  w.EndLine();
  const TVectR& observed = series.Series[0];
  for (int32_t t = 1; t <= cols; ++t) {
    w.Int(t).Tab();
    if (t < NP) w.Fixed(observed.Get(t), 12, 4);
    for (const TMatR* table : {&vm, &p20, &p80})
      for (int32_t h = 1; h <= kHorizon; ++h) w.Tab().Fixed(table->At(h, t), 12, 4);
    w.EndLine();
  }
  w.Close();
  return entry.Written();
}

}  // namespace tamboril
