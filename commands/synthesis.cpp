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
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "model/cegh_model.h"
#include "model/cegh_simulator.h"
#include "model/series_file.h"
#include "core/thread_pool.h"
#include "stats/calendar.h"
#include "stats/counter_random.h"
#include "stats/distributions.h"
#include "stats/sample_statistics.h"
#include "text/number_format.h"
#include "text/expression.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

// The file of a scenario set written as one series.
constexpr const char* kScenarioSetFile = "escenarios.txt";

void CheckParams(const TSynthesizeParams& p) {
  if (p.Cycles < 1) throw Exception("Sintetizar: la cantidad de ciclos debe ser al menos 1.");
  if (p.Warmup < -1) throw Exception("Sintetizar: los ciclos de calentamiento no pueden ser negativos.");
  if (p.Seed < INT32_MIN || p.Seed > INT32_MAX) throw EIntOverflow();
  if (p.Scenarios < 0) throw Exception("Sintetizar: la cantidad de escenarios no puede ser negativa.");
}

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

// Reads the model and the history and fixes where the drawing starts.
// `copies` drawings of p.Cycles cycles go into one file (1 but for a set of
// scenarios in a single file).
TPlan Prepare(TCommandContext& ctx, const TSynthesizeParams& p, int64_t copies) {
  CheckParams(p);
  TPlan plan;
  plan.model = TModeloSintetizadorCEGH::LoadForRun(p.ModelFile, ctx);
  TModeloSintetizadorCEGH& model = plan.model;
  const int32_t P = static_cast<int32_t>(model.Deformers.empty() ? 0 : model.Deformers[0].size());
  if (P < 1 || model.NSS < 1) throw Exception("Sintetizar: el modelo no tiene funciones deformantes.");
  plan.P = P;
  plan.perStep = !model.A;
  const int32_t nFilters = plan.perStep ? static_cast<int32_t>(model.As.size()) : 1;
  if (plan.perStep && nFilters != P)
    throw Exception("Sintetizar: el modelo tiene " + std::to_string(nFilters) + " filtros y " +
                    std::to_string(P) + " pasos por ciclo.");
  const int64_t total = static_cast<int64_t>(p.Cycles) * P;
  if (total > INT32_MAX || total * copies > INT32_MAX) throw EIntOverflow();

  model.Gaussian->Source()->SetSeed(static_cast<int32_t>(p.Seed));
  plan.X0 = model.NewStateVector();

  TSeriesDeDatos& out = plan.header;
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
    const TSeriesDeDatos hist = TSeriesDeDatos::LoadFromFile(p.FromSeries, ctx);
    if (hist.NSeries != model.NSS)
      throw Exception("Sintetizar: el archivo de series tiene " + std::to_string(hist.NSeries) +
                      " series y el modelo " + std::to_string(model.NSS) + ".");
    if (hist.NPoints < 1) throw Exception("Sintetizar: el archivo de series no tiene puntos.");
    model.InitStateFromSeries(plan.X0, hist, hist.NPoints, 0);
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
  plan.season0 = season0;
  plan.discard = static_cast<int64_t>(warmup) * P;
  plan.firstSeason = static_cast<int32_t>((season0 - 1 + plan.discard) % P) + 1;
  if (p.FromSeries.empty() && plan.firstSeason != 1) {
    // Keep the dates consistent with the seasons: start the file at the
    // point of the cycle of the first value.
    out.StartDate = DateOfStep(out.StartDate, P, static_cast<double>(model.DurPasoSorteo), plan.firstSeason - 1);
  }
  return plan;
}

// Values per series held at a time: whole cycles, about 256 KiB of values
// for all series together, so that a block stays in cache while every
// series is mapped back season by season.
int32_t BlockLength(const TPlan& plan) {
  const int64_t want = (int64_t(32) << 10) / plan.model.NSS;
  const int64_t cycles = std::max<int64_t>(1, want / plan.P);
  return static_cast<int32_t>(std::min<int64_t>(cycles * plan.P, plan.header.NPoints));
}

// Runs the model from the plan's state with the noise `noise(R)`, drops
// the warm-up and hands the kept values to `sink(block, n, j)` in blocks,
// mapped back to real values (TSimuladorCEGH::Run).
template <class Noise, class Sink>
void Run(const TPlan& plan, Noise&& noise, Sink&& sink) {
  TSimuladorCEGH sim(plan.model);
  sim.SetState(plan.X0);
  sim.Run({plan.season0, plan.discard, plan.header.NPoints, BlockLength(plan)}, noise, sink);
}

