// Validation of a model against the history it should reproduce.
//
// "validacion.xlt" (TAB-separated, CR LF):
//   serie  estacion  n_hist  n_sint  then for each statistic its historical
//   and synthetic value side by side: media, desv, asimetria, q05, q50, q95,
//   r1 (lag-1 autocorrelation); an empty line; then one row per pair of
//   series and season with the historical and synthetic lag-0 correlation.
// "validacion_planificacion.xlt": serie  grupo  estadistico  hist  sint, one
//   row per statistic of commands/planner_statistics.h.
// A statistic that cannot be computed (fewer than two values, no spread)
// leaves its field empty.
//
// With a scenario set, "validacion_escenarios.xlt" holds per series and
// season the historical value of each seasonal statistic beside its 5, 50
// and 95 % points across the scenarios (X_hist X_p05 X_p50 X_p95 for each),
// then for each the history's percentile (X_pct) and then whether it lies
// within the 5-95 % range (X_dentro); the cross-correlations follow with
// corr_hist ... corr_dentro. And "validacion_planificacion.xlt"
// holds serie grupo estadistico hist p05 p50 p95 percentil_hist dentro_5_95:
// the percentage of the scenarios below the historical value (ties count
// half) and 1 when it lies within the 5-95 % range, 0 when not.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/planner_statistics.h"
#include "commands/synthesis_plan.h"
#include "core/thread_pool.h"
#include "stats/sample_statistics.h"
#include "text/expression.h"
#include "text/number_format.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

const char* const kStatNames[] = {"media", "desv", "asimetria", "q05", "q50", "q95", "r1"};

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

// The place in the cycle of a series (1 for its first point, its first
// point being the model's season `first`) of the model's season `season`:
// the argument SeasonStats and SeasonCrossCorrelation take.
int32_t PlaceOfSeason(int32_t season, int32_t first, int32_t P) { return ((season - first) % P + P) % P + 1; }

void CheckShape(const TSeriesDeDatos& hist, int32_t P, int32_t ns) {
  if (hist.PointsPerCycle != P)
    throw Exception("Validar: el archivo de series tiene " + std::to_string(hist.PointsPerCycle) +
                    " puntos por ciclo y el modelo " + std::to_string(P) + " pasos.");
  if (hist.NSeries != ns)
    throw Exception("Validar: el archivo de series tiene " + std::to_string(hist.NSeries) +
                    " series y el modelo " + std::to_string(ns) + ".");
}

// Where each statistic of one run of series lies in a flat row: the seven
// seasonal statistics per series and season, the lag-0 correlation per pair
// and season, then the planner's rows per series.
struct TLayout {
  int32_t ns = 0, P = 0;
  size_t rows = 0;  // planner rows per series
  size_t Seasonal() const { return static_cast<size_t>(ns) * P * 7; }
  size_t Pairs() const { return static_cast<size_t>(ns) * (ns - 1) / 2; }
  size_t Planner() const { return Seasonal() + Pairs() * P; }
  size_t Per() const { return Planner() + static_cast<size_t>(ns) * rows; }
  size_t StatAt(int32_t i, int32_t season, int k) const {
    return (static_cast<size_t>(i - 1) * P + (season - 1)) * 7 + static_cast<size_t>(k);
  }
  size_t PairAt(size_t pair, int32_t season) const { return Seasonal() + pair * P + (season - 1); }
  size_t PlannerAt(int32_t i, size_t r) const { return Planner() + static_cast<size_t>(i - 1) * rows + r; }
};

// Every statistic of the series x into out[0 .. Per() - 1]; values at or
// below gap are missing.
void AllStatistics(const TLayout& L, const TPlannerStatistics& planner, const std::vector<TVectR>& x,
                   int32_t firstSeason, double gap, double* out) {
  std::vector<double> w1, w2;
  for (int32_t i = 1; i <= L.ns; ++i)
    for (int32_t season = 1; season <= L.P; ++season) {
      const TSeasonStats s =
          SeasonStats(x[static_cast<size_t>(i - 1)], L.P, PlaceOfSeason(season, firstSeason, L.P), gap, w1, w2);
      const double v[7] = {s.mean, s.sd, s.skew, s.q05, s.q50, s.q95, s.r1};
      for (int k = 0; k < 7; ++k) out[L.StatAt(i, season, k)] = v[k];
    }
  size_t pair = 0;
  for (int32_t a = 1; a <= L.ns; ++a)
    for (int32_t c = a + 1; c <= L.ns; ++c, ++pair)
      for (int32_t season = 1; season <= L.P; ++season)
        out[L.PairAt(pair, season)] =
            SeasonCrossCorrelation(x[static_cast<size_t>(a - 1)], x[static_cast<size_t>(c - 1)], L.P,
                                   PlaceOfSeason(season, firstSeason, L.P), gap, w1, w2);
  for (int32_t i = 1; i <= L.ns; ++i)
    planner.Compute(x[static_cast<size_t>(i - 1)], i - 1, firstSeason, gap, out + L.PlannerAt(i, 0));
}

