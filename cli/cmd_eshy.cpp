// tamboril-cli eshy FILE: "Generar Eshy".
#include <string>

#include "cli/cli.h"
#include "cli/identify_options.h"
#include "commands/commands.h"

namespace tamboril::cli {
namespace {

// Generates the derived series and their models from one series file. The identification options
// and the ESHY order are read first, then the file name is stored and checked, and two helpers
// complete the options before GenerarEshy does the work.
int RunEshy(TCliArgs& args, TCommandContext& ctx) {
  TEshyParams p;
  const TOptionValues v = args.Take(OptionTableOf("eshy"));
  // Assigns the whole Identify struct, so it must come before SeriesFile is set; the other way
  // round it would overwrite the file name.
  p.Identify = ReadIdentifyOptions(v, ctx);
  p.EshyOrder = v.Text("--eshy-order");
  p.Identify.SeriesFile = args.Positionals(1, 1)[0];
  RequireInput(p.Identify.SeriesFile);
  // This and the next helper work on the filled-in Identify struct, so they follow the options,
  // the file name and the check that the file exists.
  HoursFromFile(p.Identify);
  OverlappingFromCycle(p.Identify);
  GenerarEshy(p, ctx);
  return 0;
}

const std::string kHelp = HelpWithOptions(
    "eshy",
    "usage: tamboril-cli [-C DIR] eshy [OPTIONS] FILE\n"
    "\n"
    "\"Generar Eshy\": for H = 1 ... N appends to the series of FILE the derived series\n"
    "H_<H> (moving mean over H points of a weighted sum of the first three series),\n"
    "writes it as <name>serie_LikeESHY_H_<H>.txt and identifies on it the model\n"
    "CEGH_<name>_LikeESHY_H_<H>.txt, whose single reduced variable follows the derived\n"
    "series (<name> is FILE's own name, without its directory). With --variable each\n"
    "pass writes \"SintetizadorCEGH_mc.txt\" instead. Every pass also writes the\n"
    "tables of identify (\"series_gaussianas.xlt\", \"Matriz_XXt.xlt\", \"btb.xlt\"\n"
    "or \"descuadre.xlt\"; with --variable its per-season tables, such as\n"
    "\"mxxt_<season>.xlt\"), the last pass's left in place. Outputs go into the\n"
    "current directory (or DIR); standard output carries the variance reports.\n"
    "\n"
    "Options (defaults in parentheses, as in the window):\n");

const TCliRegistrar reg({"eshy", "generate the ESHY-like models (\"Generar Eshy\")", kHelp.c_str(), RunEshy});

}  // namespace
}  // namespace tamboril::cli
