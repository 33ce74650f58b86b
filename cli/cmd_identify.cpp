// tamboril-cli identify FILE: "Crear modelo CEGH".
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "text/translation.h"
#include "cli/identify_options.h"
#include "commands/commands.h"
#include "text/number_format.h"

namespace tamboril::cli {
namespace {

// Runs the identification of a CEGH model from the command line. The options become the window's
// texts, the step and the overlap are completed from the series file where they were not given,
// and CrearModeloCEGH does the work. The model's name then goes out through Note and the
// unexplained variance to standard output. SeriesFile must be set before the two completing
// helpers, since both open that file.
int RunIdentify(TCliArgs& args, TCommandContext& ctx) {
  TIdentifyTexts p = ReadIdentifyOptions(args.Take(OptionTableOf("identify")), ctx);
  p.SeriesFile = args.Positionals(1, 1)[0];
  RequireInput(p.SeriesFile);
  // Both helpers return at once when their text is already filled, so an explicit --hours or
  // --overlapping wins over the file.
  HoursFromFile(p);
  OverlappingFromCycle(p);
  const TIdentifyResult r = CrearModeloCEGH(p, ctx);
  // Declared outside the block because the text has to outlive the format scope, which ends before
  // the note is composed.
  std::string value;
  {
    TStandardFormatsScope standard;  // '.' whatever the user's separator
    value = FormatGeneral(r.Unexplained, 15);
  }
  Note(TrFormat("model: %1", {r.ModelFile}));
  // This must stay the last output: the help promises the figure as the last line.
  std::printf("%s\n", value.c_str());
  return 0;
}

const std::string kHelp = HelpWithOptions(
    "identify",
    "usage: tamboril-cli [-C DIR] identify [OPTIONS] FILE\n"
    "\n"
    "\"Crear modelo CEGH\": identifies a CEGH model from the series data file FILE.\n"
    "Files written into the current directory (or DIR):\n"
    "  series_gaussianas.xlt     the gaussianised series\n"
    "  Matriz_XXt.xlt            the lag covariances of the fixed filter\n"
    "  btb.xlt                   B B' (B method 0), or descuadre.xlt (B methods 1, 2)\n"
    "  SintetizadorCEGH.txt      the model\n"
    "With --variable, one filter per season instead of Matriz_XXt.xlt, btb.xlt\n"
    "and SintetizadorCEGH.txt:\n"
    "  covarianzas_XX0.xlt       the lag-0 covariances of every season\n"
    "  mxxt_<season>.xlt, mxxst_<season>.xlt, myyt_<season>.xlt\n"
    "                            the covariance matrices of each season 1 .. P\n"
    "  mab.xlt, matricesA.xlt, matricesB.xlt   the filters of every season\n"
    "  SintetizadorCEGH_mc.txt   the model\n"
    "Standard output: the variance report of the gaussianised series, then, as the\n"
    "last line, the variance the filter leaves unexplained (15 significant digits).\n"
    "\n"
    "Options (defaults in parentheses, as in the window):\n");

// kHelp has to be defined above this object, since globals of one source file are initialised in
// order of definition.
const TCliRegistrar reg({"identify", "identify a CEGH model (\"Crear modelo CEGH\")", kHelp.c_str(), RunIdentify});

}  // namespace
}  // namespace tamboril::cli
