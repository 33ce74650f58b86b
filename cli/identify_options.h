// The identification options shared by `identify`, `eshy` and
// `select-order`: one option per window parameter, each default the
// window's initial contents (but the step, which comes from the file).
#pragma once

#include <climits>
#include <cmath>
#include <string>

#include "cli/cli.h"
#include "commands/commands.h"
#include "model/series_file.h"
#include "core/configuration.h"
#include "core/errors.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace tamboril::cli {

/// Help text of the shared options (the earlier configuration lacks the
/// gaussianisation threshold and the deformer points, and pools +-1).
inline std::string IdentifyOptionsHelp() {
  std::string h = "  --order P              filter order (1)\n";
  h += "  --overlapping W        half-width of the pooling window, in points (";
  h += kConfiguration.DefaultOverlapping;
  h += ")\n";
  h += "  --traslapping T        mini-cycles pooled on each side (0)\n"
       "  --minicycle-points M   points per mini-cycle (0)\n"
       "  --hours H              hours between samples written into the model (the\n"
       "                         file's own when a whole number, else 168)\n"
       "  --no-filter-below      values at or below the threshold are data, not gaps\n"
       "  --threshold X          gap threshold, any expression (-1111)\n";
  if (kConfiguration.GaussThresholdBox)
    h += "  --filter-at-gauss      fixed filter: values below the gaussianisation threshold\n"
         "                         become gaps\n"
         "  --gauss-threshold X    that threshold (10)\n";
  h += "  --b-method 0|1|2       noise matrix B: 0 Cholesky of the residual covariance,\n"
       "                         1 Gram-Schmidt noise components, 2 Cholesky of the noise (0)\n"
       "  --width W, --decimals D  format of the deformer values in the model, 0 .. 100\n"
       "                         (8, 3)\n";
  if (kConfiguration.DeformerPointsBox) h += "  --deformer-points N    points of each deforming function (200)\n";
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

/// Takes the shared options out of `args`. Every value is checked here (a
/// usage error names the option and what it takes); limits that depend on
/// the data are checked by the command once the file is read. Without
/// --hours, HoursBetweenSamples is left empty: HoursFromFile fills it.
inline TIdentifyTexts ReadIdentifyOptions(TCliArgs& args, TCommandContext& ctx) {
  TIdentifyTexts p;
  p.Order = args.IntText("--order", p.Order, 1, INT32_MAX);
  // The default is the window's.
  p.Overlapping = args.IntText("--overlapping", kConfiguration.DefaultOverlapping, 0, INT32_MAX);
  p.Traslapping = args.IntText("--traslapping", p.Traslapping, 0, INT32_MAX);
  p.PointsPerMiniCycle = args.IntText("--minicycle-points", p.PointsPerMiniCycle, 0, INT32_MAX);
  p.HoursBetweenSamples = args.IntText("--hours", "", 1, INT32_MAX);
  p.FilterBelow = !args.Flag("--no-filter-below");
  p.Threshold = args.RealText("--threshold", p.Threshold);
  // The same order of checks as before: --deformer-points, then the
  // gaussianisation threshold options.
  if constexpr (!kConfiguration.DeformerPointsBox) {
    if (args.Value("--deformer-points")) throw EUsage("option --deformer-points does not exist in this configuration");
  }
  if constexpr (kConfiguration.GaussThresholdBox) {
    p.FilterAtGauss = args.Flag("--filter-at-gauss");
    p.GaussThreshold = args.RealText("--gauss-threshold", p.GaussThreshold);
  } else {
    if (args.Value("--gauss-threshold")) throw EUsage("option --gauss-threshold does not exist in this configuration");
    if (args.Flag("--filter-at-gauss"))
      throw EUsage("option --filter-at-gauss does not exist in this configuration");
  }
  if constexpr (kConfiguration.DeformerPointsBox)
    p.DeformerPoints = args.IntText("--deformer-points", p.DeformerPoints, 2, INT32_MAX);
  p.BMethod = static_cast<int32_t>(args.IntIn("--b-method", 0, 0, 2));
  p.Width = args.IntText("--width", p.Width, 0, 100);
  p.Decimals = args.IntText("--decimals", p.Decimals, 0, 100);
  const bool analog = args.Flag("--analog");
  if (auto list = args.Value("--analog-years")) {
    p.AnalogYears = true;
    p.AnalogYearsList = *list;
  } else {
    p.AnalogYears = analog;
  }
  p.AnalogStartWeek = args.IntText("--analog-start-week", p.AnalogStartWeek, 1, INT32_MAX);
  p.VariableFilter = args.Flag("--variable");
  p.RepairCovariance = args.Flag("--repair-covariance");
  const int64_t threads = args.Int("--threads", 0);
  if (threads < 0 || threads > 4096) throw EUsage("option --threads takes a whole number from 0 to 4096");
  ctx.Threads = static_cast<int32_t>(threads);
  return p;
}

/// Without --hours the model's step is the file's own HoursBetweenSamples
/// when that is a whole number of hours (else the window's 168); standard
/// error says which value was taken. A file that cannot be read is left for
/// the command to report.
inline void HoursFromFile(TIdentifyTexts& p) {
  if (!p.HoursBetweenSamples.empty()) return;
  p.HoursBetweenSamples = "168";
  if (!FileExists(p.SeriesFile)) return;
  double h = 0;
  try {
    h = TSeriesDeDatos::LoadHeaderFromFile(p.SeriesFile).HoursBetweenSamples;
  } catch (const std::exception&) {
    return;
  }
  if (h >= 1 && h <= INT32_MAX && h == std::floor(h)) {
    p.HoursBetweenSamples = FormatInt(static_cast<int64_t>(h));
    Note("--hours " + p.HoursBetweenSamples + " (HoursBetweenSamples of " + p.SeriesFile + ")");
  } else {
    std::string shown;
    {
      TStandardFormatsScope standard;
      shown = FormatGeneral(h, 15);
    }
    Note("--hours 168: HoursBetweenSamples of " + p.SeriesFile + " (" + shown +
         ") is not a whole number of hours; give --hours to choose another");
  }
}

}  // namespace tamboril::cli
