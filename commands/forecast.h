// forecast: ensemble forecasts from any CEGH model, started from the end of
// a historical series file.
//
// "pronostico.xlt" (TAB-separated, CR LF): the header row
//   paso  fecha  serie  media  q05  q20  q50  q80  q95
// then, for the last points of the history, rows with paso 1 - n .. 0 that
// hold the observed value in "media" (empty for a gap) and empty quantile
// fields, so that the chart can draw the history before the fan; then one
// row per step ahead h = 1 .. H and series with the ensemble's mean and
// its 5, 20, 50, 80 and 95 % quantiles. "fecha" is the ISO 8601 date of the
// point, "serie" the series' name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace tamboril {

class TModeloSintetizadorCEGH;

struct TForecastParams {
  std::string ModelFile;
  std::string HistoryFile;
  int32_t Horizon = 0;        // steps ahead (at least 1)
  int32_t Scenarios = 1000;   // ensemble size
  int64_t Seed = 31;          // seed of the scenarios' streams
  int32_t StartSeason = 1;    // the model's season of the history's first point
};

/// The quantile levels of the table, in column order.
inline constexpr double kForecastLevels[5] = {0.05, 0.20, 0.50, 0.80, 0.95};

struct TForecast {
  int32_t Horizon = 0;
  int32_t NSeries = 0;
  /// Mean[h - 1][i - 1]; Quantiles[h - 1][i - 1][q] at kForecastLevels[q].
  std::vector<std::vector<double>> Mean;
  std::vector<std::vector<std::vector<double>>> Quantiles;
};

/// Draws the ensemble: every scenario starts from the state of the last
/// points of `history` (as synthesis from a history does) and runs the
/// model `horizon` steps; scenario n (from 1) draws its noise from the
/// stream (seed, n) of TScenarioNoise, so the ensemble depends on the seed
/// only, not on the threads. The history's first point is the model's
/// season `startSeason`.
TForecast Forecast(const TModeloSintetizadorCEGH& model, const TSeriesDeDatos& history, int32_t horizon,
                   int32_t scenarios, int64_t seed, TCommandContext& ctx, int32_t startSeason = 1);

/// Loads the model and the history, forecasts and writes "pronostico.xlt";
/// returns its full path.
std::string Pronosticar(const TForecastParams& p, TCommandContext& ctx);

}  // namespace tamboril
