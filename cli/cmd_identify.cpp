// tamboril-cli identify FILE: "Crear modelo CEGH".
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/identify_options.h"
#include "commands/commands.h"
#include "text/number_format.h"

namespace tamboril::cli {
namespace {

int RunIdentify(TCliArgs& args, TCommandContext& ctx) {
  TIdentifyTexts p = ReadIdentifyOptions(args.Take(OptionTableOf("identify")), ctx);
  p.SeriesFile = args.Positionals(1, 1)[0];
  RequireInput(p.SeriesFile);
  HoursFromFile(p);
  OverlappingFromCycle(p);
  const TIdentifyResult r = CrearModeloCEGH(p, ctx);
  std::string value;
  {
    TStandardFormatsScope standard;  // '.' whatever the user's separator
    value = FormatGeneral(r.Unexplained, 15);
  }
  Note("modelo: " + r.ModelFile);
  std::printf("%s\n", value.c_str());
  return 0;
}

const std::string kHelp = HelpWithOptions(
    "identify",
    "usage: tamboril-cli [-C DIR] identify [OPTIONS] FILE\n"
    "\n"
    "\"Crear modelo CEGH\": identifies a CEGH model from the series data file FILE and\n"
    "writes \"series_gaussianas.xlt\", \"Matriz_XXt.xlt\", \"btb.xlt\" (B method 0) and\n"
    "\"SintetizadorCEGH.txt\" into the current directory (or DIR). With --variable it\n"
    "estimates one filter per season and writes \"SintetizadorCEGH_mc.txt\" with the\n"
    "tables \"mab.xlt\", \"matricesA.xlt\" and \"matricesB.xlt\".\n"
    "Standard output: the variance report of the gaussianised series, then, as the\n"
    "last line, the variance the filter leaves unexplained (15 significant digits).\n"
    "\n"
    "Options (defaults in parentheses, as in the window):\n");

const TCliRegistrar reg({"identify", "identify a CEGH model (\"Crear modelo CEGH\")", kHelp.c_str(), RunIdentify});

}  // namespace
}  // namespace tamboril::cli
