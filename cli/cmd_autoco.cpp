// tamboril-cli autoco FILE
#include "cli/cli.h"
#include "commands/ucommands.h"

namespace tamboril::cli {
namespace {

// Runs the autocovariance command on exactly one file and turns a false result into a usage error,
// so that a missing file ends like a wrong argument.
int RunAutoco(TCliArgs& args) {
  const auto pos = args.Positionals(1, 1);
  if (!Autoco(pos[0], OutputDir())) throw EUsage("no such file: " + pos[0]);
  return 0;
}

// The constructor of this static object runs before main(), which makes the subcommand known
// without a central list.
const TCliRegistrar reg({"autoco", "autocovariance of every series of a file",
                         "usage: tamboril-cli [-C DIR] autoco FILE\n"
                         "\n"
                         "Computes the biased sample autocovariance (divisor n at every lag) of\n"
                         "every series of the series data file FILE at lags 0 .. n-1 and writes\n"
                         "\"autoco.xlt\": one row per lag, one column per series.\n"
                         "\n"
                         "A missing FILE is a usage error (exit status 2).\n",
                         RunAutoco});

}  // namespace
}  // namespace tamboril::cli