// The points of one statistic across a scenario set, and where the
// history's value falls among them.
struct TCellSpread {
  std::array<double, 3> points{NAN, NAN, NAN};  // 5, 50, 95 %
  double percentile = NAN;                      // % of the scenarios below the history (ties half)
};

// The spread of every statistic across scenarios 1 .. N, whose statistics
// `statsOf(k, out)` computes; hist holds the history's, in the same order.
// At most `budget` values are held: the columns are taken in groups, every
// scenario drawn again for each group (it is a pure function of the seed and
// its number), so the points are the same whatever the budget.
template <class StatsOf>
std::vector<TCellSpread> SpreadAcrossScenarios(TCommandContext& ctx, int64_t N, int64_t budget,
                                               const std::vector<double>& hist, StatsOf&& statsOf) {
  const size_t per = hist.size();
  std::vector<TCellSpread> cells(per);
  budget = std::max<int64_t>(budget, N);
  const int64_t groups = std::max<int64_t>(1, (N * static_cast<int64_t>(per) + budget - 1) / budget);
  const size_t width = (per + static_cast<size_t>(groups) - 1) / static_cast<size_t>(groups);
  std::vector<double> held(static_cast<size_t>(N) * width);
  TFloatingPointScope fp;
  for (size_t c0 = 0; c0 < per; c0 += width) {
    const size_t c1 = std::min(per, c0 + width), w = c1 - c0;
    // The scenarios are drawn a batch at a time, so that a request to
    // cancel is seen between two batches.
    const int64_t batch = std::max<int64_t>(1, 8 * static_cast<int64_t>(ctx.Pool().Threads()));
    for (int64_t first = 0; first < N; first += batch) {
      ParallelFor(ctx.Pool(), std::min(batch, N - first), [&](int64_t i) {
        const int64_t b = first + i;
        std::vector<double> all(per);
        statsOf(b + 1, all.data());
        std::copy(all.begin() + static_cast<std::ptrdiff_t>(c0), all.begin() + static_cast<std::ptrdiff_t>(c1),
                  held.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(b) * w));
        // The statistics' own arithmetic (an underflow in a skewness) is no
        // fault of the drawing, whose flags were checked.
        ClearFloatingPoint();
      });
      ctx.ReportProgress((static_cast<double>(c0) + static_cast<double>(w) * static_cast<double>(first + 1) /
                                                      static_cast<double>(N)) /
                         static_cast<double>(per));
    }
    fp.Check();
    ParallelFor(ctx.Pool(), static_cast<int64_t>(w), [&](int64_t c) {
      std::vector<double> across(static_cast<size_t>(N));
      for (int64_t b = 0; b < N; ++b) across[static_cast<size_t>(b)] = held[static_cast<size_t>(b) * w + c];
      TCellSpread& cell = cells[c0 + static_cast<size_t>(c)];
      cell.points = FiniteSpread(across);
      const double h = hist[c0 + static_cast<size_t>(c)];
      if (!across.empty() && std::isfinite(h)) {
        const auto lo = std::lower_bound(across.begin(), across.end(), h);
        const auto hi = std::upper_bound(lo, across.end(), h);
        cell.percentile = 100 * (static_cast<double>(lo - across.begin()) + 0.5 * static_cast<double>(hi - lo)) /
                          static_cast<double>(across.size());
      }
    });
    ctx.ReportProgress(static_cast<double>(c1) / static_cast<double>(per));
  }
  return cells;
}

bool Outside(double h, const std::array<double, 3>& s) { return h < s[0] || h > s[2]; }

