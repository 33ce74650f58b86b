/*
 * Forecasts by simulation: the end of a history fixes one starting state, many noise scenarios run
 * from it, and each step and series is reduced to a mean and quantiles. Pronosticar loads both
 * inputs, calls Forecast and opens the table only after it has returned, writing history rows
 * before forecast rows. Forecast checks the model against the history first, since later indexing
 * relies on matching series and season counts. Results are stored by step and series, so both the
 * scenarios and the final statistics split into independent tasks.
 */
#include "commands/forecast.h"

#include <algorithm>
#include <cmath>

#include "commands/command_support.h"
#include "model/cegh_model.h"
#include "model/cegh_simulator.h"
#include "model/scenario_noise.h"
#include "core/thread_pool.h"
#include "model/series_file.h"
#include "stats/calendar.h"
#include "stats/sample_statistics.h"
#include "core/errors.h"
#include "core/gap_threshold.h"
#include "text/number_format.h"
#include "text/report.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

// The ensemble is held whole: scenarios x horizon x series doubles.
constexpr int64_t kMaxEnsembleValues = 100'000'000;

}  // namespace

TForecast Forecast(const TModeloSintetizadorCEGH& model, const TSeriesDeDatos& hist, int32_t horizon,
                   int32_t scenarios, int64_t seed, TCommandContext& ctx, int32_t startSeason) {
  if (horizon < 1) throw Exception("Pronosticar: el horizonte debe ser al menos 1.");
  if (scenarios < 2) throw Exception("Pronosticar: se necesitan al menos 2 escenarios.");
  // The first series' deforming functions give the number of seasons; an empty table gives 0 and
  // is refused below, before P is used.
  const int32_t P = static_cast<int32_t>(model.Deformers.empty() ? 0 : model.Deformers[0].size());
  if (P < 1 || model.NSS < 1) throw Exception("Pronosticar: el modelo no tiene funciones deformantes.");
  const int32_t ns = model.NSS;
  // The cast comes first so the product is formed in 64 bits. The limit of 100 million doubles is
  // about 800 MB.
  if (static_cast<int64_t>(scenarios) * horizon * ns > kMaxEnsembleValues)
    throw Exception("Pronosticar: escenarios x horizonte x series supera " + std::to_string(kMaxEnsembleValues) + ".");
  const bool perStep = !model.A;
  const int32_t order = model.FilterOrder();
  // The run picks a filter by season, so a per-step model needs exactly one for each season of the
  // cycle.
  if (perStep && static_cast<int32_t>(model.As.size()) != P)
    throw Exception("Pronosticar: el modelo tiene " + std::to_string(model.As.size()) + " filtros y " +
                    std::to_string(P) + " pasos por ciclo.");
  if (hist.NSeries != ns)
    throw Exception("Pronosticar: el archivo de series tiene " + std::to_string(hist.NSeries) + " series y el modelo " +
                    std::to_string(ns) + ".");
  if (hist.PointsPerCycle != P)
    throw Exception("Pronosticar: el archivo de series tiene " + std::to_string(hist.PointsPerCycle) +
                    " puntos por ciclo y el modelo " + std::to_string(P) + " pasos.");
  if (hist.NPoints < 1) throw Exception("Pronosticar: el archivo de series no tiene puntos.");
  CheckStartSeason(startSeason, P, "Pronosticar");
  int32_t gaps = 0;
  // Only the last `order` points are examined, or the whole history when it is shorter: 100 points
  // and order 3 give points 98 to 100. Gaps found here cause a warning, not a refusal.
  for (int32_t i = 0; i < ns; ++i)
    for (int32_t t = std::max(1, hist.NPoints - order + 1); t <= hist.NPoints; ++t)
      gaps += hist.Series[static_cast<size_t>(i)][t] <= kDefaultGapThreshold;
  if (gaps > 0)
    ctx.Warn("Pronosticar: " + std::to_string(gaps) +
            " de los valores con que empieza el estado son faltantes (" + kDefaultGapThresholdText +
            "); el pron\xF3stico los toma como valores y puede no tener sentido.");

  TFloatingPointScope fp;
  TThreadPool& pool = ctx.Pool();
  TVectR X0;
  {
    TSimuladorCEGH sim(model);
    sim.SetStateFromSeries(hist, hist.NPoints, 1 - startSeason);
    X0 = sim.State();
  }
  // values[(h - 1) * ns + i - 1][n]. Each scenario draws from its own
  // stream, so a batch of them runs at once with the same result for any
  // number of threads.
  const size_t cells = static_cast<size_t>(horizon) * static_cast<size_t>(ns);
  std::vector<std::vector<double>> values(cells, std::vector<double>(static_cast<size_t>(scenarios)));
  // Work is cut into blocks of 64 scenarios, one per thread in a batch, and progress is reported
  // between batches. With 4 threads, 1000 scenarios run as batches of 256, 256, 256 and 232.
  const int32_t batch = 64 * pool.Threads();
  for (int32_t first = 0; first < scenarios; first += batch) {
    const int32_t count = std::min(batch, scenarios - first);
    // The division rounds up so a partial block still runs: 232 scenarios make 4 blocks, the last
    // holding 40.
    ParallelFor(pool, (count + 63) / 64, [&](int64_t b) {
      // The simulator and its output buffer are local to the block, because the simulator's state
      // changes at every step and cannot be shared between threads.
      TSimuladorCEGH sim(model);
      std::vector<double> y(static_cast<size_t>(ns));
      const int32_t n0 = first + static_cast<int32_t>(b) * 64;
      for (int32_t n = n0; n < std::min(n0 + 64, first + count); ++n) {
        TScenarioNoise noise(seed, static_cast<int64_t>(n) + 1);
        // Clears what the block's previous scenario left in the simulator; without it the
        // scenarios would follow on from one another.
        sim.SetState(X0);
        for (int32_t h = 1; h <= horizon; ++h) {
          // Points are numbered on from the history so the seasons continue unbroken: after 104
          // points, step 1 is point 105.
          const int64_t t = static_cast<int64_t>(hist.NPoints) + h;
          const int32_t season = SeasonOfPoint(t, startSeason, P);
          sim.Step(sim.FilterOfSeason(season), season, noise, y.data());
          // Each scenario writes only its own element n of a cell, so blocks running together need
          // no lock.
          for (int32_t i = 0; i < ns; ++i)
            values[static_cast<size_t>(h - 1) * static_cast<size_t>(ns) + static_cast<size_t>(i)][static_cast<size_t>(n)] =
                y[static_cast<size_t>(i)];
        }
      }
    });
    // The simulation takes the first 90 % of the progress, leaving the rest to the statistics.
    ctx.ReportProgress(0.9 * (first + count) / scenarios);
  }
  fp.Check();

  // The mean in scenario order, then the quantiles from the order
  // statistics they need (each in its place as a full sort would put it),
  // every (step, series) at once.
  TForecast f;
  f.Horizon = horizon;
  f.NSeries = ns;
  f.Mean.assign(static_cast<size_t>(horizon), std::vector<double>(static_cast<size_t>(ns)));
  f.Quantiles.assign(static_cast<size_t>(horizon), std::vector<std::vector<double>>(static_cast<size_t>(ns)));
  // One task per cell, undoing the index used when storing: with 3 series, cell 7 is h = 2 and i =
  // 1, both from zero.
  ParallelFor(pool, static_cast<int64_t>(cells), [&](int64_t c) {
    std::vector<double>& v = values[static_cast<size_t>(c)];
    const size_t h = static_cast<size_t>(c) / static_cast<size_t>(ns), i = static_cast<size_t>(c) % static_cast<size_t>(ns);
    // Summed before the quantiles are taken and in a fixed order, because rounding makes a
    // floating-point sum depend on the order of its terms.
    double sum = 0;
    for (double x : v) sum += x;
    f.Mean[h][i] = sum / scenarios;
    f.Quantiles[h][i] = QuantilesUnsorted(v, kForecastLevels);
  });
  fp.Check();
  ctx.ReportProgress(1.0);
  return f;
}

