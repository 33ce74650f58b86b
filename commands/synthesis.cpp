// Synthesis of series from a stored CEGH model, and its validation against
// the history.
//
// The model runs as a simulator runs it: draw the noise, compute the output
// Y = A X + B R, map every series back to real values with the deforming
// function of its season, shift the state. A model with one filter per
// season produces the value at position t with the filter estimated from the
// samples whose oldest value lies at t - p, which is where it was fitted.
//
// "validacion.xlt" (TAB-separated, CR LF):
//   serie  estacion  n_hist  n_sint  then for each statistic its historical
//   and synthetic value side by side: media, desv, asimetria, q05, q50, q95,
//   r1 (lag-1 autocorrelation); an empty line; then one row per pair of
//   series and season with the historical and synthetic lag-0 correlation.
// A statistic that cannot be computed (fewer than two values, no spread)
// leaves its field empty.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "model/cegh_model.h"
#include "model/series_file.h"
#include "stats/calendar.h"
#include "text/number_format.h"
#include "text/expression.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

void CheckParams(const TSynthesizeParams& p) {
  if (p.Cycles < 1) throw Exception("Sintetizar: la cantidad de ciclos debe ser al menos 1.");
  if (p.Warmup < -1) throw Exception("Sintetizar: los ciclos de calentamiento no pueden ser negativos.");
  if (p.Seed < INT32_MIN || p.Seed > INT32_MAX) throw EIntOverflow();
}

