// tamboril-cli select-order FILE
#include <cstdio>

#include "cli/cli.h"
#include "cli/identify_options.h"
#include "commands/commands.h"
#include "text/encoding.h"

namespace tamboril::cli {
namespace {

int RunSelectOrder(TCliArgs& args, TCommandContext& ctx) {
  TSelectOrderParams p;
  p.MaxOrder = args.IntText("--max-order", p.MaxOrder, 1, INT32_MAX);
  p.Identify = ReadIdentifyOptions(args, ctx);
  p.Identify.SeriesFile = args.Positionals(1, 1)[0];
  RequireInput(p.Identify.SeriesFile);
  HoursFromFile(p.Identify);
  const TSelectOrderResult r = ElegirOrden(p, ctx);
  const std::string s = ToDisplayText(r.Table);
  std::fwrite(s.data(), 1, s.size(), stdout);
  return 0;
}

const TCliRegistrar reg({"select-order", "choose the filter order by AIC and BIC",
                         "usage: tamboril-cli select-order [OPTIONS] FILE\n"
                         "\n"
                         "Gaussianises the series of FILE once and estimates the fixed filter for\n"
                         "every order p = 1 .. N. For each order it reports the valid samples n,\n"
                         "the unexplained variance, ln det C of the residual correlation C and\n"
                         "  AIC = n ln det C + 2k,  BIC = n ln det C + k ln n,  k = ns^2 p,\n"
                         "and marks the orders that minimise each. Orders whose system is\n"
                         "singular are reported as such and skipped. Writes \"seleccion_orden.xlt\"\n"
                         "and prints the table; the gaussianisation report goes to standard error.\n"
                         "\n"
                         "  --max-order N      largest order tried (default 6)\n"
                         "and the options of 'identify' (--order is ignored).\n",
                         RunSelectOrder});

}  // namespace
}  // namespace tamboril::cli
