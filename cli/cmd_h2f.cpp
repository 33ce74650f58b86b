// tamboril-cli h2f FILE
#include "cli/cli.h"
#include "commands/ucommands.h"

namespace tamboril::cli {
namespace {

// Runs the power spectrum command on exactly one file, and reports a false result as a usage error
// naming that file.
int RunH2f(TCliArgs& args) {
  const auto pos = args.Positionals(1, 1);
  if (!H2f(pos[0], OutputDir())) throw EUsage("no such file: " + pos[0]);
  return 0;
}

// The rows stop at a quarter of a cycle per time step: with n = 8 they run from k = 0 to 4, and
// the last stands for 4 / 16 = 0.25.
const TCliRegistrar reg({"h2f", "H2(f) power spectrum of every series of a file",
                         "usage: tamboril-cli [-C DIR] h2f FILE\n"
                         "\n"
                         "Removes the mean of every series of the series data file FILE, applies\n"
                         "a periodic Hann window and writes its power spectrum (series padded to\n"
                         "2n values) to \"h2f.xlt\": rows k = 0 .. n div 2, where k stands for\n"
                         "the frequency k/(2n) cycles per time step, one column per series.\n"
                         "\n"
                         "A missing FILE is a usage error (exit status 2).\n",
                         RunH2f});

}  // namespace
}  // namespace tamboril::cli
