// tamboril-cli monthly-means FILE [--no-filter-below] [--threshold X]
#include "cli/cli.h"
#include "commands/commands.h"
#include "text/number_format.h"

namespace tamboril::cli {
namespace {

// Collects the command line into one parameter set and leaves the reading, averaging and writing
// to PromediosMensuales. The input path is checked before that call, and this function prints no
// result of its own.
int RunMonthlyMeans(TCliArgs& args, TCommandContext& ctx) {
  TMonthlyMeansParams p;
  const TOptionValues v = args.Take(OptionTableOf("monthly-means"));
  // The option is negative and the field positive: filtering is on unless the flag is present.
  p.FilterBelow = !v.Flag("--no-filter-below");
  // Passed on as text, unconverted, even when filtering is switched off.
  p.Threshold = v.Text("--threshold");
  p.SeriesFile = args.Positionals(1, 1)[0];
  RequireInput(p.SeriesFile);
  PromediosMensuales(p, ctx);
  return 0;
}

// Example of the rule for monthly files: in a series starting in November, value 3 belongs to
// January, November plus 3 - 1 months.
const std::string kHelp = HelpWithOptions(
    "monthly-means",
    "usage: tamboril-cli [-C DIR] monthly-means FILE [--no-filter-below]\n"
    "                    [--threshold X]\n"
    "\n"
    "Reads the series data file FILE and writes \"promedios_mensuales.xlt\":\n"
    "the date and time of the run, the file name, then one line per calendar\n"
    "month (1 ... 12) with the mean of each series' values in that month over\n"
    "all years (TAB-separated, three decimals), or \"-SIN VALOR-\" when a\n"
    "series has no value in the month. The month of each value follows from\n"
    "the file's start date and hours between samples; in a file of 12 points\n"
    "per cycle and 672 to 744 hours between samples, value k belongs to the\n"
    "start month plus k - 1 calendar months.\n"
    "\n");

const TCliRegistrar reg({"monthly-means", "mean of every series in each calendar month", kHelp.c_str(),
                         RunMonthlyMeans});

}  // namespace
}  // namespace tamboril::cli
