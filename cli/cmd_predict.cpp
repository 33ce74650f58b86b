// tamboril-cli predict-nino34 [--data-dir DIR]
#include "cli/cli.h"
#include "commands/commands.h"

namespace tamboril::cli {
namespace {

// Makes the Niño 3.4 forecasts from a data directory. The directory is settled first, then a
// progress callback is placed in the context, and PredictorNino34 does the computing with both.
int RunPredict(TCliArgs& args, TCommandContext& ctx) {
  // Copied into a string of its own because the option values are a temporary that ends with this
  // statement.
  const std::string given = args.Take(OptionTableOf("predict-nino34")).Text("--data-dir");
  // Minimum and maximum are both 0: the input files come from the directory, never from a
  // positional argument.
  args.Positionals(0, 0);
  const std::string dir = Nino34DataDir(given);
  TCliProgress progress("predict-nino34");
  // The callback captures progress by reference; progress is declared first and lives through the
  // whole forecast call.
  ctx.Progress = [&](double f) { progress(f); };
  PredictorNino34(dir, ctx);
  return 0;
}

// This help does not go through HelpWithOptions, so a change to --data-dir has to be written here
// by hand.
const TCliRegistrar reg({"predict-nino34", "ensemble forecasts 1 to 5 months ahead of the Ni\xC3\xB1o 3.4 index",
                         "usage: tamboril-cli [-C DIR] predict-nino34 [--data-dir DIR]\n"
                         "\n"
                         "Reads \"serieNino34.txt\" (series data file) and\n"
                         "\"SintCEGH-mensual-nino34-fo1.txt\" (CEGH model) from the data directory:\n"
                         "--data-dir DIR, else $TAMBORIL_NINO34_DIR, else the installed\n"
                         "share/tamboril/examples/nino34. From every point k of the series it runs\n"
                         "1000 realisations of the model's filter 5 steps ahead, starting from the\n"
                         "history's state at k, and writes \"PronosticoNino34-0712.xlt\" into the\n"
                         "current directory (or -C DIR): per target time the observed value, the\n"
                         "ensemble mean of each horizon (vm1..vm5) and its 20 % and 80 % quantiles\n"
                         "(p201..p205, p801..p805), TAB-separated, fixed 12.4. Two runs give the\n"
                         "same file. Progress goes to standard error when it is a terminal.\n",
                         RunPredict});

}  // namespace
}  // namespace tamboril::cli
