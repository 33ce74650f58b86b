// tamboril-cli forecast MODEL HISTORY --horizon H
#include "cli/cli.h"
#include "text/translation.h"
#include "commands/forecast.h"

namespace tamboril::cli {
namespace {

// Draws an ensemble forecast from a model and the end of a history. Options are taken out first,
// then exactly two file names, and a missing horizon ends the command before anything is computed.
// Threads and the progress callback travel in the context, the other settings in the parameter
// struct; Pronosticar returns the name that is then noted.
int RunForecast(TCliArgs& args, TCommandContext& ctx) {
  TForecastParams p;
  const TOptionValues v = args.Take(OptionTableOf("forecast"));
  const auto pos = args.Positionals(2, 2);
  // --horizon is required: without it, the message of a horizon out of range.
  if (!v.Given("--horizon")) throw EUsage(Tr(v.Declaration("--horizon").OutOfRange));
  p.Horizon = static_cast<int32_t>(v.Int("--horizon"));
  p.Scenarios = static_cast<int32_t>(v.Int("--scenarios"));
  // Kept at full width, unlike the counts around it, which are narrowed to 32 bits.
  p.Seed = v.Int("--seed");
  p.StartSeason = static_cast<int32_t>(v.Int("--start-season"));
  ctx.Threads = static_cast<int32_t>(v.Int("--threads"));
  p.ModelFile = pos[0];
  p.HistoryFile = pos[1];
  // Must be declared before the call and live through it, because the callback below holds it by
  // reference.
  TCliProgress progress("forecast");
  ctx.Progress = [&](double f) { progress(f); };
  const std::string out = Pronosticar(p, ctx);
  // Goes to standard error, leaving standard output free for reports.
  Note(TrFormat("Forecast: %1", {out}));
  return 0;
}

// With 1000 scenarios, each row of the table described here condenses 1000 values of one series at
// one step.
const std::string kHelp = HelpWithOptions(
    "forecast",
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
    "Scenario n draws its noise from a stream of its own, given by --seed\n"
    "and n: the same seed gives the same table for any --threads.\n"
    "\n"
    "Options:\n");

const TCliRegistrar reg({"forecast", "ensemble forecast of any model from the end of a history", kHelp.c_str(),
                         RunForecast});

}  // namespace
}  // namespace tamboril::cli