// 1 when the history lies within the 5-95 % range, 0 when not, nothing
// when either cannot be computed.
void PutInside(TTextWriter& w, double h, const TCellSpread& cell) {
  w.Tab();
  if (std::isfinite(h) && std::isfinite(cell.points[0])) w.Int(Outside(h, cell.points) ? 0 : 1);
}

TPlannerSettings PlannerSettings(const TValidateParams& p) {
  TPlannerSettings s;
  s.DroughtQuantile = p.DroughtQuantile;
  if (!(s.DroughtQuantile >= 0 && s.DroughtQuantile <= 1))
    throw Exception("Validar: el cuantil de sequ\xED" "a debe estar entre 0 y 1.");
  if (!p.DroughtLevel.empty()) s.DroughtLevel = EvalToReal(p.DroughtLevel);
  if (p.MaxLag < 0) throw Exception("Validar: la cantidad de retardos no puede ser negativa.");
  s.MaxLag = p.MaxLag;
  return s;
}

// Validation against a scenario set; the summary counts, per series and
// statistic, the seasons whose historical value lies outside the 5-95 %
// range of the scenarios, and per series and group of the planner's
// statistics those outside it.
std::string ValidateScenarios(TCommandContext& ctx, const TSynthesizeParams& q, const TSeriesDeDatos& hist, double gap,
                              int32_t histStart, const TPlannerSettings& settings, int64_t budget) {
  const TPlan plan = PrepareSynthesis(ctx, q, 1);
  const int32_t P = plan.P, ns = plan.model.NSS;
  CheckShape(hist, P, ns);
  const TPlannerStatistics planner(hist, gap, settings);
  const TLayout L{ns, P, planner.Rows().size()};
  const int64_t N = q.Scenarios;
  std::vector<double> h(L.Per());
  AllStatistics(L, planner, hist.Series, histStart, gap, h.data());
  ClearFloatingPoint();
  const std::vector<TCellSpread> cells = SpreadAcrossScenarios(ctx, N, budget, h, [&](int64_t k, double* out) {
    const std::vector<TVectR> x = DrawScenarioSeries(plan, q.Seed, k);
    AllStatistics(L, planner, x, plan.firstSeason, -HUGE_VAL, out);
  });

  const TOutputPlace place = ctx.Output();
  const std::vector<std::string>& names = plan.header.Names;
  std::string summary = "Escenarios: " + std::to_string(N) + " de " + std::to_string(q.Cycles) + " ciclos.\n";
  std::vector<double> w1, w2;
  {
    TTextWriter w(place, "validacion_escenarios.xlt");
    w.Put("serie\testacion\tn_hist");
    for (const char* s : kStatNames)
      for (const char* c : {"_hist", "_p05", "_p50", "_p95"}) w.Tab().Put(s).Put(c);
    for (const char* c : {"_pct", "_dentro"})
      for (const char* s : kStatNames) w.Tab().Put(s).Put(c);
    w.EndLine();
    for (int32_t i = 1; i <= ns; ++i) {
      int outside[7] = {}, compared[7] = {};
      for (int32_t season = 1; season <= P; ++season) {
        const TSeasonStats a =
            SeasonStats(hist.Series[static_cast<size_t>(i - 1)], P, PlaceOfSeason(season, histStart, P), gap, w1, w2);
        w.Put(names[static_cast<size_t>(i - 1)]).Tab().Int(season).Tab().Int(a.n);
        for (int k = 0; k < 7; ++k) {
          const size_t at = L.StatAt(i, season, k);
          PutStat(w, h[at]);
          for (double v : cells[at].points) PutStat(w, v);
          if (std::isfinite(h[at]) && std::isfinite(cells[at].points[0])) {
            ++compared[k];
            outside[k] += Outside(h[at], cells[at].points);
          }
        }
        for (int k = 0; k < 7; ++k) PutStat(w, cells[L.StatAt(i, season, k)].percentile);
        for (int k = 0; k < 7; ++k) PutInside(w, h[L.StatAt(i, season, k)], cells[L.StatAt(i, season, k)]);
        w.EndLine();
      }
      summary += "Serie " + names[static_cast<size_t>(i - 1)] + ":\n";
      for (int k = 0; k < 7; ++k)
        if (compared[k] > 0)
          summary += "  " + std::string(kStatNames[k]) + ": " + std::to_string(outside[k]) + " de " +
                     std::to_string(compared[k]) + " estaciones con el valor hist\xF3rico fuera del rango 5-95 %\n";
    }
    if (ns > 1) {
      w.EndLine();
      w.Line("serie_a\tserie_b\testacion\tcorr_hist\tcorr_p05\tcorr_p50\tcorr_p95\tcorr_pct\tcorr_dentro");
      int outside = 0, compared = 0;
      size_t pair = 0;
      for (int32_t a = 1; a <= ns; ++a)
        for (int32_t c = a + 1; c <= ns; ++c, ++pair)
          for (int32_t season = 1; season <= P; ++season) {
            const size_t at = L.PairAt(pair, season);
            w.Put(names[static_cast<size_t>(a - 1)]).Tab().Put(names[static_cast<size_t>(c - 1)]).Tab().Int(season);
            PutStat(w, h[at]);
            for (double v : cells[at].points) PutStat(w, v);
            PutStat(w, cells[at].percentile);
            PutInside(w, h[at], cells[at]);
            w.EndLine();
            if (std::isfinite(h[at]) && std::isfinite(cells[at].points[0])) {
              ++compared;
              outside += Outside(h[at], cells[at].points);
            }
          }
      if (compared > 0)
        summary += "Correlaci\xF3n cruzada: " + std::to_string(outside) + " de " + std::to_string(compared) +
                   " pares y estaciones con el valor hist\xF3rico fuera del rango 5-95 %\n";
    }
    w.Close();
  }

  TTextWriter w(place, "validacion_planificacion.xlt");
  w.Line("serie\tgrupo\testadistico\thist\tp05\tp50\tp95\tpercentil_hist\tdentro_5_95");
  summary += "Estad\xEDsticos de planificaci\xF3n (validacion_planificacion.xlt), fuera del rango 5-95 %:\n";
  const std::vector<TPlannerRow>& rows = planner.Rows();
  for (int32_t i = 1; i <= ns; ++i) {
    // Groups in the order of their first row.
    std::vector<std::string> order;
    std::map<std::string, std::array<int, 2>> counts;  // outside, compared
    for (size_t r = 0; r < rows.size(); ++r) {
      const size_t at = L.PlannerAt(i, r);
      const TCellSpread& cell = cells[at];
      w.Put(names[static_cast<size_t>(i - 1)]).Tab().Put(rows[r].Group).Tab().Put(rows[r].Name);
      PutStat(w, h[at]);
      for (double v : cell.points) PutStat(w, v);
      PutStat(w, cell.percentile);
      PutInside(w, h[at], cell);
      if (!counts.count(rows[r].Group)) order.push_back(rows[r].Group);
      std::array<int, 2>& c = counts[rows[r].Group];
      if (std::isfinite(h[at]) && std::isfinite(cell.points[0])) {
        c[0] += Outside(h[at], cell.points);
        ++c[1];
      }
      w.EndLine();
    }
    int outside = 0, compared = 0;
    std::string line;
    for (const std::string& g : order) {
      outside += counts[g][0];
      compared += counts[g][1];
      line += "  " + g + ": " + std::to_string(counts[g][0]) + " de " + std::to_string(counts[g][1]) + "\n";
    }
    summary += "Serie " + names[static_cast<size_t>(i - 1)] + ": " + std::to_string(outside) + " de " +
               std::to_string(compared) + "\n" + line;
  }
  w.Close();
  return summary;
}

