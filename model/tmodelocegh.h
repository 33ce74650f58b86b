// TModeloSintetizadorCEGH: the CEGH synthesiser model — deforming functions
// per series and step, a linear filter in Gaussian space (fixed or one per
// step), the state reducer and the model's standard normal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/tseriesdedatos.h"
#include "numeric/matreal.h"
#include "stats/fddp.h"

namespace tamboril {

using TDAOf_ddp_VectDeMuestras = std::vector<Tf_ddp_VectDeMuestras>;
using TMatOf_ddp_VectDeMuestras = std::vector<TDAOf_ddp_VectDeMuestras>;

class TModeloSintetizadorCEGH {
 public:
  TModeloSintetizadorCEGH() = default;
  TModeloSintetizadorCEGH(TModeloSintetizadorCEGH&&) = default;
  TModeloSintetizadorCEGH& operator=(TModeloSintetizadorCEGH&&) = default;

  /// Empty fixed-filter model (FormatVersion 2, Gaussian seeded with 31,
  /// Reducer nVE x NSS*p and Amplifier zero, deformers over zero vectors).
  static TModeloSintetizadorCEGH CreateEmpty(int32_t NSS, const std::vector<std::string>& names,
                                             int32_t order, int32_t stepsPerCycle, int32_t NPFD,
                                             int32_t durPasoSorteo, int32_t nVE);
  /// The same for a model with one filter per step (As, Bs set later).
  static TModeloSintetizadorCEGH CreateEmptyPerStep(int32_t NSS, const std::vector<std::string>& names,
                                                    int32_t order, int32_t stepsPerCycle, int32_t NPFD,
                                                    int32_t durPasoSorteo, int32_t nVE);
  /// Reads a CEGH synthesiser file, or its binary cache when that is newer.
  static TModeloSintetizadorCEGH LoadFromFile(const std::string& fileName);

  /// Writes the CEGH synthesiser file (deformer values as fixed width.decimals),
  /// to a temporary name renamed over `fileName` when complete.
  void WriteToFile(const std::string& fileName, int32_t width, int32_t decimals) const;

  // Run-time operations; series i and step j count from 1.
  double ToGaussian(int32_t i, int32_t j, double x) const;
  double FromGaussian(int32_t i, int32_t j, double g) const;
  TVectR NewStateVector() const;
  TVectR NewOutputVector() const;
  TVectR NewNoiseVector() const;
  void DrawNoise(TVectR& R);
  /// Y = A X + B R with the fixed filter, or As[k], Bs[k].
  void ComputeOutput(TVectR& Y, const TVectR& X, const TVectR& R, int32_t k) const;
  void ShiftState(TVectR& X, const TVectR& Y) const;
  int32_t FilterOrder() const;
  void InitStateFromSeries(TVectR& X, const TSeriesDeDatos& file, int32_t k, int32_t offset) const;
  /// Amplifier(c, v) = Reducer(v, c) / |row v|^2; a row of zero norm fails.
  void BuildAmplifier();

  // Fields, in the order of the model's description.
  int32_t FormatVersion = 0;
  std::unique_ptr<TMatR> A;                 // fixed filter, or none
  std::unique_ptr<TMatR> B;
  std::vector<std::unique_ptr<TMatR>> As;   // per-step filters (an entry may be absent)
  std::vector<std::unique_ptr<TMatR>> Bs;
  std::unique_ptr<TMatR> Reducer;           // nVE x NSS*Order
  std::unique_ptr<TMatR> Raux;              // nRaux x NSS*Order, only from a file
  std::unique_ptr<TMatR> Amplifier;         // NSS*Order x nVE
  int32_t nVE = 0;
  int32_t nRaux = 0;
  TDAofNInt nd;
  std::vector<TDAofNReal> probs;
  TDAofString ReducedNames;
  TMatOf_ddp_VectDeMuestras Deformers;      // [series][step]
  int32_t NSS = 0;
  int32_t Order = 0;
  int32_t NPP = 0;
  int32_t DurPasoSorteo = 0;
  std::vector<std::string> SeriesNames;
  std::unique_ptr<Tf_ddp_GaussianaNormal> Gaussian;
};

}  // namespace tamboril