// Appends the rows of a block as the series file holds them, labelled from
// `label`.
void AppendRows(std::string& buf, const double* block, int32_t n, int32_t ns, int64_t label) {
  for (int32_t m = 0; m < n; ++m) {
    AppendInt(buf, label + m);
    for (int32_t i = 0; i < ns; ++i) {
      buf += '\t';
      AppendReal(buf, block[static_cast<size_t>(i) * n + m]);
    }
    buf += "\r\n";
  }
}

// Draws the plan with the model's own Gaussian source, as a simulator does,
// streaming the rows into `fileName`.
void DrawToFile(TPlan& plan, const TOutputPlace& place, const std::string& fileName) {
  TStandardFormatsScope formats;
  TFloatingPointScope fp;
  std::unique_ptr<TTextWriter> w = plan.header.CreateWriter(place, fileName);
  const int32_t ns = plan.model.NSS;
  TModeloSintetizadorCEGH& model = plan.model;
  Run(plan, TModelNoise(model), [&](const double* block, int32_t n, int32_t j) {
    std::string& buf = w->Buffer();
    for (int32_t m = 0; m < n; ++m) {
      AppendInt(buf, j + m);
      for (int32_t i = 0; i < ns; ++i) {
        buf += '\t';
        AppendReal(buf, block[static_cast<size_t>(i) * n + m]);
      }
      w->EndLine();
    }
  });
  fp.Check();
  w->Close();
}

// Draws the plan into memory with the model's own Gaussian source.
TSeriesDeDatos DrawToMemory(TPlan& plan) {
  TSeriesDeDatos out = plan.header;
  const int32_t ns = plan.model.NSS;
  out.Series.assign(static_cast<size_t>(ns), TVectR(out.NPoints));
  TModeloSintetizadorCEGH& model = plan.model;
  TFloatingPointScope fp;
  Run(plan, TModelNoise(model), [&](const double* block, int32_t n, int32_t j) {
    for (int32_t i = 0; i < ns; ++i)
      std::copy(block + static_cast<size_t>(i) * n, block + static_cast<size_t>(i + 1) * n,
                out.Series[static_cast<size_t>(i)].Data() + (j - 1));
  });
  fp.Check();
  return out;
}

// The noise of scenario k (from 1) of a set drawn with seed `seed`: its own
// counter-based stream, through the model's inverse transform of the
// Gaussian.
struct TScenarioNoise {
  TCounterUniform u;
  TScenarioNoise(int64_t seed, int64_t k) : u(static_cast<uint32_t>(seed), static_cast<uint32_t>(k)) {}
  void operator()(TVectR& R) {
    const int32_t n = R.Count();
    for (int32_t m = 1; m <= n; ++m) R[m] = NormalQuantile(u.Draw());
  }
};

// The bytes of the data rows of one scenario: about 23 per value and 12 per
// row for its label and line end.
size_t ScenarioTextBytes(const TPlan& plan) {
  return static_cast<size_t>(plan.header.NPoints) * (static_cast<size_t>(plan.model.NSS) * 23 + 12);
}

// The data rows of scenario k, labelled from `label`.
std::string ScenarioRows(const TPlan& plan, int64_t seed, int64_t k, int64_t label) {
  std::string text;
  const int32_t ns = plan.model.NSS;
  text.reserve(ScenarioTextBytes(plan));
  Run(plan, TScenarioNoise(seed, k), [&](const double* block, int32_t n, int32_t j) {
    AppendRows(text, block, n, ns, label + j - 1);
  });
  return text;
}

// Scenario k drawn into memory, one vector per series.
std::vector<TVectR> ScenarioSeries(const TPlan& plan, int64_t seed, int64_t k) {
  const int32_t ns = plan.model.NSS;
  std::vector<TVectR> x(static_cast<size_t>(ns), TVectR(plan.header.NPoints));
  Run(plan, TScenarioNoise(seed, k), [&](const double* block, int32_t n, int32_t j) {
    for (int32_t i = 0; i < ns; ++i)
      std::copy(block + static_cast<size_t>(i) * n, block + static_cast<size_t>(i + 1) * n,
                x[static_cast<size_t>(i)].Data() + (j - 1));
  });
  return x;
}