// The planner's table of one synthetic run beside the history.
void WritePlannerTable(const TOutputPlace& place, const TSeriesDeDatos& hist, int32_t histStart,
                       const TSeriesDeDatos& syn, int32_t firstSeason, double gap, const TPlannerSettings& settings) {
  const TPlannerStatistics planner(hist, gap, settings);
  const std::vector<TPlannerRow>& rows = planner.Rows();
  std::vector<double> a(rows.size()), b(rows.size());
  TTextWriter w(place, "validacion_planificacion.xlt");
  w.Line("serie\tgrupo\testadistico\thist\tsint");
  for (int32_t i = 0; i < syn.NSeries; ++i) {
    planner.Compute(hist.Series[static_cast<size_t>(i)], i, histStart, gap, a.data());
    planner.Compute(syn.Series[static_cast<size_t>(i)], i, firstSeason, -HUGE_VAL, b.data());
    for (size_t r = 0; r < rows.size(); ++r) {
      w.Put(syn.Names[static_cast<size_t>(i)]).Tab().Put(rows[r].Group).Tab().Put(rows[r].Name);
      PutStat(w, a[r]);
      PutStat(w, b[r]);
      w.EndLine();
    }
  }
  w.Close();
  ClearFloatingPoint();
}

}  // namespace

