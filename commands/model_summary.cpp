/*
 * Describes a CEGH model as text and judges whether its filter is stable. The overload taking a
 * model does the work: it checks the model's shape, lists the range of each series, then goes
 * through the filters, collecting a companion matrix and a spectral radius for each. Those
 * matrices are kept until the loop ends because a per-step model is judged by the whole cycle, not
 * by one filter. The overload taking a file name loads the model, calls the first and passes any
 * instability warning to the context.
 */
#include "commands/model_summary.h"

#include <algorithm>
#include <cmath>

#include "commands/command_support.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "numeric/spectral_radius.h"
#include "core/errors.h"
#include "text/number_format.h"
#include "text/report.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

// Above these sizes a table is summarised instead of listed.
constexpr int32_t kMaxListedSeasons = 53;
// Compared with both the columns of A and the number of series: 12 are still listed, 13 are
// summarised.
constexpr int32_t kMaxListedColumns = 12;

// Infinities are spelled out here and do not reach FormatGeneral.
std::string G(double x) { return std::isinf(x) ? (x > 0 ? "inf" : "-inf") : FormatGeneral(x, 6); }

// Text that fills the width still gets one space, so neighbouring columns cannot run together: at
// width 12, a 12-character text takes 13.
std::string Pad(const std::string& s, size_t w) { return s.size() >= w ? s + " " : s + std::string(w - s.size(), ' '); }

// B times its transpose, which is the covariance of the noise entering the series when the sources
// are independent with unit variance. The result is square in the rows of B, whatever its columns:
// rows (1, 0) and (0.6, 0.8) give 1 on the diagonal and 0.6 off it.
TMatR BBt(const TMatR& B) {
  TMatR r(B.RowCount(), B.RowCount());
  for (int32_t i = 1; i <= B.RowCount(); ++i)
    for (int32_t j = 1; j <= B.RowCount(); ++j) {
      double s = 0;
      for (int32_t c = 1; c <= B.ColCount(); ++c) s += B.At(i, c) * B.At(j, c);
      r.At(i, j) = s;
    }
  return r;
}

void PutMatrix(std::string& out, const TMatR& m) {
  for (int32_t i = 1; i <= m.RowCount(); ++i) {
    out += " ";
    for (int32_t j = 1; j <= m.ColCount(); ++j) out += " " + Pad(G(m.At(i, j)), 12);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\n";
  }
}

// An empty matrix gives 0.
double MaxAbs(const TMatR& m) {
  double r = 0;
  for (int32_t i = 1; i <= m.RowCount(); ++i)
    for (int32_t j = 1; j <= m.ColCount(); ++j) r = std::max(r, std::fabs(m.At(i, j)));
  return r;
}

// The index counts from zero but the substitute name from one: index 2 without a stored name
// becomes "serie3".
std::string Name(const TModeloSintetizadorCEGH& m, int32_t i) {
  return i < static_cast<int32_t>(m.SeriesNames.size()) ? m.SeriesNames[static_cast<size_t>(i)]
                                                        : "serie" + std::to_string(i + 1);
}

}  // namespace