// Draws `p.Cycles` cycles of every series of the model into `out` (one
// vector per series) and fills the header of the synthetic series file.
TSeriesDeDatos Draw(const TSynthesizeParams& p) {
  CheckParams(p);
  TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::LoadForRun(p.ModelFile);
  const int32_t P = static_cast<int32_t>(model.Deformers.empty() ? 0 : model.Deformers[0].size());
  if (P < 1 || model.NSS < 1) throw Exception("Sintetizar: el modelo no tiene funciones deformantes.");
  const int32_t order = model.FilterOrder();
  const bool perStep = !model.A;
  const int32_t nFilters = perStep ? static_cast<int32_t>(model.As.size()) : 1;
  if (perStep && nFilters != P)
    throw Exception("Sintetizar: el modelo tiene " + std::to_string(nFilters) + " filtros y " +
                    std::to_string(P) + " pasos por ciclo.");
  const int64_t total = static_cast<int64_t>(p.Cycles) * P;
  if (total > INT32_MAX) throw EIntOverflow();

  model.Gaussian->Source()->SetSeed(static_cast<int32_t>(p.Seed));
  TVectR X = model.NewStateVector();
  TVectR Y = model.NewOutputVector();
  TVectR R = model.NewNoiseVector();

  TSeriesDeDatos out;
  out.FormatVersion = 2;
  out.NSeries = model.NSS;
  out.HoursBetweenSamples = model.DurPasoSorteo;
  out.NPoints = static_cast<int32_t>(total);
  out.PointsPerCycle = P;
  out.Names = model.SeriesNames;
  out.Names.resize(static_cast<size_t>(model.NSS));
  out.SeriesTypes.assign(static_cast<size_t>(model.NSS), TIPO_SERIE::SALIDA);
  out.StartDate = {2000, 1, 1, 0, 0, 0};

  // Position 1 of the drawing has season `season0`.
  int32_t season0 = p.StartSeason;
  int32_t warmup = p.Warmup < 0 ? 10 : p.Warmup;
  if (!p.FromSeries.empty()) {
    const TSeriesDeDatos hist = TSeriesDeDatos::LoadFromFile(p.FromSeries);
    if (hist.NSeries != model.NSS)
      throw Exception("Sintetizar: el archivo de series tiene " + std::to_string(hist.NSeries) +
                      " series y el modelo " + std::to_string(model.NSS) + ".");
    if (hist.NPoints < 1) throw Exception("Sintetizar: el archivo de series no tiene puntos.");
    model.InitStateFromSeries(X, hist, hist.NPoints, 0);
    season0 = hist.NPoints % P + 1;
    if (p.Warmup < 0) warmup = 0;
    // The drawn values continue the history: the first one is dated as the
    // point after the history's last (plus the discarded cycles), in
    // calendar months for a calendar-monthly history.
    out.StartDate = DateOfStep(hist.StartDate, hist.PointsPerCycle, hist.HoursBetweenSamples,
                               static_cast<int64_t>(hist.NPoints) + static_cast<int64_t>(warmup) * P);
  }
  if (season0 < 1 || season0 > P)
    throw Exception("Sintetizar: la estaci\xF3n inicial debe estar entre 1 y " + std::to_string(P) + ".");

  out.Series.assign(static_cast<size_t>(model.NSS), TVectR(out.NPoints));
  const int64_t discard = static_cast<int64_t>(warmup) * P;
  TFloatingPointScope fp;
  for (int64_t t = 1; t <= discard + total; ++t) {
    const int32_t season = static_cast<int32_t>((season0 - 1 + (t - 1)) % P) + 1;  // 1..P
    int32_t k = 0;
    if (perStep) k = static_cast<int32_t>((((season - 1 - order) % P) + P) % P);
    model.DrawNoise(R);
    model.ComputeOutput(Y, X, R, k);
    if (t > discard) {
      const int32_t j = static_cast<int32_t>(t - discard);
      for (int32_t i = 1; i <= model.NSS; ++i) out.Series[static_cast<size_t>(i - 1)][j] = Y[i];
    }
    model.ShiftState(X, Y);
  }
  // Back to real values, one deforming function at a time (the same
  // FromGaussian of each value's series and season, in an order that keeps
  // each table in cache).
  const int32_t firstSeason = static_cast<int32_t>((season0 - 1 + discard) % P) + 1;
  for (int32_t i = 1; i <= model.NSS; ++i) {
    TVectR& x = out.Series[static_cast<size_t>(i - 1)];
    for (int32_t j0 = 1; j0 <= std::min<int32_t>(P, out.NPoints); ++j0) {
      const int32_t season = (firstSeason - 1 + j0 - 1) % P + 1;
      for (int32_t j = j0; j <= out.NPoints; j += P) x[j] = model.FromGaussian(i, season, x[j]);
    }
  }
  fp.Check();
  if (p.FromSeries.empty() && firstSeason != 1) {
    // Keep the dates consistent with the seasons: start the file at the
    // point of the cycle of the first value.
    out.StartDate = DateOfStep(out.StartDate, P, static_cast<double>(model.DurPasoSorteo), firstSeason - 1);
  }
  return out;
}

struct TStats {
  int32_t n = 0;
  double mean = NAN, sd = NAN, skew = NAN, q05 = NAN, q50 = NAN, q95 = NAN, r1 = NAN;
};

double QuantileSorted(const std::vector<double>& s, double q) {
  const double pos = q * static_cast<double>(s.size() - 1);
  const size_t k = static_cast<size_t>(pos);
  if (k + 1 >= s.size()) return s.back();
  return s[k] + (pos - static_cast<double>(k)) * (s[k + 1] - s[k]);
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = a.size();
  if (n < 2) return NAN;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  if (!(saa > 0) || !(sbb > 0)) return NAN;
  return sab / std::sqrt(saa * sbb);
}

