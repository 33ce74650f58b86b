// model_summary: what a CEGH model holds, in a few readable lines per part,
// and whether its filter is stable.
#pragma once

#include <string>
#include <vector>

#include "text/command_context.h"

namespace tamboril {

class TModeloSintetizadorCEGH;

struct TModelSummary {
  std::string Text;                 // the lines shown (Windows-1252, "\n" line ends)
  std::vector<double> Radii;        // spectral radius of each filter's companion matrix
  double CycleRadius = -1;          // of the product over a cycle (filters per season), else -1
  bool Unstable = false;            // the radius that governs the synthesis is >= 1
  std::string Warning;              // the warning of an unstable model, else empty
};

/// Summarises a model: series and seasons, the step, the deforming
/// functions and each series' range per season, the filter (order, count,
/// A or its per-season summary, B*Bt) and its stability: one line
/// "radio espectral: X" per filter and, when the filters vary by season,
/// "radio espectral del ciclo: X". An unstable model also gets a Warning.
TModelSummary ResumenModelo(const TModeloSintetizadorCEGH& m, const std::string& name);
/// The same for a model file (read as every reader of models reads it);
/// the warning of an unstable model is given in the context.
TModelSummary ResumenModelo(const std::string& modelFile, TCommandContext& ctx);

}  // namespace tamboril