std::string SintetizarYValidar(const TValidateParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TSynthesizeParams q = p.Synthesis;
  q.ModelFile = AbsolutePath(q.ModelFile);
  if (!q.FromSeries.empty()) q.FromSeries = AbsolutePath(q.FromSeries);
  const double gap = EvalToReal(p.Threshold);
  const TSeriesDeDatos hist = TSeriesDeDatos::LoadFromFile(AbsolutePath(p.SeriesFile), ctx);
  const TPlannerSettings settings = PlannerSettings(p);
  // The start season is the model's season of the history's first point
  // (and of the first point of --from's history, whose notice is its own).
  // Without --from the drawing starts at season 1: the seasons compared
  // are found in each series from its own first season.
  const int32_t histStart = q.StartSeason;
  if (hist.PointsPerCycle >= 1) CheckStartSeason(histStart, hist.PointsPerCycle, "Validar");
  // Said once the model has been read and the validation done.
  const std::string notice =
      q.FromSeries != AbsolutePath(p.SeriesFile) ? SeasonOneNotice(hist, p.SeriesFile, histStart) : "";
  auto done = [&](std::string summary) {
    if (!notice.empty()) ctx.Warn(notice);
    return summary;
  };
  if (q.FromSeries.empty()) q.StartSeason = 1;
  if (q.Scenarios > 0) return done(ValidateScenarios(ctx, q, hist, gap, histStart, settings, p.MaxHeldValues));
  TPlan plan = PrepareSynthesis(ctx, q, 1);
  ctx.ReportProgress(0.1);
  TSeriesDeDatos syn = DrawPlanToMemory(plan);
  ctx.ReportProgress(0.5);
  const int32_t P = syn.PointsPerCycle;
  CheckShape(hist, P, syn.NSeries);

  const TOutputPlace place = ctx.Output();
  {
    TSeriesDeDatos copy = syn;
    copy.WriteToFile(place, q.Output, ctx.Pool());
  }
  const int32_t ns = syn.NSeries;
  const double noGap = -HUGE_VAL;
  auto histPlace = [&](int32_t season) { return PlaceOfSeason(season, histStart, P); };
  auto synPlace = [&](int32_t season) { return PlaceOfSeason(season, plan.firstSeason, P); };
  std::vector<double> w1, w2;
  TTextWriter w(place, "validacion.xlt");
  w.Put("serie\testacion\tn_hist\tn_sint");
  for (const char* s : {"media", "desv", "asimetria", "q05", "q50", "q95", "r1"})
    w.Tab().Put(s).Put("_hist").Tab().Put(s).Put("_sint");
  w.EndLine();

  std::string summary;
  for (int32_t i = 1; i <= ns; ++i) {
    TWorst worst[7];
    const TVectR& h = hist.Series[static_cast<size_t>(i - 1)];
    const TVectR& s = syn.Series[static_cast<size_t>(i - 1)];
    for (int32_t season = 1; season <= P; ++season) {
      const TSeasonStats a = SeasonStats(h, P, histPlace(season), gap, w1, w2);
      const TSeasonStats b = SeasonStats(s, P, synPlace(season), noGap, w1, w2);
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
      summary += "  " + std::string(kStatNames[k]) + ": diferencia m\xE1xima " + FormatGeneral(worst[k].diff, 4) +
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
          const double ch = SeasonCrossCorrelation(hist.Series[static_cast<size_t>(a - 1)], hist.Series[static_cast<size_t>(b - 1)],
                                             P, histPlace(season), gap, w1, w2);
          const double cs = SeasonCrossCorrelation(syn.Series[static_cast<size_t>(a - 1)], syn.Series[static_cast<size_t>(b - 1)],
                                             P, synPlace(season), noGap, w1, w2);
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
  WritePlannerTable(place, hist, histStart, syn, plan.firstSeason, gap, settings);
  return done(summary);
}

}  // namespace tamboril