// Statistics of season `s` (1-based) of series `x` with P seasons; values
// at or below `gap` are left out (gap = -inf keeps everything).
TStats SeasonStats(const TVectR& x, int32_t P, int32_t s, double gap, std::vector<double>& work,
                   std::vector<double>& work2) {
  TStats st;
  work.clear();
  for (int32_t j = s; j <= x.Count(); j += P)
    if (x[j] > gap) work.push_back(x[j]);
  st.n = static_cast<int32_t>(work.size());
  if (st.n >= 1) {
    double m = 0;
    for (double v : work) m += v;
    m /= st.n;
    st.mean = m;
    std::sort(work.begin(), work.end());
    st.q05 = QuantileSorted(work, 0.05);
    st.q50 = QuantileSorted(work, 0.50);
    st.q95 = QuantileSorted(work, 0.95);
    if (st.n >= 2) {
      double m2 = 0, m3 = 0;
      for (double v : work) {
        const double d = v - m;
        m2 += d * d;
        m3 += d * d * d;
      }
      st.sd = std::sqrt(m2 / (st.n - 1));
      const double pm2 = m2 / st.n, pm3 = m3 / st.n;
      if (pm2 > 0) st.skew = pm3 / std::pow(pm2, 1.5);
    }
  }
  work.clear();
  work2.clear();
  for (int32_t j = s; j <= x.Count(); j += P)
    if (j > 1 && x[j] > gap && x[j - 1] > gap) {
      work.push_back(x[j]);
      work2.push_back(x[j - 1]);
    }
  st.r1 = Correlation(work, work2);
  return st;
}

double CrossCorrelation(const TVectR& a, const TVectR& b, int32_t P, int32_t s, double gap,
                        std::vector<double>& wa, std::vector<double>& wb) {
  wa.clear();
  wb.clear();
  const int32_t n = std::min(a.Count(), b.Count());
  for (int32_t j = s; j <= n; j += P)
    if (a[j] > gap && b[j] > gap) {
      wa.push_back(a[j]);
      wb.push_back(b[j]);
    }
  return Correlation(wa, wb);
}

void PutStat(TTextWriter& w, double x) {
  w.Tab();
  if (std::isfinite(x)) w.Real(x);
}

// Difference measured for the summary: location and spread statistics
// relative to the historical standard deviation of the season, shape and
// correlation statistics as plain differences.
struct TWorst {
  double diff = -1;
  int32_t season = 0;
  double hist = 0, synth = 0;
};

void Track(TWorst& w, double hist, double synth, double scale, int32_t season) {
  if (!std::isfinite(hist) || !std::isfinite(synth) || !std::isfinite(scale) || !(scale > 0)) return;
  const double d = std::fabs(synth - hist) / scale;
  if (d > w.diff) w = {d, season, hist, synth};
}

}  // namespace

std::string Sintetizar(const TSynthesizeParams& p, const std::string& outputDir) {
  TCommandEntry entry;
  TSynthesizeParams q = p;
  q.ModelFile = AbsolutePath(p.ModelFile);
  if (!q.FromSeries.empty()) q.FromSeries = AbsolutePath(q.FromSeries);
  TSeriesDeDatos out = Draw(q);
  const TOutputPlace place(outputDir);
  out.WriteToFile(place, p.Output);
  return AbsolutePath(place.PathOf(p.Output));
}

