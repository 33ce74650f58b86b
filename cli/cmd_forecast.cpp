// tamboril-cli forecast MODEL HISTORY --horizon H
#include <climits>

#include "cli/cli.h"
#include "commands/forecast.h"

namespace tamboril::cli {
namespace {

int RunForecast(TCliArgs& args, TCommandContext& ctx) {
  TForecastParams p;
  const int64_t horizon = args.Int("--horizon", 0);
  const int64_t scenarios = args.Int("--scenarios", p.Scenarios);
  p.Seed = args.Int("--seed", p.Seed);
  const auto pos = args.Positionals(2, 2);
  if (horizon < 1 || horizon > INT32_MAX) throw EUsage("--horizon H is required and must be at least 1");
  if (scenarios < 2 || scenarios > INT32_MAX) throw EUsage("--scenarios must be at least 2");
  if (p.Seed < INT32_MIN || p.Seed > INT32_MAX) throw EUsage("--seed must be a 32-bit integer");
  p.Horizon = static_cast<int32_t>(horizon);
  p.Scenarios = static_cast<int32_t>(scenarios);
  p.ModelFile = pos[0];
  p.HistoryFile = pos[1];
  TCliProgress progress("forecast");
  ctx.Progress = [&](double f) { progress(f); };
  const std::string out = Pronosticar(p, ctx);
  Note("Pron\xF3stico: " + out);
  return 0;
}

const TCliRegistrar reg({"forecast", "ensemble forecast of any model from the end of a history",
                         "usage: tamboril-cli [-C DIR] forecast MODEL HISTORY --horizon H [OPTIONS]\n"
                         "\n"
                         "Starts the filter state of MODEL from the last points of the series\n"
                         "file HISTORY (as synthesize --from does), draws N scenarios of the\n"
                         "next H steps and writes \"pronostico.xlt\" (TAB-separated): the header\n"
                         "row paso, fecha, serie, media, q05, q20, q50, q80, q95, then one row\n"
                         "per step ahead and series with the ensemble's mean and its 5, 20, 50,\n"
                         "80 and 95 % quantiles (interpolated between sorted scenarios), the date\n"
                         "in ISO 8601 and the series by name. Rows with paso 0 and below come\n"
                         "first and hold the last observed values (in media), so that\n"
                         "'tamboril-cli plot pronostico.xlt' draws the fan after the history.\n"
                         "\n"
                         "Options:\n"
                         "  --horizon H       steps ahead (required)\n"
                         "  --scenarios N     ensemble size (default 1000)\n"
                         "  --seed S          seed of the model's Gaussian source (default 31)\n",
                         RunForecast});

}  // namespace
}  // namespace tamboril::cli
