// tamboril-cli hurst / autoco / h2f FILE: the analyses of every series of a
// series data file, which differ only in what they compute and write.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "text/translation.h"
#include "commands/commands.h"
#include "core/errors.h"
#include "text/number_format.h"

namespace tamboril::cli {
namespace {

// Runs the three per-series analyses from one table, so that a single template serves all the
// subcommands. At start-up the static registrars hand over each entry's name, summary, help and
// its own instance of the template. When a command runs, that instance takes the threshold out of
// the arguments, checks the one file name and calls the entry's function pointer. Slopes come back
// through a vector that the Hurst entry alone fills.
struct TAnalysis {
  const char* Name;
  const char* Summary;
  const char* Description;  // the paragraph after the usage line
  /// Runs the analysis; `slopes` is for Hurst only.
  TWrittenFiles (*Run)(TCommandContext& ctx, const std::string& file, const std::string& threshold,
                       std::vector<THurstSlope>* slopes);
};

// The order is fixed: the help array and the registrars below refer to these entries by index. The
// lambdas capture nothing, which lets them convert to the plain function pointer Run.
const TAnalysis kAnalyses[] = {
    {"hurst", "rescaled-range (Hurst) analysis of every series of a file",
     "Estimates the Hurst exponent of every series of the series data file\n"
     "FILE by rescaled-range analysis over block sizes halving from the whole\n"
     "series down to 8 values, and writes \"hurst.xlt\": the slope and\n"
     "intercept of each series' log2(R/S) against log2(m) line, then the\n"
     "log-log points. A series with fewer than two block sizes gets\n"
     "\"SIN AJUSTE (menos de dos niveles)\" instead of a fit. Each series'\n"
     "slope is also printed on standard error.\n",
     [](TCommandContext& ctx, const std::string& file, const std::string& threshold, std::vector<THurstSlope>* slopes) {
       return Hurst(file, ctx, nullptr, threshold, slopes);
     }},
    {"autoco", "autocovariance of every series of a file",
     "Computes the biased sample autocovariance (divisor n at every lag) of\n"
     "every series of the series data file FILE at lags 0 .. n-1 and writes\n"
     "\"autoco.xlt\": one row per lag, one column per series.\n",
     [](TCommandContext& ctx, const std::string& file, const std::string& threshold, std::vector<THurstSlope>*) {
       return Autoco(file, ctx, nullptr, threshold);
     }},
    {"h2f", "H2(f) power spectrum of every series of a file",
     "Removes the mean of every series of the series data file FILE, applies\n"
     "a periodic Hann window and writes its power spectrum (series padded to\n"
     "2n values) to \"h2f.xlt\": rows k = 0 .. n div 2, where k stands for\n"
     "the frequency k/(2n) cycles per time step, one column per series.\n",
     [](TCommandContext& ctx, const std::string& file, const std::string& threshold, std::vector<THurstSlope>*) {
       return H2f(file, ctx, nullptr, threshold);
     }},
};

template <size_t I>
int RunAnalysis(TCliArgs& args, TCommandContext& ctx) {
  const TAnalysis& a = kAnalyses[I];
  // Options go first, since Positionals rejects any option still left in the arguments.
  const std::string threshold = args.Take(OptionTableOf(a.Name)).Text("--threshold");
  const auto pos = args.Positionals(1, 1);
  RequireInput(pos[0]);
  std::vector<THurstSlope> slopes;
  // RequireInput has already stopped a missing file or a directory, so this catches a run that
  // wrote nothing and turns it into an error exit.
  if (a.Run(ctx, pos[0], threshold, &slopes).empty()) throw Exception("No puedo abrir el archivo: " + pos[0]);
  // The vector stays empty for autoco and h2f, so they print no slopes.
  for (size_t i = 0; i < slopes.size(); ++i) {
    const THurstSlope& h = slopes[i];
    // Series are numbered from 1: index 0 is shown as series 1. The slope is read only when Fitted
    // is set.
    Note(TrFormat("Hurst series %1 %2: slope %3", {std::to_string(i + 1), h.Name,
                                                    h.Fitted ? FormatGeneral(h.Slope, 6) : Tr("NOT FITTED")}));
  }
  return 0;
}

// Name also selects the option table, so it must match the table's command name.
std::string HelpText(const TAnalysis& a) {
  return HelpWithOptions(a.Name,
                         std::string("usage: tamboril-cli [-C DIR] ") + a.Name + " [--threshold X] FILE\n\n" +
                             a.Description +
                             "\n"
                             "The analysis takes every value as data: a warning on standard error\n"
                             "counts, per series, the values at or below the gap threshold.\n"
                             "\n",
                         "\n"
                         "A missing FILE fails with \"No puedo abrir el archivo: FILE\" (exit 1).\n");
}

// Static strings own the help text, because TCliCommand keeps bare pointers. They stand above the
// registrars since objects in one source file are initialized from top to bottom; c_str() must not
// be taken earlier.
const std::string kHelps[] = {HelpText(kAnalyses[0]), HelpText(kAnalyses[1]), HelpText(kAnalyses[2])};

// Index and template argument must agree, or a command would run another entry's analysis.
const TCliRegistrar hurst({kAnalyses[0].Name, kAnalyses[0].Summary, kHelps[0].c_str(), RunAnalysis<0>});
const TCliRegistrar autoco({kAnalyses[1].Name, kAnalyses[1].Summary, kHelps[1].c_str(), RunAnalysis<1>});
const TCliRegistrar h2f({kAnalyses[2].Name, kAnalyses[2].Summary, kHelps[2].c_str(), RunAnalysis<2>});

}  // namespace
}  // namespace tamboril::cli
