// tamboril-cli hurst FILE
#include "cli/cli.h"
#include "commands/ucommands.h"

namespace tamboril::cli {
namespace {

// Runs the Hurst analysis on one series file: the registrar below puts RunHurst in the command
// table during static initialisation, and main then calls it with the arguments that follow the
// command name.
int RunHurst(TCliArgs& args) {
  const auto pos = args.Positionals(1, 1);
  // A false result becomes a usage error, so a missing file ends with the command's help text and
  // exit status 2 rather than 1.
  if (!Hurst(pos[0], OutputDir())) throw EUsage("no such file: " + pos[0]);
  return 0;
}

const TCliRegistrar reg({"hurst", "rescaled-range (Hurst) analysis of every series of a file",
                         "usage: tamboril-cli [-C DIR] hurst FILE\n"
                         "\n"
                         "Estimates the Hurst exponent of every series of the series data file\n"
                         "FILE by rescaled-range analysis over block sizes halving from the whole\n"
                         "series down to 8 values, and writes \"hurst.xlt\": the slope and\n"
                         "intercept of each series' log2(R/S) against log2(m) line, then the\n"
                         "log-log points. A series with fewer than two block sizes gets\n"
                         "\"SIN AJUSTE (menos de dos niveles)\" instead of a fit.\n"
                         "\n"
                         "A missing FILE is a usage error (exit status 2).\n",
                         RunHurst});

}  // namespace
}  // namespace tamboril::cli