TModelSummary ResumenModelo(const TModeloSintetizadorCEGH& m, const std::string& name) {
  TModelSummary s;
  std::string& o = s.Text;
  const int32_t ns = m.NSS;
  const int32_t P = m.Deformers.empty() ? 0 : static_cast<int32_t>(m.Deformers[0].size());
  const int32_t npfd = P > 0 ? m.Deformers[0][0].Count() : 0;
  const bool perStep = !m.A;
  const int32_t nFilters = perStep ? static_cast<int32_t>(m.As.size()) : 1;
  // The first filter of a per-step model must exist already here, because its noise sources are
  // counted before the loop that checks the other filters.
  if (ns < 1 || P < 1 || (perStep && (nFilters < 1 || !m.As[0] || !m.Bs[0])))
    throw Exception("Modelo CEGH sin series, estaciones o filtro: " + name);

  o += "Modelo CEGH: " + name + " (versi\xF3n de formato " + std::to_string(m.FormatVersion) + ")\n";
  o += "series: " + std::to_string(ns) + " (";
  for (int32_t i = 0; i < ns; ++i) o += (i ? ", " : "") + Name(m, i);
  o += ")\n";
  o += "estaciones por ciclo: " + std::to_string(P) + ", paso: " + std::to_string(m.DurPasoSorteo) + " horas\n";
  o += "funciones deformantes: " + std::to_string(npfd) + " puntos por serie y estaci\xF3n\n";

  // Range of each series per season (the deforming function's first and last point).
  auto lo = [&](int32_t i, int32_t j) { return m.Deformers[static_cast<size_t>(i)][static_cast<size_t>(j)].Samples()[1]; };
  // Samples are indexed from 1, so the last one sits at Count(). It is the maximum only because a
  // deforming function's samples ascend.
  auto hi = [&](int32_t i, int32_t j) {
    const auto& d = m.Deformers[static_cast<size_t>(i)][static_cast<size_t>(j)];
    return d.Samples()[d.Count()];
  };
  if (P <= kMaxListedSeasons) {
    o += "rango por estaci\xF3n (m\xEDn - m\xE1x):\n  " + Pad("estaci\xF3n", 10);
    for (int32_t i = 0; i < ns; ++i) o += Pad(Name(m, i), 26);
    while (o.back() == ' ') o.pop_back();
    o += "\n";
    for (int32_t j = 0; j < P; ++j) {
      std::string line = "  " + Pad(std::to_string(j + 1), 10);
      for (int32_t i = 0; i < ns; ++i) line += Pad(G(lo(i, j)) + " - " + G(hi(i, j)), 26);
      while (line.back() == ' ') line.pop_back();
      o += line + "\n";
    }
  } else {
    o += "rango por estaci\xF3n (m\xEDn - m\xE1x), extremos del ciclo:\n";
    for (int32_t i = 0; i < ns; ++i) {
      // Seasons are held from zero and printed from one. The strict comparisons keep the earliest
      // season when several share an extreme.
      int32_t jl = 0, jh = 0;
      for (int32_t j = 1; j < P; ++j) {
        if (lo(i, j) < lo(i, jl)) jl = j;
        if (hi(i, j) > hi(i, jh)) jh = j;
      }
      o += "  " + Name(m, i) + ": m\xEDnimo " + G(lo(i, jl)) + " (estaci\xF3n " + std::to_string(jl + 1) + "), m\xE1ximo " +
           G(hi(i, jh)) + " (estaci\xF3n " + std::to_string(jh + 1) + ")\n";
    }
  }

  const int32_t order = m.FilterOrder();
  const TMatR& B0 = perStep ? *m.Bs[0] : *m.B;
  o += std::string("filtro: ") + (perStep ? "variable por estaci\xF3n" : "fijo") + ", orden " + std::to_string(order) +
       ", " + std::to_string(nFilters) + (nFilters == 1 ? " filtro" : " filtros") + ", " + std::to_string(B0.ColCount()) +
       " fuentes de ruido\n";
  std::vector<TMatR> companions;
  for (int32_t k = 0; k < nFilters; ++k) {
    const TMatR* A = perStep ? m.As[static_cast<size_t>(k)].get() : m.A.get();
    const TMatR* B = perStep ? m.Bs[static_cast<size_t>(k)].get() : m.B.get();
    if (!A || !B) throw Exception("Modelo CEGH con un filtro ausente: " + name);
    const TMatR bbt = BBt(*B);
    if (!perStep) {
      if (A->ColCount() <= kMaxListedColumns && ns <= kMaxListedColumns) {
        o += "matriz A (" + std::to_string(A->RowCount()) + " x " + std::to_string(A->ColCount()) + "):\n";
        PutMatrix(o, *A);
      } else {
        o += "matriz A (" + std::to_string(A->RowCount()) + " x " + std::to_string(A->ColCount()) +
             "): m\xE1ximo |a| = " + G(MaxAbs(*A)) + "\n";
      }
      o += "B*Bt:\n";
      PutMatrix(o, bbt);
    } else {
      // A per-step model shows only the diagonal, the noise variance of each series, to keep one
      // line per filter.
      std::string diag;
      for (int32_t i = 1; i <= bbt.RowCount(); ++i) diag += (i > 1 ? " " : "") + G(bbt.At(i, i));
      o += "filtro " + std::to_string(k + 1) + ": m\xE1ximo |a| = " + G(MaxAbs(*A)) + ", diagonal de B*Bt: " + diag + "\n";
    }
    // The companion matrix rewrites a filter of several lags as a one-step recurrence, so its
    // spectral radius tells whether the state dies out. For x(t) = 0.5 x(t-1) + 0.3 x(t-2) the
    // radius is about 0.85, and the series is stable.
    companions.push_back(CompanionMatrix(*A));
    const double r = SpectralRadius(companions.back());
    s.Radii.push_back(r);
    o += "radio espectral: " + FormatGeneral(r) + "\n";
  }
  double governing = s.Radii[0];
  // Single radii do not settle a per-step model, since the filters act in turn. With one series
  // and one lag, factors 1.2 and 0.5 multiply to 0.6 over a two-season cycle, which shrinks
  // although the first filter alone grows.
  if (perStep) {
    // Pointers are taken only now that the vector is complete; adding a matrix could move the
    // others and leave earlier pointers dangling.
    std::vector<const TMatR*> cycle;
    for (const TMatR& c : companions) cycle.push_back(&c);
    s.CycleRadius = CycleSpectralRadius(cycle);
    governing = s.CycleRadius;
    o += "radio espectral del ciclo: " + (std::isinf(s.CycleRadius) ? std::string("inf") : FormatGeneral(s.CycleRadius)) +
         "\n";
  }
  // Written as a negation so that a NaN radius counts as unstable, as does a radius of exactly 1.
  s.Unstable = !(governing < 1);
  if (s.Unstable)
    s.Warning = std::string("Modelo inestable: el radio espectral ") + (perStep ? "del ciclo " : "del filtro ") + "es " +
                G(governing) + " (1 o m\xE1s); las series sintetizadas con este modelo divergen.";
  return s;
}

TModelSummary ResumenModelo(const std::string& modelFile, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  // A series file given by mistake would fail deep in the model reader
  // with a conversion error; say what it is instead.
  TTextReader r;
  // A file that cannot be opened here skips this test and goes on to the model loader.
  if (r.Open(modelFile, &ctx.Files()) && r.ReadLine().find("VERSION_FORMATO_SERIES") != std::string::npos)
    throw Exception(modelFile + " es un archivo de series, no un modelo CEGH.");
  // The model as the drawing commands take it (from its cache), so that
  // every run on one model shows the same text, the first one included.
  const TModeloSintetizadorCEGH m = TModeloSintetizadorCEGH::LoadForRun(AbsolutePath(modelFile), ctx);
  // The summary carries the name as the caller gave it, not the absolute path used for loading.
  TModelSummary s = ResumenModelo(m, modelFile);
  if (!s.Warning.empty()) ctx.Warn(s.Warning);
  return s;
}

}  // namespace tamboril
