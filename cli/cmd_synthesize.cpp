// tamboril-cli synthesize MODEL / validate SERIESFILE MODEL
#include <climits>
#include <cstdio>

#include "cli/cli.h"
#include "commands/commands.h"
#include "text/encoding.h"

namespace tamboril::cli {
namespace {

#define SYNTH_OPTIONS                                                                 \
  "  --cycles N         cycles to write (default 100)\n"                              \
  "  --start-season S   season of the first value drawn (default 1; with --from the\n" \
  "                     seasons continue from the end of the history)\n"           \
  "  --warmup N         cycles drawn and discarded first (default 10, or 0 with\n"    \
  "                     --from)\n"                                                    \
  "  --seed S           seed of the model's Gaussian source (default 31, the\n"       \
  "                     model's own)\n"                                               \
  "  --from SERIESFILE  start the filter state from the end of a historical file\n"   \
  "                     instead of zeros; the output starts after its last date\n"    \
  "  -o OUT             series file written (default series_sinteticas.txt)\n"

TSynthesizeParams ReadSynthOptions(TCliArgs& args) {
  TSynthesizeParams p;
  p.Cycles = static_cast<int32_t>(args.IntIn("--cycles", p.Cycles, 1, INT32_MAX));
  p.StartSeason = static_cast<int32_t>(args.IntIn("--start-season", p.StartSeason, 1, INT32_MAX));
  p.Warmup = static_cast<int32_t>(args.IntIn("--warmup", p.Warmup, 0, INT32_MAX));
  p.Seed = args.IntIn("--seed", p.Seed, INT32_MIN, INT32_MAX);
  p.FromSeries = args.Text("--from", "");
  p.Output = args.Text("-o", p.Output);
  return p;
}

int RunSynthesize(TCliArgs& args) {
  TSynthesizeParams p = ReadSynthOptions(args);
  p.ModelFile = args.Positionals(1, 1)[0];
  RequireInput(p.ModelFile);
  if (!p.FromSeries.empty()) RequireInput(p.FromSeries);
  const std::string out = Sintetizar(p, OutputDir());
  Note("Series sint\xE9ticas: " + out);
  return 0;
}

int RunValidate(TCliArgs& args) {
  TValidateParams p;
  p.Synthesis = ReadSynthOptions(args);
  p.Threshold = args.RealText("--threshold", p.Threshold);
  const auto pos = args.Positionals(2, 2);
  p.SeriesFile = pos[0];
  p.Synthesis.ModelFile = pos[1];
  RequireInput(p.SeriesFile);
  RequireInput(p.Synthesis.ModelFile);
  const std::string summary = SintetizarYValidar(p, OutputDir());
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
                          "\n" SYNTH_OPTIONS,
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
                          "\n" SYNTH_OPTIONS
                          "  --threshold X      history values at or below X are gaps (-1111)\n",
                          RunValidate});

}  // namespace
}  // namespace tamboril::cli
