// Synthesis of series from a stored CEGH model.
//
// The model runs as a simulator runs it: draw the noise, compute the output
// Y = A X + B R, map every series back to real values with the deforming
// function of its season, shift the state. A model with one filter per
// season produces the value at position t with the filter estimated from the
// samples whose oldest value lies at t - p, which is where it was fitted.
#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "commands/synthesis_plan.h"
#include "model/cegh_model.h"
#include "model/cegh_simulator.h"
#include "model/scenario_noise.h"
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
  if (p.FirstScenario < 1 || p.FirstScenario > UINT32_MAX || p.FirstScenario - 1 + p.Scenarios > UINT32_MAX)
    throw Exception("Sintetizar: el primer escenario debe estar entre 1 y " + std::to_string(UINT32_MAX) + ".");
}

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
    // p.StartSeason is the season of the history's first point.
    CheckStartSeason(p.StartSeason, P, "Sintetizar");
    model.InitStateFromSeries(plan.X0, hist, hist.NPoints, 1 - p.StartSeason);
    season0 = SeasonOfPoint(static_cast<int64_t>(hist.NPoints) + 1, p.StartSeason, P);
    const std::string notice = SeasonOneNotice(hist, p.FromSeries, p.StartSeason);
    if (!notice.empty()) ctx.Warn(notice);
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
  const int64_t K = p.FirstScenario;
  std::vector<std::string> texts(static_cast<size_t>(std::min(batch, N)));
  for (int64_t first = K; first < K + N; first += batch) {
    const int64_t count = std::min(batch, K + N - first);
    ParallelFor(pool, count, [&](int64_t b) {
      const int64_t k = first + b;
      texts[static_cast<size_t>(b)] = ScenarioRows(plan, p.Seed, k, p.SingleFile ? (k - K) * len + 1 : 1);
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

}  // namespace

TPlan PrepareSynthesis(TCommandContext& ctx, const TSynthesizeParams& p, int64_t copies) {
  return Prepare(ctx, p, copies);
}

TSeriesDeDatos DrawPlanToMemory(TPlan& plan) { return DrawToMemory(plan); }

std::vector<TVectR> DrawScenarioSeries(const TPlan& plan, int64_t seed, int64_t k) {
  return ScenarioSeries(plan, seed, k);
}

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
    if (!setDir.empty() && !std::filesystem::is_directory(setDir, ec) && !std::filesystem::create_directories(setDir, ec))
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

TDrawnSeries SintetizarEnMemoria(const TSynthesizeParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TSynthesizeParams q = p;
  q.ModelFile = AbsolutePath(p.ModelFile);
  if (!q.FromSeries.empty()) q.FromSeries = AbsolutePath(q.FromSeries);
  TPlan plan = Prepare(ctx, q, 1);
  TDrawnSeries d;
  const TSeriesDeDatos& h = plan.header;
  d.Names = h.Names;
  d.StartDate = h.StartDate;
  d.HoursBetweenSamples = h.HoursBetweenSamples;
  d.PointsPerCycle = h.PointsPerCycle;
  d.NPoints = h.NPoints;
  d.Scenarios = q.Scenarios > 0 ? q.Scenarios : 1;
  const size_t ns = static_cast<size_t>(plan.model.NSS), len = static_cast<size_t>(h.NPoints);
  d.Values.resize(static_cast<size_t>(d.Scenarios) * len * ns);
  // Each block goes into scenario s's rows through the text the file holds.
  auto store = [&](size_t s) {
    return [&d, s, ns, len](const double* block, int32_t n, int32_t j) {
      std::string text;
      double* rows = d.Values.data() + (s * len + static_cast<size_t>(j - 1)) * ns;
      for (size_t i = 0; i < ns; ++i)
        for (int32_t m = 0; m < n; ++m) {
          text.clear();
          AppendReal(text, block[i * static_cast<size_t>(n) + static_cast<size_t>(m)]);
          const char* b = text.c_str();
          while (*b == ' ') ++b;
          std::from_chars(b, text.c_str() + text.size(), rows[static_cast<size_t>(m) * ns + i]);
        }
    };
  };
  TStandardFormatsScope formats;
  TFloatingPointScope fp;
  if (q.Scenarios > 0) {
    ParallelFor(ctx.Pool(), q.Scenarios, [&](int64_t b) {
      Run(plan, TScenarioNoise(q.Seed, q.FirstScenario + b), store(static_cast<size_t>(b)));
    });
  } else {
    Run(plan, TModelNoise(plan.model), store(0));
  }
  fp.Check();
  return d;
}

}  // namespace tamboril