std::string SintetizarYValidar(const TValidateParams& p, const std::string& outputDir) {
  TCommandEntry entry;
  TSynthesizeParams q = p.Synthesis;
  q.ModelFile = AbsolutePath(q.ModelFile);
  if (!q.FromSeries.empty()) q.FromSeries = AbsolutePath(q.FromSeries);
  const double gap = EvalToReal(p.Threshold);
  const TSeriesDeDatos hist = TSeriesDeDatos::LoadFromFile(AbsolutePath(p.SeriesFile));
  TSeriesDeDatos syn = Draw(q);
  const int32_t P = syn.PointsPerCycle;
  if (hist.PointsPerCycle != P)
    throw Exception("Validar: el archivo de series tiene " + std::to_string(hist.PointsPerCycle) +
                    " puntos por ciclo y el modelo " + std::to_string(P) + " pasos.");
  if (hist.NSeries != syn.NSeries)
    throw Exception("Validar: el archivo de series tiene " + std::to_string(hist.NSeries) +
                    " series y el modelo " + std::to_string(syn.NSeries) + ".");

  const TOutputPlace place(outputDir);
  {
    TSeriesDeDatos copy = syn;
    copy.WriteToFile(place, q.Output);
  }
  const int32_t ns = syn.NSeries;
  const double noGap = -HUGE_VAL;
  std::vector<double> w1, w2;
  TTextWriter w(place, "validacion.xlt", true);
  w.Put("serie\testacion\tn_hist\tn_sint");
  for (const char* s : {"media", "desv", "asimetria", "q05", "q50", "q95", "r1"})
    w.Tab().Put(s).Put("_hist").Tab().Put(s).Put("_sint");
  w.EndLine();

  std::string summary;
  const char* statNames[] = {"media", "desv", "asimetria", "q05", "q50", "q95", "r1"};
  for (int32_t i = 1; i <= ns; ++i) {
    TWorst worst[7];
    const TVectR& h = hist.Series[static_cast<size_t>(i - 1)];
    const TVectR& s = syn.Series[static_cast<size_t>(i - 1)];
    for (int32_t season = 1; season <= P; ++season) {
      const TStats a = SeasonStats(h, P, season, gap, w1, w2);
      const TStats b = SeasonStats(s, P, season, noGap, w1, w2);
      w.Put(syn.Names[static_cast<size_t>(i - 1)]).Tab().Int(season).Tab().Int(a.n).Tab().Int(b.n);
      const double ha[7] = {a.mean, a.sd, a.skew, a.q05, a.q50, a.q95, a.r1};
      const double hb[7] = {b.mean, b.sd, b.skew, b.q05, b.q50, b.q95, b.r1};
      for (int k = 0; k < 7; ++k) {
        PutStat(w, ha[k]);
        PutStat(w, hb[k]);
        const bool relative = k == 0 || k == 1 || (k >= 3 && k <= 5);
        Track(worst[k], ha[k], hb[k], relative ? a.sd : 1.0, season);
      }
      w.EndLine();
    }
    summary += "Serie " + syn.Names[static_cast<size_t>(i - 1)] + ":\n";
    for (int k = 0; k < 7; ++k) {
      if (worst[k].diff < 0) continue;
      const bool relative = k == 0 || k == 1 || (k >= 3 && k <= 5);
      summary += "  " + std::string(statNames[k]) + ": diferencia m\xE1xima " + FormatGeneral(worst[k].diff, 4) +
                 (relative ? " desv. hist." : "") + " en la estaci\xF3n " + std::to_string(worst[k].season) +
                 " (hist. " + FormatGeneral(worst[k].hist, 6) + ", sint. " + FormatGeneral(worst[k].synth, 6) + ")\n";
    }
  }
  if (ns > 1) {
    w.EndLine();
    w.Line("serie_a\tserie_b\testacion\tcorr_hist\tcorr_sint");
    TWorst worstCorr;
    std::string worstPair;
    for (int32_t a = 1; a <= ns; ++a)
      for (int32_t b = a + 1; b <= ns; ++b)
        for (int32_t season = 1; season <= P; ++season) {
          const double ch = CrossCorrelation(hist.Series[static_cast<size_t>(a - 1)], hist.Series[static_cast<size_t>(b - 1)],
                                             P, season, gap, w1, w2);
          const double cs = CrossCorrelation(syn.Series[static_cast<size_t>(a - 1)], syn.Series[static_cast<size_t>(b - 1)],
                                             P, season, noGap, w1, w2);
          w.Put(syn.Names[static_cast<size_t>(a - 1)]).Tab().Put(syn.Names[static_cast<size_t>(b - 1)]).Tab().Int(season);
          PutStat(w, ch);
          PutStat(w, cs);
          w.EndLine();
          const double before = worstCorr.diff;
          Track(worstCorr, ch, cs, 1.0, season);
          if (worstCorr.diff != before)
            worstPair = syn.Names[static_cast<size_t>(a - 1)] + "-" + syn.Names[static_cast<size_t>(b - 1)];
        }
    if (worstCorr.diff >= 0)
      summary += "Correlaci\xF3n cruzada: diferencia m\xE1xima " + FormatGeneral(worstCorr.diff, 4) + " (" + worstPair +
                 ", estaci\xF3n " + std::to_string(worstCorr.season) + ")\n";
  }
  w.Close();
  return summary;
}

}  // namespace tamboril
