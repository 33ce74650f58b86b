// synthesis_plan: the drawing of synthetic series from a stored model, as
// synthesis and validation share it.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/commands.h"
#include "model/cegh_model.h"
#include "model/series_file.h"

namespace tamboril {

// What every drawing of one set of parameters shares once the model is
// read: the model, the header of the synthetic series file, the state the
// filter starts from and the seasons of the steps.
struct TPlan {
  TModeloSintetizadorCEGH model;
  int32_t P = 0;            // seasons per cycle
  bool perStep = false;     // one filter per season
  int64_t discard = 0;      // steps drawn and dropped first
  int32_t season0 = 1;      // season of step 1 of the drawing
  int32_t firstSeason = 1;  // season of the first value kept
  TVectR X0;                // the state before step 1
  TSeriesDeDatos header;    // NPoints: the values kept per series; no values
};

/// Reads the model (and the history of p.FromSeries) and fixes where the
/// drawing starts; `copies` drawings of p.Cycles cycles go into one file.
TPlan PrepareSynthesis(TCommandContext& ctx, const TSynthesizeParams& p, int64_t copies);

/// The plan drawn into memory with the model's own Gaussian source.
TSeriesDeDatos DrawPlanToMemory(TPlan& plan);

/// Scenario k (from 1) of the set drawn with `seed`, one vector per series:
/// the same values synthesize --scenarios writes.
std::vector<TVectR> DrawScenarioSeries(const TPlan& plan, int64_t seed, int64_t k);

}  // namespace tamboril
