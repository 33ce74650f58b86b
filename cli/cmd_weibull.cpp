// tamboril-cli weibull MODEL (not in the earlier configuration, which has no
// Weibull re-fitting: there the subcommand is unknown, a usage error).
#include "cli/cli.h"
#include "commands/commands.h"
#include "core/configuration.h"
#include "core/errors.h"

namespace tamboril::cli {
namespace {

// Fits Weibull distributions to a model's deforming functions, as a subcommand that exists only
// when the configuration enables it. RunWeibull checks the file and hands over to Weibullizar; the
// initialiser below decides whether it can be reached.
int RunWeibull(TCliArgs& args, TCommandContext& ctx) {
  const auto pos = args.Positionals(1, 1);
  RequireInput(pos[0]);
  Weibullizar(pos[0], ctx);
  return 0;
}

// The lambda is called on the spot, so registration happens while globals are initialised; the
// variable exists only to carry that call.
[[maybe_unused]] const bool registered = [] {
  // Outside a template the discarded branch is still compiled, so its contents must stay valid in
  // every configuration.
  if constexpr (kConfiguration.WeibullCommand) {
    // Static, so that the registrar outlives the lambda; a plain local would be destroyed on
    // return.
    static const TCliRegistrar reg(
        {"weibull", "Weibull shape and scale of every deforming function of a model",
         "usage: tamboril-cli [-C DIR] weibull MODEL\n"
         "\n"
         "Reads the CEGH synthesiser file MODEL (or its cache) and fits, for every\n"
         "series and every step of the cycle, a Weibull distribution to the points\n"
         "of its deforming function by least squares on the Weibull probability\n"
         "plot. Writes \"weibullizator.xlt\": the line \"CEGH:\" and MODEL, then per\n"
         "series an empty line, \"serie: NAME\", the header \"j k lambda\" and one\n"
         "line per step with the shape k and the scale lambda (TAB-separated).\n"
         "\n"
         "A deforming function with a point at or below 0 ends the command with\n"
         "the floating-point error of its logarithm; equal points cannot be fitted.\n",
         RunWeibull});
  }
  return true;
}();

}  // namespace
}  // namespace tamboril::cli
