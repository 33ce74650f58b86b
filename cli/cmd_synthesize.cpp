// tamboril-cli synthesize MODEL / validate SERIESFILE MODEL
#include <cstdio>

#include "cli/cli.h"
#include "text/translation.h"
#include "commands/commands.h"
#include "commands/netcdf_files.h"
#include "text/encoding.h"
#include "text/expression.h"

namespace tamboril::cli {
namespace {

// The options both commands share: the synthesis and the scenario set.
TSynthesizeParams ReadSynthOptions(const TOptionValues& v, TCommandContext& ctx) {
  // Only the fields common to both commands are filled here. The model file and the output names
  // are left to the callers, because their meaning depends on the command and on whether scenarios
  // are drawn.
  TSynthesizeParams p;
  p.Cycles = static_cast<int32_t>(v.Int("--cycles"));
  p.StartSeason = static_cast<int32_t>(v.Int("--start-season"));
  p.Warmup = static_cast<int32_t>(v.Int("--warmup"));
  p.Seed = v.Int("--seed");
  // An empty text means that no series file was named; RunSynthesize checks the file only when
  // this is not empty.
  p.FromSeries = v.Text("--from");
  // Zero stands for a single synthetic series. A positive count switches both commands to a
  // scenario set, which changes what -o means or whether it is allowed.
  p.Scenarios = v.Int("--scenarios");
  // The thread count goes into the context and not into the returned parameters, so calling this
  // function also changes ctx.
  ctx.Threads = static_cast<int32_t>(v.Int("--threads"));
  return p;
}

// Chooses between three outcomes: a single series, a scenario set as series data files, or a
// scenario set in one netCDF file. Combinations of options that contradict each other throw EUsage
// before any synthesis starts. Without -o, a scenario set leaves ScenarioDir at its initial value.
int RunSynthesize(TCliArgs& args, TCommandContext& ctx) {
  const TOptionValues v = args.Take(OptionTableOf("synthesize"));
  TSynthesizeParams p = ReadSynthOptions(v, ctx);
  p.SingleFile = v.Flag("--single-file");
  // The flag joins the scenarios of a set into one file, so without a set there is nothing to
  // join.
  if (p.SingleFile && p.Scenarios == 0) throw EUsage(Tr("option --single-file needs --scenarios"));
  // Example: --first 101 with --scenarios 50 asks for scenarios 101 to 150, since the last is K +
  // N - 1.
  p.FirstScenario = v.Int("--first");
  // -o names the directory of a scenario set.
  if (p.Scenarios == 0)
    p.Output = v.Text("-o");
  else if (v.Given("-o"))
    p.ScenarioDir = v.Text("-o");
  p.ModelFile = args.Positionals(1, 1)[0];
  // Given is tested and not the value, so an explicit --first is refused without a set even when
  // it equals the default.
  if (v.Given("--first") && p.Scenarios == 0) throw EUsage(Tr("option --first needs --scenarios"));
  RequireInput(p.ModelFile);
  // The start series is optional, but once named it is checked like the model, before the
  // synthesis begins.
  if (!p.FromSeries.empty()) RequireInput(p.FromSeries);
  // This branch returns by itself; falling through would draw the set a second time and write it
  // as series files.
  if (v.Given("--netcdf")) {
    if (p.Scenarios == 0) throw EUsage(Tr("option --netcdf needs --scenarios"));
    // --netcdf already names the output file, while these two choose a directory and a layout for
    // series data files.
    if (p.SingleFile || v.Given("-o")) throw EUsage(Tr("option --netcdf takes neither -o nor --single-file"));
    // The file name travels beside the parameters; the count, the first scenario and the start
    // series go inside p.
    const std::string out = SintetizarNetcdf(p, v.Text("--netcdf"), ctx);
    Note(TrFormat("Scenarios: %1 in %2", {std::to_string(p.Scenarios), out}));
    return 0;
  }
  // One call covers both remaining cases, and p.Scenarios tells them apart; the returned name is
  // used in either note.
  const std::string out = Sintetizar(p, ctx);
  if (p.Scenarios > 0)
    Note(TrFormat("Scenarios: %1 in %2", {std::to_string(p.Scenarios), out}));
  else
    Note(TrFormat("Synthetic series: %1", {out}));
  return 0;
}

// Synthesises from a model, compares the result with the history, and prints the summary that
// SintetizarYValidar returns. It uses the same shared reader as synthesize, so the synthesis
// options have the same meaning in both commands.
int RunValidate(TCliArgs& args, TCommandContext& ctx) {
  TValidateParams p;
  const TOptionValues v = args.Take(OptionTableOf("validate"));
  p.Synthesis = ReadSynthOptions(v, ctx);
  p.Threshold = v.Text("--threshold");
  // Converted here, unlike the threshold and the drought level, which stay text. A quantile that
  // is not a number therefore fails before the input files are checked.
  p.DroughtQuantile = EvalToReal(v.Text("--drought-quantile"));
  p.DroughtLevel = v.Text("--drought-level");
  p.MaxLag = static_cast<int32_t>(v.Int("--lags"));
  // A scenario set is not written: -o has nothing to name.
  if (p.Synthesis.Scenarios > 0 && v.Given("-o")) throw EUsage(TrFormat("unknown option %1", {"-o"}));
  // Only a single synthetic series is written to a file, so the output name is set for that case
  // alone.
  if (p.Synthesis.Scenarios == 0) p.Synthesis.Output = v.Text("-o");
  // The order matters: the history comes first and the model second. Exactly two arguments are
  // accepted, so both indices below exist.
  const auto pos = args.Positionals(2, 2);
  p.SeriesFile = pos[0];
  p.Synthesis.ModelFile = pos[1];
  RequireInput(p.SeriesFile);
  RequireInput(p.Synthesis.ModelFile);
  const std::string summary = SintetizarYValidar(p, ctx);
  const std::string s = ToDisplayText(summary);
  std::fwrite(s.data(), 1, s.size(), stdout);
  return 0;
}

// Example of the row rule for --single-file: with C = 2 cycles of P = 52 points each scenario
// takes 104 rows, so scenario 3 holds rows 2 * 104 + 1 = 209 to 3 * 104 = 312.
const std::string kSynthesizeHelp = HelpWithOptions(
    "synthesize",
    "usage: tamboril-cli [-C DIR] synthesize [OPTIONS] MODEL\n"
    "\n"
    "Runs the model forward as a simulator does (noise, filter output,\n"
    "deforming function of the season, state shift) and writes the\n"
    "synthetic series as a series data file.\n"
    "\n"
    "With --scenarios N it writes N scenarios into the directory -o DIR\n"
    "(default: the output directory), one series data file each:\n"
    "\"escenario_0001.txt\", \"escenario_0002.txt\" ...; with --first K they are\n"
    "scenarios K .. K + N - 1 of the set, \"escenario_K.txt\" ..., the very files\n"
    "the whole set holds under those names (a set drawn in parts by several\n"
    "jobs is the set drawn at once). With --single-file\n"
    "too, it writes them into one series data file, DIR/\"escenarios.txt\",\n"
    "one after another: scenario k holds rows (k - 1) * C * P + 1 to\n"
    "k * C * P (C cycles of P points per cycle), its first row at the\n"
    "season of every scenario's first, the rows numbered on from 1 to\n"
    "N * C * P and dated as one long series from the first scenario's start.\n"
    "With --netcdf FILE instead, it writes the set into one netCDF-4 file:\n"
    "the variable \"escenarios\" over (scenario, time, series), one compressed\n"
    "chunk per scenario, with the scenarios' numbers, the CF time of the\n"
    "points and the series' names.\n"
    "\n");

// Two subcommands are registered from here, each by an object of its own that must follow the help
// string it points into.
const TCliRegistrar reg1({"synthesize", "draw synthetic series from a stored CEGH model", kSynthesizeHelp.c_str(),
                          RunSynthesize});

// Example for reading the counts: the 5-95 % range leaves out 10 % of the scenarios, so with 52
// weekly seasons about 5 seasons outside it are to be expected even from a good model.
const std::string kValidateHelp = HelpWithOptions(
    "validate",
    "usage: tamboril-cli [-C DIR] validate [OPTIONS] SERIESFILE MODEL\n"
    "\n"
    "Synthesises series from MODEL and compares them with the history in\n"
    "SERIESFILE season by season: mean, standard deviation, skewness, the\n"
    "5, 50 and 95 % quantiles, the lag-1 autocorrelation and the lag-0\n"
    "cross-correlation of every pair of series. Writes \"validacion.xlt\"\n"
    "and the synthetic series, and prints the largest differences per\n"
    "series (location and spread in historical standard deviations).\n"
    "\n"
    "It also writes \"validacion_planificacion.xlt\": per series, droughts\n"
    "by run theory (events, mean and longest duration, mean and largest\n"
    "deficit, per season and on cycle totals), the sequent-peak storage for\n"
    "a yield of 50 to 90 % of the history's mean, the autocorrelation at\n"
    "lags 1 to L of the series standardised by season and the Hurst slope,\n"
    "the mean, deviation and lag-1 autocorrelation of cycle totals, the\n"
    "flow-duration curve, and the L-moments of cycle maxima and minima with\n"
    "the 10, 50 and 100-cycle levels of a GEV fitted by them (columns\n"
    "serie, grupo, estadistico, hist, sint).\n"
    "\n"
    "With --scenarios N it draws N scenarios of --cycles cycles each (the\n"
    "scenarios synthesize --scenarios writes with the same options), keeps\n"
    "them in memory without writing them, computes every statistic on\n"
    "each, and writes \"validacion_escenarios.xlt\": per series and season\n"
    "the historical value of each statistic beside the 5, 50 and 95 %\n"
    "points of its values across the scenarios (columns X_hist, X_p05,\n"
    "X_p50, X_p95), then for each the percentage of scenarios below the\n"
    "historical value (X_pct) and whether it lies within the 5-95 % range\n"
    "(X_dentro: 1 or 0), then the same for the cross-correlations. It prints,\n"
    "per series and statistic, in how many seasons the historical value\n"
    "lies outside the 5-95 % range: about 10 % of them for a model that\n"
    "reproduces the history and scenarios as long as the history.\n"
    "\"validacion_planificacion.xlt\" then holds hist, p05, p50, p95, the\n"
    "percentage of scenarios below the historical value (percentil_hist)\n"
    "and whether it lies within the 5-95 % range (dentro_5_95: 1 or 0); the\n"
    "summary counts, per series and group, the statistics outside it.\n"
    "\n");

const TCliRegistrar reg2({"validate", "synthesise and compare a model with the history", kValidateHelp.c_str(),
                          RunValidate});

}  // namespace
}  // namespace tamboril::cli