// Scenarios drawn at a time: enough to keep every thread busy, few enough
// that their texts stay within a fixed number of bytes whatever the number
// of threads (one scenario at least, however long).
int64_t ScenarioBatch(const TThreadPool& pool, size_t scenarioBytes) {
  constexpr double kBatchBytes = 128.0 * 1024 * 1024;
  const double fit = std::floor(kBatchBytes / std::max<double>(1, static_cast<double>(scenarioBytes)));
  return static_cast<int64_t>(std::clamp(fit, 1.0, 4.0 * pool.Threads()));
}

std::string ScenarioFileName(int64_t k) {
  char name[40];
  std::snprintf(name, sizeof name, "escenario_%04lld.txt", static_cast<long long>(k));
  return name;
}

// Writes the scenario set of `p` into `place`: one file per
// scenario, or the scenarios one after another in kScenarioSetFile. The
// scenarios are drawn in parallel, a batch at a time, and written in order.
void DrawScenarios(TThreadPool& pool, const TPlan& plan, const TSynthesizeParams& p, const TOutputPlace& place) {
  const int64_t N = p.Scenarios;
  TStandardFormatsScope formats;
  TFloatingPointScope fp;
  std::unique_ptr<TTextWriter> single;
  TSeriesDeDatos header = plan.header;
  const int64_t len = header.NPoints;
  if (p.SingleFile) {
    header.NPoints = static_cast<int32_t>(len * N);
    single = header.CreateWriter(place, kScenarioSetFile);
  }
  const int64_t batch = ScenarioBatch(pool, ScenarioTextBytes(plan));
  std::vector<std::string> texts(static_cast<size_t>(std::min(batch, N)));
  for (int64_t first = 1; first <= N; first += batch) {
    const int64_t count = std::min(batch, N - first + 1);
    ParallelFor(pool, count, [&](int64_t b) {
      const int64_t k = first + b;
      texts[static_cast<size_t>(b)] = ScenarioRows(plan, p.Seed, k, p.SingleFile ? (k - 1) * len + 1 : 1);
    });
    fp.Check();
    for (int64_t b = 0; b < count; ++b) {
      std::string& text = texts[static_cast<size_t>(b)];
      if (single) {
        single->Put(text);
      } else {
        std::unique_ptr<TTextWriter> w = header.CreateWriter(place, ScenarioFileName(first + b));
        w->Put(text);
        w->Close();
      }
      std::string().swap(text);
    }
  }
  if (single) single->Close();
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

// Validation against a scenario set: every statistic of every series and
// season (and every lag-0 cross-correlation) is computed on each scenario,
// and its 5, 50 and 95 % points across the scenarios are written beside
// the historical value in "validacion_escenarios.xlt":
//   serie  estacion  n_hist  then for each statistic X: X_hist X_p05 X_p50
//   X_p95; an empty line; then serie_a serie_b estacion corr_hist corr_p05
//   corr_p50 corr_p95.
// The summary counts, per series and statistic, the seasons whose
// historical value lies outside the 5-95 % range of the scenarios.
std::string ValidateScenarios(TCommandContext& ctx, const TSynthesizeParams& q, const TSeriesDeDatos& hist,
                              double gap) {
  const TPlan plan = Prepare(ctx, q, 1);
  const int32_t P = plan.P, ns = plan.model.NSS;
  if (hist.PointsPerCycle != P)
    throw Exception("Validar: el archivo de series tiene " + std::to_string(hist.PointsPerCycle) +
                    " puntos por ciclo y el modelo " + std::to_string(P) + " pasos.");
  if (hist.NSeries != ns)
    throw Exception("Validar: el archivo de series tiene " + std::to_string(hist.NSeries) +
                    " series y el modelo " + std::to_string(ns) + ".");
  const int64_t N = q.Scenarios;
  const size_t nStats = static_cast<size_t>(ns) * P * 7;
  const size_t nPairs = static_cast<size_t>(ns) * (ns - 1) / 2;
  const size_t per = nStats + nPairs * P;
  auto statAt = [P](int32_t i, int32_t season, int k) {
    return (static_cast<size_t>(i - 1) * P + (season - 1)) * 7 + k;
  };
  auto pairAt = [P, nStats](size_t pair, int32_t season) { return nStats + pair * P + (season - 1); };
  std::vector<double> all(static_cast<size_t>(N) * per);
  {
    TFloatingPointScope fp;
    ParallelFor(ctx.Pool(), N, [&](int64_t b) {
      const std::vector<TVectR> x = ScenarioSeries(plan, q.Seed, b + 1);
      double* out = all.data() + static_cast<size_t>(b) * per;
      std::vector<double> w1, w2;
      for (int32_t i = 1; i <= ns; ++i)
        for (int32_t season = 1; season <= P; ++season) {
          const TSeasonStats s = SeasonStats(x[static_cast<size_t>(i - 1)], P, season, -HUGE_VAL, w1, w2);
          const double v[7] = {s.mean, s.sd, s.skew, s.q05, s.q50, s.q95, s.r1};
          for (int k = 0; k < 7; ++k) out[statAt(i, season, k)] = v[k];
        }
      size_t pair = 0;
      for (int32_t a = 1; a <= ns; ++a)
        for (int32_t c = a + 1; c <= ns; ++c, ++pair)
          for (int32_t season = 1; season <= P; ++season)
            out[pairAt(pair, season)] = SeasonCrossCorrelation(x[static_cast<size_t>(a - 1)], x[static_cast<size_t>(c - 1)],
                                                         P, season, -HUGE_VAL, w1, w2);
      // The statistics' own arithmetic (an underflow in a skewness) is no
      // fault of the drawing, whose flags were checked.
      ClearFloatingPoint();
    });
    fp.Check();
  }
  std::vector<double> across(static_cast<size_t>(N));
  auto spreadOf = [&](size_t cell) {
    for (int64_t b = 0; b < N; ++b) across[static_cast<size_t>(b)] = all[static_cast<size_t>(b) * per + cell];
    return FiniteSpread(across);
  };

  const TOutputPlace place = ctx.Output();
  const char* statNames[] = {"media", "desv", "asimetria", "q05", "q50", "q95", "r1"};
  TTextWriter w(place, "validacion_escenarios.xlt");
  w.Put("serie\testacion\tn_hist");
  for (const char* s : statNames)
    for (const char* c : {"_hist", "_p05", "_p50", "_p95"}) w.Tab().Put(s).Put(c);
  w.EndLine();
  const std::vector<std::string>& names = plan.header.Names;
  std::string summary = "Escenarios: " + std::to_string(N) + " de " + std::to_string(q.Cycles) + " ciclos.\n";
  std::vector<double> w1, w2;
  for (int32_t i = 1; i <= ns; ++i) {
    int outside[7] = {}, compared[7] = {};
    for (int32_t season = 1; season <= P; ++season) {
      const TSeasonStats a = SeasonStats(hist.Series[static_cast<size_t>(i - 1)], P, season, gap, w1, w2);
      const double h[7] = {a.mean, a.sd, a.skew, a.q05, a.q50, a.q95, a.r1};
      w.Put(names[static_cast<size_t>(i - 1)]).Tab().Int(season).Tab().Int(a.n);
      for (int k = 0; k < 7; ++k) {
        const std::array<double, 3> s = spreadOf(statAt(i, season, k));
        PutStat(w, h[k]);
        for (double v : s) PutStat(w, v);
        if (std::isfinite(h[k]) && std::isfinite(s[0])) {
          ++compared[k];
          if (h[k] < s[0] || h[k] > s[2]) ++outside[k];
        }
      }
      w.EndLine();
    }
    summary += "Serie " + names[static_cast<size_t>(i - 1)] + ":\n";
    for (int k = 0; k < 7; ++k)
      if (compared[k] > 0)
        summary += "  " + std::string(statNames[k]) + ": " + std::to_string(outside[k]) + " de " +
                   std::to_string(compared[k]) + " estaciones con el valor hist\xF3rico fuera del rango 5-95 %\n";
  }
  if (ns > 1) {
    w.EndLine();
    w.Line("serie_a\tserie_b\testacion\tcorr_hist\tcorr_p05\tcorr_p50\tcorr_p95");
    int outside = 0, compared = 0;
    size_t pair = 0;
    for (int32_t a = 1; a <= ns; ++a)
      for (int32_t c = a + 1; c <= ns; ++c, ++pair)
        for (int32_t season = 1; season <= P; ++season) {
          const double ch = SeasonCrossCorrelation(hist.Series[static_cast<size_t>(a - 1)], hist.Series[static_cast<size_t>(c - 1)],
                                             P, season, gap, w1, w2);
          const std::array<double, 3> s = spreadOf(pairAt(pair, season));
          w.Put(names[static_cast<size_t>(a - 1)]).Tab().Put(names[static_cast<size_t>(c - 1)]).Tab().Int(season);
          PutStat(w, ch);
          for (double v : s) PutStat(w, v);
          w.EndLine();
          if (std::isfinite(ch) && std::isfinite(s[0])) {
            ++compared;
            if (ch < s[0] || ch > s[2]) ++outside;
          }
        }
    if (compared > 0)
      summary += "Correlaci\xF3n cruzada: " + std::to_string(outside) + " de " + std::to_string(compared) +
                 " pares y estaciones con el valor hist\xF3rico fuera del rango 5-95 %\n";
  }
  w.Close();
  return summary;
}

}  // namespace

