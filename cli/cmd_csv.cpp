// tamboril-cli import-csv FILE.csv / export-csv SERIESFILE
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/cli.h"
#include "text/translation.h"
#include "commands/csv_files.h"

namespace tamboril::cli {
namespace {

// Converts between CSV tables and series files, one handler for each direction. Both fill a
// parameter struct from the option table, take the single file name and refuse equal delimiter and
// decimal characters before any work begins. Import reports the written file's name on standard
// error, and so does export, unless its output is "-": then the table goes through a temporary
// directory to standard output.
int RunImport(TCliArgs& args, TCommandContext& ctx) {
  TCsvImportParams p;
  const TOptionValues v = args.Take(OptionTableOf("import-csv"));
  p.Output = v.Text("-o");
  p.PointsPerCycle = static_cast<int32_t>(v.Int("--points-per-cycle"));
  // Character options arrive as whole numbers holding the character's code, hence the cast: a
  // comma comes as 44.
  p.Delimiter = static_cast<char>(v.Int("--delimiter"));
  p.Decimal = static_cast<char>(v.Int("--decimal"));
  p.MaxGapRatio = v.Int("--max-gap-ratio");
  p.CsvFile = args.Positionals(1, 1)[0];
  // With a comma in both roles, "1,5" could be one number or two cells.
  if (p.Delimiter == p.Decimal) throw EUsage(Tr("--delimiter and --decimal must differ"));
  // The import runs while the argument is being built, so nothing is noted if it throws.
  Note(TrFormat("Series file: %1", {ImportarCsv(p, ctx)}));
  return 0;
}

int RunExport(TCliArgs& args, TCommandContext& ctx) {
  TCsvExportParams p;
  const TOptionValues v = args.Take(OptionTableOf("export-csv"));
  p.Output = v.Text("-o");
  p.Delimiter = static_cast<char>(v.Int("--delimiter"));
  p.Decimal = static_cast<char>(v.Int("--decimal"));
  p.Threshold = v.Text("--threshold");
  p.SeriesFile = args.Positionals(1, 1)[0];
  if (p.Delimiter == p.Decimal) throw EUsage(Tr("--delimiter and --decimal must differ"));
  // "-" is handled here and replaced by a real file name before ExportarCsv is called.
  if (p.Output == "-") {
    // Standard output: the table is written whole into a private directory
    // (so that a failure leaves nothing half-printed), then copied out.
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. The six X's must stay at the end, as mkdtemp
    // requires.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tamboril-csv-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so from here on dir holds the real name; the
    // directory is open to its owner only.
    if (!::mkdtemp(dir.data())) throw EInOutError("No puedo crear el directorio: " + dir);
    // A separate context directs the output into the temporary directory instead of the user's;
    // the formats are copied so that the export uses the same ones.
    TCommandContext quiet(dir);
    quiet.Formats = ctx.Formats;
    p.Output = "tabla.csv";
    // Declared outside the try block because the text must outlive the file and its directory.
    std::string text;
    try {
      const std::string file = ExportarCsv(p, quiet);
      std::ifstream in(file, std::ios::binary);
      if (!in) throw EInOutError("No puedo abrir el archivo: " + file);
      // Read in binary mode, so the CR LF line ends reach standard output as written.
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      std::remove(file.c_str());
    } catch (...) {
      // Cleans up on any exception, then rethrows the same one so that main() still sees its type.
      std::filesystem::remove_all(dir);
      throw;
    }
    // Removed before printing, so trouble with standard output cannot leave the directory behind.
    std::filesystem::remove_all(dir);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  Note(TrFormat("CSV: %1", {ExportarCsv(p, ctx)}));
  return 0;
}

const std::string kImportHelp = HelpWithOptions(
    "import-csv",
    "usage: tamboril-cli [-C DIR] import-csv [OPTIONS] FILE.csv\n"
    "\n"
    "Reads a CSV table (RFC 4180 quoting) whose header row names the\n"
    "columns, whose first column holds the dates and whose other columns\n"
    "are series, and writes a series data file (format version 2).\n"
    "\n"
    "Dates are ISO 8601: YYYY-MM-DD, YYYY-MM, YYYY, or a date and time\n"
    "YYYY-MM-DD HH:MM[:SS] (also with T, Z or an offset such as +01:00).\n"
    "They must rise and be regularly spaced: monthly, quarterly and yearly\n"
    "data step by calendar months (same day of the month, or the last day\n"
    "of each month), other data by a fixed number of hours. A missing row\n"
    "or an empty / NA cell becomes a gap (-1111). The step gives the hours\n"
    "between samples (730 for a month) and the points per cycle: 12\n"
    "monthly, 4 quarterly, 1 yearly, 52 weekly, 365 daily, 8760 hourly.\n"
    "A bad table (ragged rows, unreadable dates, irregular spacing, text\n"
    "in a number column, more missing rows than --max-gap-ratio times the\n"
    "rows present) fails with its line and column.\n"
    "\n"
    "Options:\n",
    "\n"
    "Series names lose the characters a series file cannot hold in a name\n"
    "(blank, TAB, comma, semicolon), which become '_'.\n");

// Two registrars share this source file, one for each subcommand.
const TCliRegistrar reg1({"import-csv", "convert a CSV table of dated series into a series data file",
                          kImportHelp.c_str(), RunImport});

const std::string kExportHelp = HelpWithOptions(
    "export-csv",
    "usage: tamboril-cli [-C DIR] export-csv [OPTIONS] SERIESFILE\n"
    "\n"
    "Writes the series of SERIESFILE as CSV: a header row \"fecha\" and the\n"
    "series names, then one row per point with its ISO 8601 date (and time\n"
    "when any point has one) and the values, gaps as empty cells. Monthly,\n"
    "quarterly and yearly files step by calendar months. Line ends are CR LF.\n"
    "\n"
    "Options:\n");

const TCliRegistrar reg2({"export-csv", "write a series data file as a CSV table", kExportHelp.c_str(), RunExport});

}  // namespace
}  // namespace tamboril::cli
