// The identification options shared by `identify` and `eshy`: one option
// per window parameter, each default the window's initial contents. The
// values stay texts, so a value that is not a number fails in the command
// with the window's conversion error (exit status 1).
#pragma once

#include <string>

#include "cli/cli.h"
#include "commands/ucommands.h"
#include "numeric/xmatdefs.h"
#include "text/uauxiliares.h"

namespace tamboril::cli {

/// Help text of the shared options (the earlier configuration lacks the
/// gaussianisation threshold and the deformer points, and pools +-1).
inline std::string IdentifyOptionsHelp() {
  std::string h = "  --order P              filter order (1)\n";
  h += kEarlierConfiguration ? "  --overlapping W        half-width of the pooling window, in points (1)\n"
                             : "  --overlapping W        half-width of the pooling window, in points (3)\n";
  h += "  --traslapping T        mini-cycles pooled on each side (0)\n"
       "  --minicycle-points M   points per mini-cycle (0)\n"
       "  --hours H              hours between samples written into the model (168)\n"
       "  --no-filter-below      values at or below the threshold are data, not gaps\n"
       "  --threshold X          gap threshold, any expression (-1111)\n";
  if (!kEarlierConfiguration)
    h += "  --filter-at-gauss      fixed filter: values below the gaussianisation threshold\n"
         "                         become gaps\n"
         "  --gauss-threshold X    that threshold (10)\n";
  h += "  --b-method 0|1|2       noise matrix B: 0 Cholesky of the residual covariance,\n"
       "                         1 Gram-Schmidt noise components, 2 Cholesky of the noise (0)\n"
       "  --width W, --decimals D  format of the deformer values in the model (8, 3)\n";
  if (!kEarlierConfiguration) h += "  --deformer-points N    points of each deforming function (200)\n";
  h += "  --analog               keep only the analog years (the window's default list)\n"
       "  --analog-years LIST    keep only these years (separated by blanks, commas,\n"
       "                         semicolons, TABs or line breaks)\n"
       "  --analog-start-week K  first week of an analog year's window (27)\n"
       "  --variable             one filter per season\n"
       "  --repair-covariance    raise the small eigenvalues of a residual covariance that\n"
       "                         is not positive definite (warning on standard error)\n"
       "  --threads N            threads to use, 0 for every core of the machine (0); the\n"
       "                         results are the same for any number\n";
  return h;
}

/// Takes the shared options out of `args`.
inline TIdentifyParams ReadIdentifyOptions(TCliArgs& args) {
  TIdentifyParams p;
  p.Order = args.Text("--order", p.Order);
  // The earlier configuration's window starts with an overlapping of 1.
  p.Overlapping = args.Text("--overlapping", kEarlierConfiguration ? "1" : p.Overlapping);
  p.Traslapping = args.Text("--traslapping", p.Traslapping);
  p.PointsPerMiniCycle = args.Text("--minicycle-points", p.PointsPerMiniCycle);
  p.HoursBetweenSamples = args.Text("--hours", p.HoursBetweenSamples);
  p.FilterBelow = !args.Flag("--no-filter-below");
  p.Threshold = Utf8ToCp1252(args.Text("--threshold", p.Threshold));
  if constexpr (kEarlierConfiguration) {
    for (const char* name : {"--deformer-points", "--gauss-threshold"})
      if (args.Value(name)) throw EUsage(std::string("option ") + name + " does not exist in this configuration");
    if (args.Flag("--filter-at-gauss"))
      throw EUsage("option --filter-at-gauss does not exist in this configuration");
  } else {
    p.FilterAtGauss = args.Flag("--filter-at-gauss");
    p.GaussThreshold = Utf8ToCp1252(args.Text("--gauss-threshold", p.GaussThreshold));
    p.DeformerPoints = args.Text("--deformer-points", p.DeformerPoints);
  }
  const std::string b = args.Text("--b-method", "0");
  if (b != "0" && b != "1" && b != "2") throw EUsage("option --b-method takes 0, 1 or 2");
  p.BMethod = b[0] - '0';
  p.Width = args.Text("--width", p.Width);
  p.Decimals = args.Text("--decimals", p.Decimals);
  const bool analog = args.Flag("--analog");
  if (auto list = args.Value("--analog-years")) {
    p.AnalogYears = true;
    p.AnalogYearsList = *list;
  } else {
    p.AnalogYears = analog;
  }
  p.AnalogStartWeek = args.Text("--analog-start-week", p.AnalogStartWeek);
  p.VariableFilter = args.Flag("--variable");
  p.RepairCovariance = args.Flag("--repair-covariance");
  const int64_t threads = args.Int("--threads", 0);
  if (threads < 0 || threads > 4096) throw EUsage("option --threads takes a whole number from 0 to 4096");
  p.Threads = static_cast<int32_t>(threads);
  return p;
}

}  // namespace tamboril::cli