std::string Sintetizar(const TSynthesizeParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TSynthesizeParams q = p;
  q.ModelFile = AbsolutePath(p.ModelFile);
  if (!q.FromSeries.empty()) q.FromSeries = AbsolutePath(q.FromSeries);
  if (q.Scenarios > 0) {
    const TPlan plan = Prepare(ctx, q, q.SingleFile ? q.Scenarios : 1);
    const TOutputPlace place = ctx.Output();
    const std::string setDir = q.ScenarioDir.empty() ? place.Dir() : place.PathOf(q.ScenarioDir);
    std::error_code ec;
    if (!setDir.empty() && !std::filesystem::is_directory(setDir, ec) && !std::filesystem::create_directory(setDir, ec))
      throw EInOutError("No puedo crear el directorio: " + q.ScenarioDir);
    const TOutputPlace sets = TOutputPlace(setDir).RecordingInto(ctx.Files());
    DrawScenarios(ctx.Pool(), plan, q, sets);
    return q.SingleFile ? AbsolutePath(sets.PathOf(kScenarioSetFile))
                        : (sets.Dir().empty() ? std::filesystem::current_path().string() : AbsolutePath(sets.Dir()));
  }
  TPlan plan = Prepare(ctx, q, 1);
  const TOutputPlace place = ctx.Output();
  DrawToFile(plan, place, p.Output);
  return AbsolutePath(place.PathOf(p.Output));
}

