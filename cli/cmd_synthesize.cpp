// tamboril-cli synthesize MODEL / validate SERIESFILE MODEL
#include <climits>
#include <cstdio>

#include "cli/cli.h"
#include "commands/commands.h"
#include "text/encoding.h"

namespace tamboril::cli {
namespace {

#define SYNTH_OPTIONS                                                                 \
  "  --cycles N         cycles to write (default 100; per scenario with --scenarios)\n" \
  "  --start-season S   season of the first value drawn (default 1; with --from the\n" \
  "                     seasons continue from the end of the history)\n"           \
  "  --warmup N         cycles drawn and discarded first (default 10, or 0 with\n"    \
  "                     --from)\n"                                                    \
  "  --seed S           seed of the model's Gaussian source (default 31, the\n"       \
  "                     model's own); with --scenarios, the seed of the set\n"       \
  "  --from SERIESFILE  start the filter state from the end of a historical file\n"   \
  "                     instead of zeros; the output starts after its last date\n"

#define SCENARIO_OPTIONS                                                              \
  "  --scenarios N      draw a set of N independent scenarios instead of one\n"      \
  "                     series: scenario k comes from its own random stream of\n"     \
  "                     (seed, k), so it is the same whatever N and whatever the\n"   \
  "                     number of threads; each scenario starts from the same state\n" \
  "                     (zeros and the warm-up, or the end of --from) and season\n"   \
  "  --threads N        threads drawing the scenarios, 0 for every core (0)\n"

TSynthesizeParams ReadSynthOptions(TCliArgs& args, TCommandContext& ctx) {
  TSynthesizeParams p;
  p.Cycles = static_cast<int32_t>(args.IntIn("--cycles", p.Cycles, 1, INT32_MAX));
  p.StartSeason = static_cast<int32_t>(args.IntIn("--start-season", p.StartSeason, 1, INT32_MAX));
  p.Warmup = static_cast<int32_t>(args.IntIn("--warmup", p.Warmup, 0, INT32_MAX));
  p.Seed = args.IntIn("--seed", p.Seed, INT32_MIN, INT32_MAX);
  p.FromSeries = args.Text("--from", "");
  p.Scenarios = args.IntIn("--scenarios", 0, 1, INT32_MAX);
  ctx.Threads = static_cast<int32_t>(args.IntIn("--threads", 0, 0, 4096));
  return p;
}

int RunSynthesize(TCliArgs& args, TCommandContext& ctx) {
  TSynthesizeParams p = ReadSynthOptions(args, ctx);
  p.SingleFile = args.Flag("--single-file");
  if (p.SingleFile && p.Scenarios == 0) throw EUsage("option --single-file needs --scenarios");
  if (p.Scenarios > 0)
    p.ScenarioDir = args.Text("-o", ".");
  else
    p.Output = args.Text("-o", p.Output);
  p.ModelFile = args.Positionals(1, 1)[0];
  RequireInput(p.ModelFile);
  if (!p.FromSeries.empty()) RequireInput(p.FromSeries);
  const std::string out = Sintetizar(p, ctx);
  if (p.Scenarios > 0)
    Note("Escenarios: " + std::to_string(p.Scenarios) + " en " + out);
  else
    Note("Series sint\xE9ticas: " + out);
  return 0;
}

int RunValidate(TCliArgs& args, TCommandContext& ctx) {
  TValidateParams p;
  p.Synthesis = ReadSynthOptions(args, ctx);
  if (p.Synthesis.Scenarios == 0) p.Synthesis.Output = args.Text("-o", p.Synthesis.Output);
  p.Threshold = args.RealText("--threshold", p.Threshold);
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

const TCliRegistrar reg1({"synthesize", "draw synthetic series from a stored CEGH model",
                          "usage: tamboril-cli synthesize [OPTIONS] MODEL\n"
                          "\n"
                          "Runs the model forward as a simulator does (noise, filter output,\n"
                          "deforming function of the season, state shift) and writes the\n"
                          "synthetic series as a series data file.\n"
                          "\n"
                          "With --scenarios N it writes N scenarios into the directory -o DIR\n"
                          "(default: the output directory), one series data file each:\n"
                          "\"escenario_0001.txt\", \"escenario_0002.txt\" ... With --single-file\n"
                          "too, it writes them into one series data file, DIR/\"escenarios.txt\",\n"
                          "one after another: scenario k holds rows (k - 1) * C * P + 1 to\n"
                          "k * C * P (C cycles of P points per cycle), its first row at the\n"
                          "season of every scenario's first, the rows numbered on from 1 to\n"
                          "N * C * P and dated as one long series from the first scenario's start.\n"
                          "\n" SYNTH_OPTIONS
                          "  -o OUT             series file written (default series_sinteticas.txt);\n"
                          "                     with --scenarios, the directory (created if missing)\n"
                          SCENARIO_OPTIONS
                          "  --single-file      with --scenarios, one file holding every scenario\n",
                          RunSynthesize});

const TCliRegistrar reg2({"validate", "synthesise and compare a model with the history",
                          "usage: tamboril-cli validate [OPTIONS] SERIESFILE MODEL\n"
                          "\n"
                          "Synthesises series from MODEL and compares them with the history in\n"
                          "SERIESFILE season by season: mean, standard deviation, skewness, the\n"
                          "5, 50 and 95 % quantiles, the lag-1 autocorrelation and the lag-0\n"
                          "cross-correlation of every pair of series. Writes \"validacion.xlt\"\n"
                          "and the synthetic series, and prints the largest differences per\n"
                          "series (location and spread in historical standard deviations).\n"
                          "\n"
                          "With --scenarios N it draws N scenarios of --cycles cycles each (the\n"
                          "scenarios synthesize --scenarios writes with the same options), keeps\n"
                          "them in memory without writing them, computes every statistic on\n"
                          "each, and writes \"validacion_escenarios.xlt\": per series and season\n"
                          "the historical value of each statistic beside the 5, 50 and 95 %\n"
                          "points of its values across the scenarios (columns X_hist, X_p05,\n"
                          "X_p50, X_p95), then the same for the cross-correlations. It prints,\n"
                          "per series and statistic, in how many seasons the historical value\n"
                          "lies outside the 5-95 % range: about 10 % of them for a model that\n"
                          "reproduces the history and scenarios as long as the history.\n"
                          "\n" SYNTH_OPTIONS
                          "  -o OUT             series file written (default series_sinteticas.txt;\n"
                          "                     none with --scenarios)\n"
                          SCENARIO_OPTIONS
                          "  --threshold X      history values at or below X are gaps (-1111)\n",
                          RunValidate});

}  // namespace
}  // namespace tamboril::cli
