// tamboril-cli hurst FILE
#include "cli/cli.h"
#include "commands/commands.h"
#include "core/errors.h"
#include "text/number_format.h"

namespace tamboril::cli {
namespace {

// Runs the Hurst analysis on one series file and reports each slope on standard error. The
// threshold is taken out first, then the file name is checked; Hurst writes its table and fills a
// vector, which is printed only after the run is known to have produced files.
int RunHurst(TCliArgs& args, TCommandContext& ctx) {
  const std::string threshold = args.RealText("--threshold", "-1111");
  const auto pos = args.Positionals(1, 1);
  RequireInput(pos[0]);
  std::vector<THurstSlope> slopes;
  // The result tells success from failure, not the slopes: an empty list of files throws before
  // the loop below.
  if (Hurst(pos[0], ctx, nullptr, threshold, &slopes).empty())
    throw Exception("No puedo abrir el archivo: " + pos[0]);
  for (size_t i = 0; i < slopes.size(); ++i) {
    const THurstSlope& h = slopes[i];
    // Numbers start at 1, and a series without a fit gets the text instead of its Slope value.
    Note("Hurst serie " + std::to_string(i + 1) + " " + h.Name + ": pendiente " +
         (h.Fitted ? FormatGeneral(h.Slope, 6) : std::string("SIN AJUSTE")));
  }
  return 0;
}

// By the halving described here, 64 values give blocks of 64, 32, 16 and 8, enough for a line; 8
// values give a single size and so no fit.
const TCliRegistrar reg({"hurst", "rescaled-range (Hurst) analysis of every series of a file",
                         "usage: tamboril-cli [-C DIR] hurst [--threshold X] FILE\n"
                         "\n"
                         "Estimates the Hurst exponent of every series of the series data file\n"
                         "FILE by rescaled-range analysis over block sizes halving from the whole\n"
                         "series down to 8 values, and writes \"hurst.xlt\": the slope and\n"
                         "intercept of each series' log2(R/S) against log2(m) line, then the\n"
                         "log-log points. A series with fewer than two block sizes gets\n"
                         "\"SIN AJUSTE (menos de dos niveles)\" instead of a fit. Each series'\n"
                         "slope is also printed on standard error.\n"
                         "\n"
                         "The analysis takes every value as data: a warning on standard error\n"
                         "counts, per series, the values at or below the gap threshold.\n"
                         "\n"
                         "  --threshold X      gap threshold of that warning (default -1111)\n"
                         "\n"
                         "A missing FILE fails with \"No puedo abrir el archivo: FILE\" (exit 1).\n",
                         RunHurst});

}  // namespace
}  // namespace tamboril::cli
