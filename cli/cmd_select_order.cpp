// tamboril-cli select-order FILE
#include <cstdio>

#include "cli/cli.h"
#include "cli/identify_options.h"
#include "commands/commands.h"
#include "text/encoding.h"

namespace tamboril::cli {
namespace {

// Compares filter orders for one series file and prints the resulting table. It takes the same
// identification options as identify, plus the largest order to try, and completes the step and
// overlap from the file before ElegirOrden runs.
int RunSelectOrder(TCliArgs& args, TCommandContext& ctx) {
  TSelectOrderParams p;
  const TOptionValues v = args.Take(OptionTableOf("select-order"));
  p.MaxOrder = v.Text("--max-order");
  // One set of option values serves both this command and the shared reader, so the table of
  // select-order must hold the identification options too.
  p.Identify = ReadIdentifyOptions(v, ctx);
  p.Identify.SeriesFile = args.Positionals(1, 1)[0];
  RequireInput(p.Identify.SeriesFile);
  HoursFromFile(p.Identify);
  OverlappingFromCycle(p.Identify);
  const TSelectOrderResult r = ElegirOrden(p, ctx);
  const std::string s = ToDisplayText(r.Table);
  std::fwrite(s.data(), 1, s.size(), stdout);
  return 0;
}

// Example of the penalties: 3 series at order 2 give k = 9 * 2 = 18, so AIC adds 36 and BIC adds
// 18 ln n. BIC is the stricter one from n = 8 on, where ln n exceeds 2.
const std::string kHelp = HelpWithOptions(
    "select-order",
    "usage: tamboril-cli [-C DIR] select-order [OPTIONS] FILE\n"
    "\n"
    "Gaussianises the series of FILE once and estimates the fixed filter for\n"
    "every order p = 1 .. N. For each order it reports the valid samples n,\n"
    "the unexplained variance, ln det C of the residual correlation C and\n"
    "  AIC = n ln det C + 2k,  BIC = n ln det C + k ln n,  k = ns^2 p,\n"
    "and marks the orders that minimise each. Orders whose system is\n"
    "singular are reported as such and skipped. Writes \"seleccion_orden.xlt\",\n"
    "with the tables \"series_gaussianas.xlt\" and \"Matriz_XXt.xlt\" (of the\n"
    "largest order), and prints the table; the gaussianisation report goes to\n"
    "standard error.\n"
    "\n",
    "and the options of 'identify' (--order is ignored).\n");

const TCliRegistrar reg({"select-order", "choose the filter order by AIC and BIC", kHelp.c_str(), RunSelectOrder});

}  // namespace
}  // namespace tamboril::cli
