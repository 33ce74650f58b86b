// tamboril-cli import-netcdf FILE --var NAME (--point LAT,LON | --box S,N,W,E)
#include <string>

#include "cli/cli.h"
#include "commands/netcdf_files.h"
#include "text/translation.h"

namespace tamboril::cli {
namespace {

// Converts variables of a netCDF file into a series data file. The options are copied into one
// parameter set, rules between them are checked, and ImportarNetcdf does the conversion and
// returns the name that is reported. The option rules are tested before the input file, so a wrong
// command line is reported first.
int RunImport(TCliArgs& args, TCommandContext& ctx) {
  TNetcdfImportParams p;
  const TOptionValues v = args.Take(OptionTableOf("import-netcdf"));
  p.Variables = v.Text("--var");
  p.Points = v.Text("--point");
  p.Box = v.Text("--box");
  p.Output = v.Text("-o");
  p.PointsPerCycle = static_cast<int32_t>(v.Int("--points-per-cycle"));
  p.NetcdfFile = args.Positionals(1, 1)[0];
  // Testing the text and not Given also refuses a --var whose value is empty.
  if (p.Variables.empty()) throw EUsage(Tr("option --var is required"));
  // Equality catches both wrong cases at once: neither option given, or both.
  if (v.Given("--point") == v.Given("--box")) throw EUsage(Tr("give one of --point and --box"));
  RequireInput(p.NetcdfFile);
  // The import runs while the note's argument is being built, so nothing is announced if it
  // throws.
  Note(TrFormat("Series file: %1", {ImportarNetcdf(p, ctx)}));
  return 0;
}

// Worked figures for the points per cycle: 8760 hours over a 24-hour step give 365, and 8640 over
// 24 give 360 in a 360_day calendar. A week would give 8760 / 168 = 52.14, which is why it is
// fixed at 52.
const std::string kHelp = HelpWithOptions(
    "import-netcdf",
    "usage: tamboril-cli [-C DIR] import-netcdf --var NAME (--point LAT,LON | --box S,N,W,E)\n"
    "                    [OPTIONS] FILE\n"
    "\n"
    "Reads variables of a CF netCDF file (dimensions time, latitude and\n"
    "longitude; any other of length 1) and writes a series data file (format\n"
    "version 2): one series per variable and point, the value of the nearest\n"
    "grid point (named VAR, or VAR_LAT_LON with several points), or with\n"
    "--box the mean over the grid points of the box weighted by the cosine\n"
    "of their latitude. Missing values (_FillValue, missing_value, NaN) are\n"
    "gaps (-1111); packed values are unpacked (scale_factor, add_offset).\n"
    "\n"
    "Time is CF: \"UNIT since DATE\" (seconds, minutes, hours, days) in the\n"
    "standard (gregorian, proleptic_gregorian), noleap (365_day) or 360_day\n"
    "calendar. Data regular in months are monthly, quarterly or yearly (730,\n"
    "2190 or 8760 hours between samples, 12, 4 or 1 points per cycle, dated\n"
    "on the first of their month); other data step by a whole number of\n"
    "hours, with 52 points per cycle for a week, else the hours of the\n"
    "calendar's year over the step (365 daily, 360 daily in 360_day). A\n"
    "missing time step is a row of gaps. A series file has no calendar: its\n"
    "points are dated from the first one by the step, so noleap and 360_day\n"
    "daily data keep 365 or 360 points to a cycle while their later dates are\n"
    "counted in the standard calendar.\n"
    "\n"
    "Options:\n");

const TCliRegistrar reg({"import-netcdf", "convert variables of a CF netCDF file into a series data file",
                         kHelp.c_str(), RunImport});

}  // namespace
}  // namespace tamboril::cli
