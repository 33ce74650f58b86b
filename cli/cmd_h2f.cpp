// tamboril-cli h2f FILE
#include "cli/cli.h"
#include "commands/commands.h"
#include "core/errors.h"

namespace tamboril::cli {
namespace {

// Runs the power spectrum on one series file: the threshold is taken out before the file name is
// checked, and an empty result from H2f is turned into an error.
int RunH2f(TCliArgs& args, TCommandContext& ctx) {
  const std::string threshold = args.RealText("--threshold", "-1111");
  const auto pos = args.Positionals(1, 1);
  RequireInput(pos[0]);
  // A missing file has already failed in RequireInput; this covers a run that ends without written
  // files.
  if (H2f(pos[0], ctx, nullptr, threshold).empty()) throw Exception("No puedo abrir el archivo: " + pos[0]);
  return 0;
}

// To read the rows described here: for n = 100 the series is padded to 200 values, so row k = 10
// is 10/200 = 0.05 cycles per step, a period of 20 steps.
const TCliRegistrar reg({"h2f", "H2(f) power spectrum of every series of a file",
                         "usage: tamboril-cli [-C DIR] h2f [--threshold X] FILE\n"
                         "\n"
                         "Removes the mean of every series of the series data file FILE, applies\n"
                         "a periodic Hann window and writes its power spectrum (series padded to\n"
                         "2n values) to \"h2f.xlt\": rows k = 0 .. n div 2, where k stands for\n"
                         "the frequency k/(2n) cycles per time step, one column per series.\n"
                         "\n"
                         "The analysis takes every value as data: a warning on standard error\n"
                         "counts, per series, the values at or below the gap threshold.\n"
                         "\n"
                         "  --threshold X      gap threshold of that warning (default -1111)\n"
                         "\n"
                         "A missing FILE fails with \"No puedo abrir el archivo: FILE\" (exit 1).\n",
                         RunH2f});

}  // namespace
}  // namespace tamboril::cli
