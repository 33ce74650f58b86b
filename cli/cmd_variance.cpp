// tamboril-cli variance-test MODEL
#include "cli/cli.h"
#include "commands/commands.h"

namespace tamboril::cli {
namespace {

// Measures the variance that a model's linear filter produces when it runs on its own noise. The
// model file is checked, a progress callback is put into the context, and TestVarianza does the
// run. The callback must be in place before that call, because the context is how it gets there.
int RunVariance(TCliArgs& args, TCommandContext& ctx) {
  const auto pos = args.Positionals(1, 1);
  RequireInput(pos[0]);
  TCliProgress progress("variance-test");
  ctx.Progress = [&](double f) { progress(f); };
  TestVarianza(pos[0], ctx);
  return 0;
}

// The mean square serves as the variance because the filter's output has mean zero. Example with
// one series: A = 0.6 and B = 0.8 give 0.64 / (1 - 0.36) = 1, so a figure near 1 means that unit
// variance is kept.
const TCliRegistrar reg({"variance-test", "variance of a model's free-running linear filter in Gaussian space",
                         "usage: tamboril-cli [-C DIR] variance-test MODEL\n"
                         "\n"
                         "Reads the CEGH synthesiser file MODEL (or its cache) and lets its linear\n"
                         "filter Y = A X + B R run with fresh standard-normal noise from zero:\n"
                         "1000 warm-up steps, then 1,000,000 steps in which the square of every\n"
                         "output is accumulated. Prints on standard output the line\n"
                         "\"#Varianza de las series sint\xC3\xA9ticas.\" and one line \"ys[i]: \" with the\n"
                         "mean square of series i per row of A. A model with one filter per step\n"
                         "runs its first filter in every step. No file is written; the same model\n"
                         "always gives the same figures (its noise starts from a fixed seed).\n"
                         "Progress goes to standard error when it is a terminal.\n",
                         RunVariance});

}  // namespace
}  // namespace tamboril::cli
