// tamboril-cli autoco FILE
#include "cli/cli.h"
#include "commands/commands.h"
#include "core/errors.h"

namespace tamboril::cli {
namespace {

// Runs the autocovariance on one series file: the threshold option is taken out, the single file
// name checked, and the work left to Autoco, whose empty result becomes an error. The registrar
// below ties this to the subcommand name at start-up.
int RunAutoco(TCliArgs& args, TCommandContext& ctx) {
  const std::string threshold = args.RealText("--threshold", "-1111");
  const auto pos = args.Positionals(1, 1);
  RequireInput(pos[0]);
  // The file exists by now, so an empty list of written files means the analysis itself produced
  // nothing; throwing keeps that from ending with status 0.
  if (Autoco(pos[0], ctx, nullptr, threshold).empty()) throw Exception("No puedo abrir el archivo: " + pos[0]);
  return 0;
}

// With n = 100 the table described here has 100 rows, lags 0 to 99.
const TCliRegistrar reg({"autoco", "autocovariance of every series of a file",
                         "usage: tamboril-cli [-C DIR] autoco [--threshold X] FILE\n"
                         "\n"
                         "Computes the biased sample autocovariance (divisor n at every lag) of\n"
                         "every series of the series data file FILE at lags 0 .. n-1 and writes\n"
                         "\"autoco.xlt\": one row per lag, one column per series.\n"
                         "\n"
                         "The analysis takes every value as data: a warning on standard error\n"
                         "counts, per series, the values at or below the gap threshold.\n"
                         "\n"
                         "  --threshold X      gap threshold of that warning (default -1111)\n"
                         "\n"
                         "A missing FILE fails with \"No puedo abrir el archivo: FILE\" (exit 1).\n",
                         RunAutoco});

}  // namespace
}  // namespace tamboril::cli
