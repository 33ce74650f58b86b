// The identification options shared by `identify`, `eshy` and
// `select-order`, declared in commands/option_table.cpp: one option per
// window parameter, each default the window's initial contents (but the
// step, which comes from the file).
#pragma once

#include <string>

#include "cli/cli.h"
#include "text/translation.h"
#include "commands/commands.h"
#include "model/series_file.h"
#include "core/configuration.h"
#include "core/errors.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace tamboril::cli {

/// The shared options of `values` (taken with the table of identify, eshy
/// or select-order) as the window's texts. Limits that depend on the data
/// are checked by the command once the file is read. Without --hours,
/// HoursBetweenSamples is left empty: HoursFromFile fills it.
inline TIdentifyTexts ReadIdentifyOptions(const TOptionValues& v, TCommandContext& ctx) {
  TIdentifyTexts p;
  p.Order = v.Text("--order");
  // Without --overlapping, OverlappingFromCycle chooses it.
  p.Overlapping = v.Given("--overlapping") ? v.Text("--overlapping") : std::string();
  p.Traslapping = v.Text("--traslapping");
  p.PointsPerMiniCycle = v.Text("--minicycle-points");
  p.HoursBetweenSamples = v.Given("--hours") ? v.Text("--hours") : std::string();
  p.FilterBelow = !v.Flag("--no-filter-below");
  p.Threshold = v.Text("--threshold");
  if constexpr (kConfiguration.GaussThresholdBox) {
    p.FilterAtGauss = v.Flag("--filter-at-gauss");
    p.GaussThreshold = v.Text("--gauss-threshold");
  }
  if constexpr (kConfiguration.DeformerPointsBox) p.DeformerPoints = v.Text("--deformer-points");
  p.BMethod = static_cast<int32_t>(v.Int("--b-method"));
  p.Width = v.Text("--width");
  p.Decimals = v.Text("--decimals");
  p.AnalogYears = v.Flag("--analog") || v.Given("--analog-years");
  if (v.Given("--analog-years")) p.AnalogYearsList = v.Text("--analog-years");
  p.AnalogStartWeek = v.Text("--analog-start-week");
  p.VariableFilter = v.Flag("--variable");
  p.RepairCovariance = v.Flag("--repair-covariance");
  ctx.Threads = static_cast<int32_t>(v.Int("--threads"));
  return p;
}

/// Without --hours the model's step is the file's own HoursBetweenSamples
/// when that is a whole number of hours (else the window's 168); standard
/// error says which value was taken. A file that cannot be read is left for
/// the command to report.
inline void HoursFromFile(TIdentifyTexts& p) {
  if (!p.HoursBetweenSamples.empty()) return;
  TNote note;
  p.HoursBetweenSamples = HoursOfSeriesFile(p.SeriesFile, note);
  if (!note.Empty()) Note(TrFormat(note.Format, note.Args));
}

/// Without --overlapping the half-width follows the file's points per
/// cycle (OverlappingForCycle); standard error says which was taken. A
/// file that cannot be read gets the configuration's default and is left
/// for the command to report.
inline void OverlappingFromCycle(TIdentifyTexts& p) {
  if (!p.Overlapping.empty()) return;
  TNote note;
  p.Overlapping = OverlappingOfSeriesFile(p.SeriesFile, note);
  if (!note.Empty()) Note(TrFormat(note.Format, note.Args));
}

}  // namespace tamboril::cli