std::string Pronosticar(const TForecastParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  // The seed travels as 64 bits but must fit in 32 signed bits; any other value is refused before
  // a file is read.
  if (p.Seed < INT32_MIN || p.Seed > INT32_MAX) throw EIntOverflow();
  TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::LoadForRun(AbsolutePath(p.ModelFile), ctx);
  const TSeriesDeDatos hist = TSeriesDeDatos::LoadFromFile(AbsolutePath(p.HistoryFile), ctx);
  const TForecast f = Forecast(model, hist, p.Horizon, p.Scenarios, p.Seed, ctx, p.StartSeason);
  const std::string notice = SeasonOneNotice(hist, p.HistoryFile, p.StartSeason);
  if (!notice.empty()) ctx.Warn(notice);

  // With 52 points per cycle and a horizon of 12, 156 history points are shown; a cycle of 365
  // reaches the cap of 520. A shorter history is shown whole.
  const int32_t ns = hist.NSeries, P = hist.PointsPerCycle;
  // The history shown before the fan: three cycles of short cycles, at
  // least three horizons, at most 520 points.
  const int32_t nHist =
      std::min<int32_t>(hist.NPoints, std::max<int32_t>(std::min<int32_t>(3 * P, 520), std::min(3 * p.Horizon, 520)));
  auto pointDate = [&](int64_t k) { return PointDate(hist.StartDate, hist.PointsPerCycle, hist.HoursBetweenSamples, k); };
  // Every date to be written is scanned first, so one point off midnight gives the whole column a
  // time and the format stays uniform.
  bool withTime = false;
  for (int64_t k = static_cast<int64_t>(hist.NPoints) - nHist + 1; k <= static_cast<int64_t>(hist.NPoints) + p.Horizon; ++k) {
    const TFechaSerie d = pointDate(k);
    withTime = withTime || d[3] != 0 || d[4] != 0 || d[5] != 0;
  }
  const TOutputPlace place = ctx.Output();
  TTextWriter w(place, "pronostico.xlt");
  w.Line("paso\tfecha\tserie\tmedia\tq05\tq20\tq50\tq80\tq95");
  for (int32_t k = hist.NPoints - nHist + 1; k <= hist.NPoints; ++k) {
    const std::string date = IsoDate(pointDate(k), withTime);
    for (int32_t i = 0; i < ns; ++i) {
      w.Int(k - hist.NPoints).Tab().Put(date).Tab().Put(hist.Names[static_cast<size_t>(i)]).Tab();
      const double v = hist.Series[static_cast<size_t>(i)][k];
      if (v > kDefaultGapThreshold) w.Real(v);
      // These five tabs stand for the empty quantile fields and keep the row at nine columns, even
      // when a gap leaves the mean empty too.
      w.Put("\t\t\t\t\t").EndLine();
    }
  }
  for (int32_t h = 1; h <= p.Horizon; ++h) {
    const std::string date = IsoDate(pointDate(static_cast<int64_t>(hist.NPoints) + h), withTime);
    for (int32_t i = 0; i < ns; ++i) {
      w.Int(h).Tab().Put(date).Tab().Put(hist.Names[static_cast<size_t>(i)]).Tab();
      w.Real(f.Mean[static_cast<size_t>(h - 1)][static_cast<size_t>(i)]);
      for (double q : f.Quantiles[static_cast<size_t>(h - 1)][static_cast<size_t>(i)]) w.Tab().Real(q);
      w.EndLine();
    }
  }
  w.Close();
  return AbsolutePath(place.PathOf("pronostico.xlt"));
}

}  // namespace tamboril
