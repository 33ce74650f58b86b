// TModeloSintetizadorCEGH: the CEGH synthesiser model — deforming functions
// per series and step, a linear filter in Gaussian space (fixed or one per
// step), the state reducer and the model's standard normal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/series_file.h"
#include "numeric/real_matrix.h"
#include "stats/distributions.h"
#include "text/output_place.h"

namespace tamboril {

class TTextWriter;
struct TFileIdentity;

/// A cache dated at or before this moment (2013-10-14 00:00, seconds since
/// the epoch) is never read.
inline constexpr int64_t kCacheMinModTimeSeconds = 1381708800;

using TDAOf_ddp_VectDeMuestras = std::vector<Tf_ddp_VectDeMuestras>;
using TMatOf_ddp_VectDeMuestras = std::vector<TDAOf_ddp_VectDeMuestras>;

class TModeloSintetizadorCEGH {
 public:
  TModeloSintetizadorCEGH() = default;
  TModeloSintetizadorCEGH(TModeloSintetizadorCEGH&&) = default;
  TModeloSintetizadorCEGH& operator=(TModeloSintetizadorCEGH&&) = default;

  /// Empty fixed-filter model (FormatVersion 2, Gaussian seeded with 31,
  /// Reducer nVE x NSS*p and Amplifier zero, deformers over zero vectors;
  /// names copied into SeriesNames). Counts below 1 (nVE below 0) fail.
  /// A model with one filter per step starts the same (the identification
  /// sets As, Bs).
  static TModeloSintetizadorCEGH CreateEmpty(int32_t NSS, const std::vector<std::string>& names,
                                             int32_t order, int32_t stepsPerCycle, int32_t NPFD,
                                             int32_t durPasoSorteo, int32_t nVE);
  /// Reads a CEGH synthesiser file, or its binary cache when that is newer;
  /// a cache that cannot be read whole is set aside (with a warning of the
  /// context) and the text is read. The files read are the context's inputs.
  static TModeloSintetizadorCEGH LoadFromFile(const std::string& fileName, TCommandContext& ctx);
  /// The same with a context of its own (every core, warnings on standard
  /// error, nothing recorded): for tests and tools outside a command.
  static TModeloSintetizadorCEGH LoadFromFile(const std::string& fileName);
  /// LoadFromFile for the commands that draw from the model (synthesis, the
  /// variance test, the predictor): when the text is read and its cache
  /// written, the model is taken from the cache, so a run gives the same
  /// results whether the cache existed before it or not.
  static TModeloSintetizadorCEGH LoadForRun(const std::string& fileName, TCommandContext& ctx);
  static TModeloSintetizadorCEGH LoadForRun(const std::string& fileName);
  /// Cache name of a synthesiser file: the text after the last "." of the
  /// file's own name replaced by "bin" (".bin" appended when there is none).
  static std::string CacheFileName(const std::string& fileName);
  /// Fills this model from a binary cache; a missing, truncated or
  /// inconsistent cache fails with EInOutError / Exception.
  /// The cache becomes an input recorded in `files` (when given).
  void ReadCache(const std::string& cacheName, TCommandFiles* files = nullptr);
  /// Writes the binary cache of this model (temporary name, renamed when
  /// complete). With `text`, the identity of the text the model was read
  /// from follows the cache's fields, so that the cache is taken later only
  /// for that very text.
  /// The cache is checked against the inputs recorded in `files` (when given).
  void WriteCache(const std::string& cacheName) const { WriteCache(cacheName, nullptr); }
  void WriteCache(const std::string& cacheName, const TFileIdentity* text, TCommandFiles* files = nullptr) const;
  /// True when the cache records `text` as the text it was made from; a
  /// cache without that record (or another text's) is not to be used.
  static bool CacheIsOf(const std::string& cacheName, const TFileIdentity& text);
  /// Reads the whole cache into `data` through one descriptor and checks
  /// that what was read is the cache of `text`; false (data empty) when not.
  static bool ReadCacheOf(const std::string& cacheName, const TFileIdentity& text, std::string& data);
  /// Fills the model from the bytes of a cache named `cacheName`.
  void ReadCacheData(const std::string& data, const std::string& cacheName, TCommandFiles* files = nullptr);
  /// The bytes that follow a cache's fields to record `text` as its source.
  static std::string CacheIdentityRecord(const TFileIdentity& text);

  /// Writes the CEGH synthesiser file (deformer values as fixed width.decimals),
  /// to a temporary name renamed over `fileName` when complete.
  void WriteToFile(const std::string& fileName, int32_t width, int32_t decimals) const;
  /// The same for the file `fileName` of `place` (messages name it as given).
  void WriteToFile(const TOutputPlace& place, const std::string& fileName, int32_t width, int32_t decimals) const;
  /// The same, the deformer lines formatted on the threads of `pool`.
  void WriteToFile(const TOutputPlace& place, const std::string& fileName, int32_t width, int32_t decimals,
                   TThreadPool& pool) const;
  /// Writes one "<+FILTRO LINEAL>" section for the pair (A, B).
  static void WriteFilterSection(TTextWriter& w, const TMatR& A, const TMatR& B);

  // Run-time operations; series i and step j count from 1.
  /// Quantile of the normal at the deformer's area of x (series i, step j).
  double ToGaussian(int32_t i, int32_t j, double x) const;
  /// Quantile of the deformer (series i, step j) at the normal area of g.
  double FromGaussian(int32_t i, int32_t j, double g) const;
  /// Zero vector with as many elements as A (or As[0]) has columns.
  TVectR NewStateVector() const;
  /// Zero vector with as many elements as A (or As[0]) has rows (NSS).
  TVectR NewOutputVector() const;
  /// Zero vector with as many elements as B (or Bs[0]) has columns (NFRBG).
  TVectR NewNoiseVector() const;
  /// R[n] := a standard normal draw of Gaussian, n = 1 .. Count.
  void DrawNoise(TVectR& R);
  /// Y = A X + B R with the fixed filter, or As[k], Bs[k].
  void ComputeOutput(TVectR& Y, const TVectR& X, const TVectR& R, int32_t k) const;
  /// Moves every lag block of X one lag older and puts Y in block 1.
  void ShiftState(TVectR& X, const TVectR& Y) const;
  /// Columns of A (or As[0]) div its rows.
  int32_t FilterOrder() const;
  /// Block j of X := the gaussianised values of the file at time k - j + 1
  /// (0 before time 1); step of time t = ((t - 1 - offset) mod P) + 1.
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

 private:
  static TModeloSintetizadorCEGH Load(const std::string& fileName, bool preferCache, TCommandContext& ctx);
  static TModeloSintetizadorCEGH CreateEmptyModel(int32_t NSS, const std::vector<std::string>& names,
                                                  int32_t order, int32_t stepsPerCycle, int32_t NPFD,
                                                  int32_t durPasoSorteo, int32_t nVE);
  /// The filter pair that gives the shapes: (A, B) or (As[0], Bs[0]).
  const TMatR& ShapeA() const { return A ? *A : *As[0]; }
  const TMatR& ShapeB() const { return B ? *B : *Bs[0]; }
};

}  // namespace tamboril