std::string SintetizarYValidar(const TValidateParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TSynthesizeParams q = p.Synthesis;
  q.ModelFile = AbsolutePath(q.ModelFile);
  if (!q.FromSeries.empty()) q.FromSeries = AbsolutePath(q.FromSeries);
  const double gap = EvalToReal(p.Threshold);
  const TSeriesDeDatos hist = TSeriesDeDatos::LoadFromFile(AbsolutePath(p.SeriesFile), ctx);
  if (q.Scenarios > 0) {
    return ValidateScenarios(ctx, q, hist, gap);
  }
  TPlan plan = Prepare(ctx, q, 1);
  TSeriesDeDatos syn = DrawToMemory(plan);
  const int32_t P = syn.PointsPerCycle;
  if (hist.PointsPerCycle != P)
    throw Exception("Validar: el archivo de series tiene " + std::to_string(hist.PointsPerCycle) +
                    " puntos por ciclo y el modelo " + std::to_string(P) + " pasos.");
  if (hist.NSeries != syn.NSeries)
    throw Exception("Validar: el archivo de series tiene " + std::to_string(hist.NSeries) +
                    " series y el modelo " + std::to_string(syn.NSeries) + ".");

  const TOutputPlace place = ctx.Output();
  {
    TSeriesDeDatos copy = syn;
    copy.WriteToFile(place, q.Output, ctx.Pool());
  }
  const int32_t ns = syn.NSeries;
  const double noGap = -HUGE_VAL;
  std::vector<double> w1, w2;
  TTextWriter w(place, "validacion.xlt");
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
      const TSeasonStats a = SeasonStats(h, P, season, gap, w1, w2);
      const TSeasonStats b = SeasonStats(s, P, season, noGap, w1, w2);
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
          const double ch = SeasonCrossCorrelation(hist.Series[static_cast<size_t>(a - 1)], hist.Series[static_cast<size_t>(b - 1)],
                                             P, season, gap, w1, w2);
          const double cs = SeasonCrossCorrelation(syn.Series[static_cast<size_t>(a - 1)], syn.Series[static_cast<size_t>(b - 1)],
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
