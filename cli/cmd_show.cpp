// tamboril-cli show MODEL
#include <cstdio>

#include "cli/cli.h"
#include "commands/model_summary.h"
#include "text/encoding.h"

namespace tamboril::cli {
namespace {

// Prints a readable description of a stored model. ResumenModelo builds the text from the one
// positional argument, and the converted text is written to standard output in one piece. No
// option table is consulted.
int RunShow(TCliArgs& args, TCommandContext& ctx) {
  const auto pos = args.Positionals(1, 1);
  // The result object is a temporary, but it lives to the end of this statement, and text then
  // owns the converted string.
  const std::string text = ToDisplayText(ResumenModelo(pos[0], ctx).Text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// Example for the radius: at 1.05 a state can grow about 12.6-fold in 52 steps. With seasonal
// filters the cycle's product decides: gains of 1.2 and 0.5 multiply to 0.6, so the state still
// shrinks.
const TCliRegistrar reg({"show", "what a CEGH model holds, and whether its filter is stable",
                         "usage: tamboril-cli [-C DIR] show MODEL\n"
                         "\n"
                         "Prints, in a few lines per part, what the CEGH synthesiser file MODEL\n"
                         "holds: its series and seasons, the step, the points of the deforming\n"
                         "functions and each series' range per season (min - max), the filter's\n"
                         "order and count, the matrix A (or, for one filter per season, a line\n"
                         "per filter) and B*Bt, and the stability of the filter: the spectral\n"
                         "radius of its companion matrix, one line \"radio espectral: X\" per\n"
                         "filter and, when the filters vary by season, \"radio espectral del\n"
                         "ciclo: X\" for their product over a cycle. A radius of 1 or more is\n"
                         "warned about on standard error: such a model explodes when\n"
                         "synthesised.\n",
                         RunShow});

}  // namespace
}  // namespace tamboril::cli
