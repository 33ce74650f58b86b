// backtest: the skill of a model's ensemble forecasts over the last part of
// its history.
//
// From each of K rolling origins t = n - H - K + 1 .. n - H (n points in the
// history) the filter state is taken from the history up to t, as forecast
// does, and N scenarios of the next H steps are drawn, scenario m of origin
// j from its own random stream of (seed, (j - 1) N + m), so the result is
// the same on any number of threads. Each step ahead h is scored against
// what the history holds at t + h, and so is climatology: N independent
// draws of every series from the deforming function of the target's season.
//
// "backtest.xlt" (TAB-separated, CR LF): the header row
//   paso  casos  crps  crps_clim  habilidad_crps  energia  energia_clim
//   habilidad_energia  variograma  variograma_clim  habilidad_variograma
//   cobertura_90  cobertura_60  pit_01 .. pit_10
// then one row per step ahead: the number of (origin, series) cases
// observed, the mean CRPS over them, the mean energy score and variogram
// score (order 1/2, unit weights; empty with one series) over the origins
// where every series is observed, each beside climatology's and the skill
// 1 - score / score_climatology, the fraction of cases inside the
// ensemble's 5-95 % and 20-80 % ranges, and the counts of the cases in ten
// equal bins of the probability integral transform (the rank histogram).
// Origins whose state holds a gap are left out, with a warning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace tamboril {

struct TBacktestParams {
  std::string ModelFile;
  std::string HistoryFile;
  int32_t Origins = 120;     // rolling origins
  int32_t Horizon = 0;       // steps ahead (at least 1)
  int32_t Scenarios = 500;   // ensemble size
  int64_t Seed = 31;         // seed of the scenarios' streams
};

/// The bins of the rank histogram.
inline constexpr int32_t kPitBins = 10;

struct TBacktestStep {
  int64_t Cases = 0;          // (origin, series) pairs observed
  int64_t JointCases = 0;     // origins with every series observed
  double Crps = 0, CrpsClim = 0;
  double Energy = 0, EnergyClim = 0;
  double Variogram = 0, VariogramClim = 0;
  double Cover90 = 0, Cover60 = 0;
  std::vector<int64_t> Pit = std::vector<int64_t>(kPitBins);
};

struct TBacktestResult {
  std::vector<TBacktestStep> Steps;  // step h at [h - 1]
  std::string Summary;               // the lines printed
};

/// Runs the backtest and writes "backtest.xlt".
TBacktestResult Backtest(const TBacktestParams& p, TCommandContext& ctx);

}  // namespace tamboril
