// tamboril-cli gaussian-test / rectified-noise
#include "cli/cli.h"
#include "commands/commands.h"
#include "core/configuration.h"
#include "core/errors.h"

namespace tamboril::cli {
namespace {

// Offers two commands that take no arguments and write fixed tables: the normal distribution and
// the rectified noise. Each handler rejects whatever was given on the command line, then calls its
// generator with the context alone.
int RunGaussianTest(TCliArgs& args, TCommandContext& ctx) {
  args.Positionals(0, 0);
  TestDistribucionGaussiana(ctx);
  return 0;
}

// Positionals(0, 0) is called just for its check: a file name or an option left over raises a
// usage error before anything is written.
int RunRectifiedNoise(TCliArgs& args, TCommandContext& ctx) {
  args.Positionals(0, 0);
  GenerarRuidoRectificado(ctx);
  return 0;
}

// The configuration picks the text at compile time, so the help mentions the sample file only
// where GaussianSampleFile is set. Both choices are string literals, so the pointer needs no
// owning string. To read the table described, add row and column: x = 1.96 stands in row 1.9 under
// 0.06, and 37 rows of 10 columns make 370 values.
constexpr const char* kGaussianHelp =
    !kConfiguration.GaussianSampleFile
        ? "usage: tamboril-cli [-C DIR] gaussian-test\n"
          "\n"
          "Writes \"gamma.txt\": the program's tabulated standard normal distribution\n"
          "function for x = 0.00 ... 3.69 as a two-way table (rows x0 = 0.0 ... 3.6,\n"
          "columns + 0.00 ... 0.09, six decimals, each value followed by a comma).\n"
          "Takes no options and reads no file.\n"
        : "usage: tamboril-cli [-C DIR] gaussian-test\n"
          "\n"
          "Writes \"gamma.txt\": the program's tabulated standard normal distribution\n"
          "function for x = 0.00 ... 3.69 as a two-way table (rows x0 = 0.0 ... 3.6,\n"
          "columns + 0.00 ... 0.09, six decimals, each value followed by a comma),\n"
          "and \"serie_gaussiana_test.xlt\": 20,000 standard normal draws (the\n"
          "tabulated quantile of uniform draws), one per line.\n"
          "Takes no options and reads no file. The uniform draws come from a\n"
          "generator with a fixed seed, so every run writes the same files.\n";

const TCliRegistrar gauss({"gaussian-test", "tabulate the program's standard normal (gamma.txt)", kGaussianHelp,
                           RunGaussianTest});

const TCliRegistrar noise({"rectified-noise", "rectified, RC-filtered uniform noise (4096 samples)",
                           "usage: tamboril-cli [-C DIR] rectified-noise\n"
                           "\n"
                           "Writes \"series_ruidorectificado.xls\": 4096 samples of uniform noise on\n"
                           "[-500, 500) passed through a half-wave rectifier into an RC low-pass\n"
                           "filter (dt 0.001 s, 1000 ohm, 20 uF: each sample keeps 0.95 of the last\n"
                           "output and adds 0.05 of the excess of the input over it). Header lines\n"
                           "\"1 NSeries\", \"4096 NPuntos\", \"1 Puntos por ciclo\", \" Ruido\", then\n"
                           "one line per sample: its number and the value with one decimal.\n"
                           "Takes no options and reads no file. The uniform draws come from a\n"
                           "generator with a fixed seed, so every run writes the same file.\n",
                           RunRectifiedNoise});

}  // namespace
}  // namespace tamboril::cli
