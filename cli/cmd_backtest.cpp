// tamboril-cli backtest MODEL HISTORY --horizon H [--origins K] [--scenarios N]
#include <cstdio>

#include "cli/cli.h"
#include "commands/backtest.h"
#include "text/encoding.h"
#include "text/translation.h"

namespace tamboril::cli {
namespace {

// Scores a model's forecasts against a history and prints the summary on standard output. Options
// are taken first, then exactly two file names, and both are checked before the computation
// starts. The thread count goes into the context, everything else into the parameter struct handed
// to Backtest.
int RunBacktest(TCliArgs& args, TCommandContext& ctx) {
  TBacktestParams p;
  const TOptionValues v = args.Take(OptionTableOf("backtest"));
  const auto pos = args.Positionals(2, 2);
  // --horizon is required: without it, the message of a horizon out of range.
  if (!v.Given("--horizon")) throw EUsage(Tr(v.Declaration("--horizon").OutOfRange));
  // Read only after the check above, which makes a missing horizon a usage error.
  p.Horizon = static_cast<int32_t>(v.Int("--horizon"));
  p.Origins = static_cast<int32_t>(v.Int("--origins"));
  p.Scenarios = static_cast<int32_t>(v.Int("--scenarios"));
  // The seed is passed on without the narrowing cast the other numbers get.
  p.Seed = v.Int("--seed");
  ctx.Threads = static_cast<int32_t>(v.Int("--threads"));
  p.ModelFile = pos[0];
  p.HistoryFile = pos[1];
  // Both inputs are tested up front, the model first, so when both are missing the message names
  // the model.
  RequireInput(p.ModelFile);
  RequireInput(p.HistoryFile);
  const TBacktestResult r = Backtest(p, ctx);
  // Converted before the write, because the byte count must be that of the converted text.
  const std::string s = ToDisplayText(r.Summary);
  // Written by length and not as a format string, so percent signs in the summary come out
  // unchanged.
  std::fwrite(s.data(), 1, s.size(), stdout);
  return 0;
}

// As the text defines the origins, a history of 100 points with H = 12 and K = 5 uses points 84 to
// 88, point 88 being the last with 12 steps after it.
const std::string kHelp = HelpWithOptions(
    "backtest",
    "usage: tamboril-cli [-C DIR] backtest MODEL HISTORY --horizon H [OPTIONS]\n"
    "\n"
    "Scores the ensemble forecasts of MODEL over the last part of the series\n"
    "file HISTORY: from each of K rolling origins (the last K points whose\n"
    "next H steps the history holds) the filter state is taken from the\n"
    "history up to the origin, as forecast does, N scenarios of the next H\n"
    "steps are drawn and compared with what followed. Climatology, N draws\n"
    "from the deforming function of each target's season, is scored alike.\n"
    "Writes \"backtest.xlt\" (TAB-separated), one row per step ahead: paso,\n"
    "casos, the mean CRPS and climatology's with the skill 1 - CRPS /\n"
    "CRPS_climatology (crps, crps_clim, habilidad_crps), the same for the\n"
    "energy score across series and the variogram score of order 1/2\n"
    "(energia..., variograma...), the fraction of observations inside the\n"
    "5-95 % and 20-80 % ranges (cobertura_90, cobertura_60) and the rank\n"
    "histogram: the observations in ten equal bins of their probability\n"
    "integral transform (pit_01 .. pit_10), flat for a calibrated forecast.\n"
    "Prints the CRPS, its skill and the coverages per step.\n"
    "\n");

// Borrows the characters of kHelp, which must therefore be defined above and live as long as the
// program.
const TCliRegistrar reg({"backtest", "score ensemble forecasts from rolling origins against the history",
                         kHelp.c_str(), RunBacktest});

}  // namespace
}  // namespace tamboril::cli
