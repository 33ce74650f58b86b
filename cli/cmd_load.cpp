// tamboril-cli load FILE: the window's "Leer datos básicos" with a summary.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "commands/commands.h"
#include "model/series_file.h"

namespace tamboril::cli {
namespace {

// Reads a series data file and prints a summary of it. RunLoad puts the thread count into the
// context before handing it to LeerDatosBasicos, then passes the loaded series to SeriesSummary
// and its text to Print. Print writes by length, so a percent sign in a series name is output as
// it stands and not taken for a format.
void Print(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

int RunLoad(TCliArgs& args, TCommandContext& ctx) {
  ctx.Threads = static_cast<int32_t>(args.Take(OptionTableOf("load")).Int("--threads"));
  const auto pos = args.Positionals(1, 1);
  RequireInput(pos[0]);
  // The pointer owns the series until the function returns, so the reference given to
  // SeriesSummary stays valid throughout that call.
  const std::unique_ptr<TSeriesDeDatos> s = LeerDatosBasicos(pos[0], ctx);
  Print(SeriesSummary(*s));
  return 0;
}

// A hex escape swallows every hex digit after it. Here "s" and "n" end the escapes; a following
// letter from a to f would need the literal split in two.
const std::string kHelp = HelpWithOptions(
    "load",
    "usage: tamboril-cli [-C DIR] load [--threads N] FILE\n"
    "\n"
    "Reads the series data file FILE as the window's \"Leer datos b\xC3\xA1sicos\"\n"
    "does and prints a summary on standard output:\n"
    "\n"
    "  format version: V          0 for a file without the version line\n"
    "  series: N\n"
    "  start date: YYYY-MM-DD hh:mm:ss\n"
    "  hours between samples: H\n"
    "  points: P                  samples in every series\n"
    "  points per cycle: C        seasons of the cycle (52 weekly, 12 monthly)\n"
    "  serie I<TAB>NAME<TAB>KIND<TAB>min X<TAB>mean X<TAB>max X\n"
    "\n"
    "one line per series, KIND being SALIDA or ENTRADA. The minimum, mean\n"
    "and maximum are taken over the values above -1111 (lower values are\n"
    "gaps); a series without such values shows \"sin valores\" instead.\n"
    "Figures use the user's decimal separator; FILE is read with \".\".\n"
    "\n",
    "\n"
    "Writes no file. Fails with exit status 1 and the reader's message\n"
    "(\"No puedo abrir el archivo: FILE\", \"Error leyendo l\xC3\xADnea: N\").\n");

const TCliRegistrar reg({"load", "read a series data file and print a summary of it", kHelp.c_str(), RunLoad});

}  // namespace
}  // namespace tamboril::cli
