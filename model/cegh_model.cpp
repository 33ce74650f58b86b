// TModeloSintetizadorCEGH: the constructors used by the identification and
// the run-time operations (transforms, filter step, state handling, the
// amplifier of the state reducer).
//
// The run-time operations check nothing: series, step and filter numbers
// and vector lengths are the caller's responsibility, and the inner loops
// use unchecked element access. ComputeOutput, ShiftState and DrawNoise
// allocate nothing.
#include "model/cegh_model.h"

#include <algorithm>

#include "core/errors.h"
#include "text/number_format.h"

namespace tamboril {

TModeloSintetizadorCEGH TModeloSintetizadorCEGH::CreateEmptyModel(int32_t NSS, const std::vector<std::string>& names,
                                                                   int32_t order, int32_t stepsPerCycle,
                                                                   int32_t NPFD, int32_t durPasoSorteo,
                                                                   int32_t nVE) {
  if (NSS < 1 || order < 1 || stepsPerCycle < 1 || NPFD < 1 || nVE < 0) throw ERangeError();
  TModeloSintetizadorCEGH m;
  m.FormatVersion = 2;
  m.Gaussian = std::make_unique<Tf_ddp_GaussianaNormal>(nullptr, 31);
  m.NSS = NSS;
  m.SeriesNames = names;
  m.DurPasoSorteo = durPasoSorteo;
  m.Order = order;
  m.nRaux = 0;
  const int32_t ncols = CheckedMul(NSS, order);
  m.Reducer = std::make_unique<TMatR>(nVE, ncols);
  m.Amplifier = std::make_unique<TMatR>(ncols, nVE);
  m.nVE = nVE;
  m.nd.assign(static_cast<size_t>(nVE), 0);
  m.probs.assign(static_cast<size_t>(nVE), TDAofNReal());
  m.ReducedNames.assign(static_cast<size_t>(nVE), std::string());
  m.Deformers.resize(static_cast<size_t>(NSS));
  for (auto& row : m.Deformers) {
    row.reserve(static_cast<size_t>(stepsPerCycle));
    for (int32_t j = 0; j < stepsPerCycle; ++j) row.emplace_back(TVectR(NPFD), 0, nullptr);
  }
  return m;
}

TModeloSintetizadorCEGH TModeloSintetizadorCEGH::CreateEmpty(int32_t NSS, const std::vector<std::string>& names,
                                                             int32_t order, int32_t stepsPerCycle, int32_t NPFD,
                                                             int32_t durPasoSorteo, int32_t nVE) {
  return CreateEmptyModel(NSS, names, order, stepsPerCycle, NPFD, durPasoSorteo, nVE);
}


// The transforms run once per value: the deformers and the model's Gaussian
// are called directly (qualified, not through the virtual table), with the
// same arithmetic as their virtual members.
double TModeloSintetizadorCEGH::ToGaussian(int32_t i, int32_t j, double x) const {
  const double u = Deformers[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)].Tf_ddp_VectDeMuestras::Area(x);
  return NormalQuantile(u);
}

double TModeloSintetizadorCEGH::FromGaussian(int32_t i, int32_t j, double g) const {
  const double u = NormalCdf(g);
  return Deformers[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)].Tf_ddp_VectDeMuestras::Quantile(u);
}

TVectR TModeloSintetizadorCEGH::NewStateVector() const { return TVectR(ShapeA().ColCount()); }
TVectR TModeloSintetizadorCEGH::NewOutputVector() const { return TVectR(ShapeA().RowCount()); }
TVectR TModeloSintetizadorCEGH::NewNoiseVector() const { return TVectR(ShapeB().ColCount()); }

void TModeloSintetizadorCEGH::DrawNoise(TVectR& R) {
  const int32_t n = R.Count();
  for (int32_t k = 1; k <= n; ++k) R[k] = Gaussian->Draw();
}

void TModeloSintetizadorCEGH::ComputeOutput(TVectR& Y, const TVectR& X, const TVectR& R, int32_t k) const {
  const TMatR& a = A ? *A : *As[static_cast<size_t>(k)];
  const TMatR& b = A ? *B : *Bs[static_cast<size_t>(k)];
  const int32_t rows = Y.Count();
  const int32_t na = a.ColCount();
  const int32_t nb = b.ColCount();
  const double* x = X.Data();
  const double* r = R.Data();
  for (int32_t i = 1; i <= rows; ++i) {
    double s = 0;
    for (int32_t c = 1; c <= na; ++c) s += a.At(i, c) * x[c - 1];
    double t = 0;
    for (int32_t c = 1; c <= nb; ++c) t += b.At(i, c) * r[c - 1];
    Y[i] = s + t;
  }
}

void TModeloSintetizadorCEGH::ShiftState(TVectR& X, const TVectR& Y) const {
  const int32_t n = ShapeA().RowCount();
  const int32_t p = FilterOrder();
  for (int32_t m = p * n; m > n; --m) X[m] = X[m - n];
  for (int32_t m = 1; m <= n; ++m) X[m] = Y[m];
}

int32_t TModeloSintetizadorCEGH::FilterOrder() const {
  const TMatR& a = ShapeA();
  return a.ColCount() / a.RowCount();
}

void TModeloSintetizadorCEGH::InitStateFromSeries(TVectR& X, const TSeriesDeDatos& file, int32_t k,
                                                  int32_t offset) const {
  const int32_t p = FilterOrder();
  const int32_t P = file.PointsPerCycle;
  // Series of the file beyond the model's have no deformer and no place in X.
  const int32_t ns = std::min(file.NSeries, NSS);
  for (int32_t i = 1; i <= ns; ++i) {
    const TVectR& serie = file.Series[static_cast<size_t>(i - 1)];
    for (int32_t j = 1; j <= p; ++j) {
      const int32_t t = k - j + 1;
      const int32_t pos = (j - 1) * NSS + i;
      if (t >= 1) {
        // A position before the offset wraps to the end of the cycle
        // instead of giving a step below 1.
        int32_t s = (t - 1 - offset) % P;
        if (s < 0) s += P;
        X[pos] = ToGaussian(i, s + 1, serie[t]);
      } else {
        X[pos] = 0;
      }
    }
  }
}

void TModeloSintetizadorCEGH::BuildAmplifier() {
  Amplifier.reset();
  if (!Reducer) return;
  const TMatR& red = *Reducer;
  const int32_t nv = red.RowCount();
  const int32_t nc = red.ColCount();
  auto amp = std::make_unique<TMatR>(nc, nv);
  for (int32_t v = 1; v <= nv; ++v) {
    const double q = red.Row(v).SumSquares();
    if (!(q >= MachineEpsilon))
      throw Exception("Error de modelo CEGH, la fila: " + FormatInt(v) + " del redutor de estado tiene norma nula.");
    for (int32_t c = 1; c <= nc; ++c) amp->At(c, v) = red.At(v, c) / q;
  }
  CheckFloatingPoint();
  Amplifier = std::move(amp);
}

}  // namespace tamboril
