// "Test varianza Ax+Br": the linear filter of a stored CEGH model runs freely
// in Gaussian space with fresh noise, and the mean square of every output
// series is printed on standard output:
//   #Varianza de las series sintéticas.
//   ys[1]: <mean square of series 1, default real format>
//   ... one line per row of A.
// No file is written. A model with one filter per step runs its first
// filter in every step.
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "model/cegh_model.h"
#include "model/cegh_simulator.h"
#include "numeric/real_matrix.h"
#include "core/errors.h"
#include "text/number_format.h"
#include "text/report.h"

namespace tamboril {

namespace {

constexpr int32_t kWarmupSteps = 1000;
constexpr int32_t kAccumulationSteps = 1000000;
constexpr int32_t kProgressReports = 100;

}  // namespace

void TestVarianza(const std::string& modelFile, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TFloatingPointScope fp;
  TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadForRun(modelFile, ctx);
  CheckRunnableFilter(m, modelFile);
  TSimuladorCEGH sim(m);
  const TModelNoise noise(m);
  TVectR S = m.NewOutputVector();
  const int32_t n = S.Count();

  // From the zero state, the warm-up steps draw the state the accumulation
  // starts from.
  for (int32_t k = 1; k <= kWarmupSteps; ++k) sim.StepGaussian(0, noise);
  constexpr int32_t chunk = kAccumulationSteps / kProgressReports;
  for (int32_t k = 1; k <= kAccumulationSteps; ++k) {
    const TVectR& Y = sim.StepGaussian(0, noise);
    for (int32_t i = 1; i <= n; ++i) S[i] += Y[i] * Y[i];
    if (k % chunk == 0) ctx.ReportProgress(static_cast<double>(k) / kAccumulationSteps);
  }
  for (int32_t i = 1; i <= n; ++i) S[i] /= kAccumulationSteps;
  fp.Check();

  ctx.Report("#Varianza de las series sint\xE9ticas.");
  std::string line;
  for (int32_t i = 1; i <= n; ++i) {
    line = "ys[";
    AppendInt(line, i);
    line += "]: ";
    AppendReal(line, S[i]);
    ctx.Report(line);
  }
  std::fflush(stdout);
}

}  // namespace tamboril
