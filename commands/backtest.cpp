/*
 * Measures how well a stored model forecasts a series history, by simulating scenarios from past
 * origins and scoring them against the values that followed. Backtest loads and cross-checks the
 * model and the history, then handles the origins in parallel: each one draws a model ensemble and
 * a climatology ensemble from numbered random streams and keeps its own score sums. Only
 * afterwards are the sums merged on one thread, divided by their case counts and written as a
 * table and a summary text. An undefined score travels as NaN until PutReal turns it into an empty
 * cell.
 */
#include "commands/backtest.h"

#include <algorithm>
#include <cmath>

#include "commands/command_support.h"
#include "core/gap_threshold.h"
#include "core/thread_pool.h"
#include "model/cegh_model.h"
#include "model/cegh_simulator.h"
#include "model/series_file.h"
#include "stats/counter_random.h"
#include "stats/distributions.h"
#include "stats/forecast_scores.h"
#include "stats/sample_statistics.h"
#include "text/number_format.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

// Every ensemble of one origin is held: scenarios x horizon x series
// doubles, on each thread.
constexpr int64_t kMaxEnsembleValues = 10'000'000;

// Normal draws from one counter-based stream.
struct TStreamNoise {
  TCounterUniform u;
  TStreamNoise(uint32_t a, uint32_t b) : u(a, b) {}
  // Inverse transform: each normal uses one uniform, so a uniform of 0.5 gives 0.
  double Next() { return NormalQuantile(u.Draw()); }
  void operator()(TVectR& R) {
    for (int32_t m = 1; m <= R.Count(); ++m) R[m] = Next();
  }
};

// The sums of one origin's scores, per step.
struct TOriginScores {
  // Entry h - 1 holds step h. It stays empty for a skipped origin, so the merge must pass over
  // those.
  std::vector<TBacktestStep> steps;
};

// Share of the climatology's score that the model saves: 0.6 against 0.8 gives 0.25, and a
// negative result means worse than climatology. A zero or NaN reference gives NaN.
double Skill(double score, double clim) { return clim > 0 ? 1 - score / clim : NAN; }

// The tab goes out before the test, so a non-finite value still takes up its column.
void PutReal(TTextWriter& w, double x) {
  w.Tab();
  if (std::isfinite(x)) w.Real(x);
}

}  // namespace

TBacktestResult Backtest(const TBacktestParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  // These checks need only the parameters, so they throw before either file is read.
  if (p.Seed < INT32_MIN || p.Seed > INT32_MAX) throw EIntOverflow();
  if (p.Horizon < 1) throw Exception("Backtest: el horizonte debe ser al menos 1.");
  if (p.Scenarios < 2) throw Exception("Backtest: se necesitan al menos 2 escenarios.");
  if (p.Origins < 1) throw Exception("Backtest: se necesita al menos 1 origen.");
  const TModeloSintetizadorCEGH model = TModeloSintetizadorCEGH::LoadForRun(AbsolutePath(p.ModelFile), ctx);
  const TSeriesDeDatos hist = TSeriesDeDatos::LoadFromFile(AbsolutePath(p.HistoryFile), ctx);
  const int32_t P = static_cast<int32_t>(model.Deformers.empty() ? 0 : model.Deformers[0].size());
  if (P < 1 || model.NSS < 1) throw Exception("Backtest: el modelo no tiene funciones deformantes.");
  const int32_t ns = model.NSS, H = p.Horizon, N = p.Scenarios, K = p.Origins;
  // A model without the single filter A needs one filter in As for each season of the cycle.
  if (!model.A && static_cast<int32_t>(model.As.size()) != P)
    throw Exception("Backtest: el modelo tiene " + std::to_string(model.As.size()) + " filtros y " +
                    std::to_string(P) + " pasos por ciclo.");
  if (hist.NSeries != ns)
    throw Exception("Backtest: el archivo de series tiene " + std::to_string(hist.NSeries) + " series y el modelo " +
                    std::to_string(ns) + ".");
  if (hist.PointsPerCycle != P)
    throw Exception("Backtest: el archivo de series tiene " + std::to_string(hist.PointsPerCycle) +
                    " puntos por ciclo y el modelo " + std::to_string(P) + " pasos.");
  if (static_cast<int64_t>(N) * H * ns > kMaxEnsembleValues)
    throw Exception("Backtest: escenarios x horizonte x series supera " + std::to_string(kMaxEnsembleValues) + ".");
  if (static_cast<int64_t>(K) + H > hist.NPoints)
    throw Exception("Backtest: la historia tiene " + std::to_string(hist.NPoints) + " puntos, menos que " +
                    std::to_string(K) + " or\xEDgenes m\xE1s el horizonte " + std::to_string(H) + ".");
  // Keeps every stream number j * N + m distinct within 32 bits; a wrapped number would give two
  // scenarios the same noise.
  if (static_cast<int64_t>(K) * N > UINT32_MAX) throw EIntOverflow();
  // With 120 points, H = 12 and K = 24 the origins run from 85 to 108, and the last one's step 12
  // lands on point 120. The check of K + H against NPoints keeps this at 1 or more.
  const int32_t first = hist.NPoints - H - K + 1;  // the first origin
  const int32_t order = model.FilterOrder();
  auto observed = [&](int32_t i, int32_t t) { return hist.Series[static_cast<size_t>(i)][t] > kDefaultGapThreshold; };
  // Times and seasons both count from 1: with P = 12, t = 12 is season 12 and t = 13 is season 1.
  auto seasonOf = [P](int64_t t) { return static_cast<int32_t>((t - 1) % P) + 1; };
  // Negative seeds are accepted and wrap modulo 2^32, so -1 becomes 4294967295.
  const uint32_t seed = static_cast<uint32_t>(p.Seed);

  std::vector<TOriginScores> perOrigin(static_cast<size_t>(K));
  // One char per origin, not vector<bool>: threads set neighbouring entries at once, and packed
  // bits would share a byte.
  std::vector<char> skipped(static_cast<size_t>(K));
  TFloatingPointScope fp;
  ParallelFor(ctx.Pool(), K, [&](int64_t j) {
    const int32_t t0 = first + static_cast<int32_t>(j);
    // The starting state rests on the last `order` points up to t0, so one gap in any series there
    // drops the origin.
    for (int32_t i = 0; i < ns; ++i)
      for (int32_t t = std::max(1, t0 - order + 1); t <= t0; ++t)
        if (!observed(i, t)) skipped[static_cast<size_t>(j)] = 1;
    if (skipped[static_cast<size_t>(j)]) return;
    TSimuladorCEGH sim(model);
    sim.SetStateFromSeries(hist, t0);
    const TVectR X0 = sim.State();
    // ens[h][m * ns + i], clim likewise.
    std::vector<std::vector<double>> ens(static_cast<size_t>(H), std::vector<double>(static_cast<size_t>(N) * ns));
    // Copied for its shape only; every value is overwritten below.
    std::vector<std::vector<double>> clim = ens;
    std::vector<double> y(static_cast<size_t>(ns));
    for (int32_t m = 0; m < N; ++m) {
      // The stream depends on origin and scenario, not on the thread, so scheduling cannot change
      // the draws: with N = 100, origin 2 and scenario 5 use stream 205.
      TStreamNoise noise(seed, static_cast<uint32_t>(j * N + m));
      // Each scenario starts again from the origin's state, since the steps of the previous one
      // have moved the simulator on.
      sim.SetState(X0);
      for (int32_t h = 1; h <= H; ++h) {
        const int32_t season = seasonOf(static_cast<int64_t>(t0) + h);
        sim.Step(sim.FilterOfSeason(season), season, noise, y.data());
        std::copy(y.begin(), y.end(), ens[static_cast<size_t>(h - 1)].begin() + static_cast<std::ptrdiff_t>(m) * ns);
      }
      // The complemented seed keeps these streams apart from the model's. The baseline draws each
      // series and step independently through the season's own transform, ignoring the state at
      // t0.
      TStreamNoise climNoise(~seed, static_cast<uint32_t>(j * N + m));
      for (int32_t h = 1; h <= H; ++h) {
        const int32_t season = seasonOf(static_cast<int64_t>(t0) + h);
        for (int32_t i = 0; i < ns; ++i)
          clim[static_cast<size_t>(h - 1)][static_cast<size_t>(m) * ns + i] =
              model.FromGaussian(i + 1, season, climNoise.Next());
      }
    }
    std::vector<TBacktestStep>& out = perOrigin[static_cast<size_t>(j)].steps;
    out.assign(static_cast<size_t>(H), TBacktestStep{});
    std::vector<double> one(static_cast<size_t>(N)), obs(static_cast<size_t>(ns));
    for (int32_t h = 1; h <= H; ++h) {
      TBacktestStep& s = out[static_cast<size_t>(h - 1)];
      const int32_t t = t0 + h;
      const std::vector<double>& e = ens[static_cast<size_t>(h - 1)];
      const std::vector<double>& c = clim[static_cast<size_t>(h - 1)];
      bool all = true;
      for (int32_t i = 0; i < ns; ++i) {
        obs[static_cast<size_t>(i)] = hist.Series[static_cast<size_t>(i)][t];
        if (!observed(i, t)) {
          all = false;
          continue;
        }
        const double yi = obs[static_cast<size_t>(i)];
        // Works on a copy because scoring sorts it; `e` must keep each scenario's series together
        // for the joint scores below.
        for (int32_t m = 0; m < N; ++m) one[static_cast<size_t>(m)] = e[static_cast<size_t>(m) * ns + i];
        s.Crps += EnsembleCrps(one, yi);  // sorts `one`
        // Needs the sorted order left by EnsembleCrps. Both interval ends count as covered.
        s.Cover90 += yi >= QuantileSorted(one, 0.05) && yi <= QuantileSorted(one, 0.95);
        s.Cover60 += yi >= QuantileSorted(one, 0.20) && yi <= QuantileSorted(one, 0.80);
        ++s.Pit[static_cast<size_t>(PitBin(one, yi, kPitBins))];
        for (int32_t m = 0; m < N; ++m) one[static_cast<size_t>(m)] = c[static_cast<size_t>(m) * ns + i];
        s.CrpsClim += EnsembleCrps(one, yi);
        ++s.Cases;
      }
      // The joint scores compare whole vectors, so one gap among the series rules out the step,
      // though the observed series have already counted singly.
      if (all) {
        ++s.JointCases;
        s.Energy += EnergyScore(e, obs, ns);
        s.EnergyClim += EnergyScore(c, obs, ns);
        s.Variogram += VariogramScore(e, obs, ns, 0.5);
        s.VariogramClim += VariogramScore(c, obs, ns, 0.5);
      }
    }
  });
  fp.Check();

  TBacktestResult r;
  r.Steps.assign(static_cast<size_t>(H), TBacktestStep{});
  int32_t left = 0;
  // Adding in origin order keeps the rounding of the totals independent of which thread finished
  // first.
  for (int32_t j = 0; j < K; ++j) {
    if (skipped[static_cast<size_t>(j)]) {
      ++left;
      continue;
    }
    for (int32_t h = 0; h < H; ++h) {
      const TBacktestStep& a = perOrigin[static_cast<size_t>(j)].steps[static_cast<size_t>(h)];
      TBacktestStep& s = r.Steps[static_cast<size_t>(h)];
      s.Cases += a.Cases;
      s.JointCases += a.JointCases;
      s.Crps += a.Crps, s.CrpsClim += a.CrpsClim, s.Energy += a.Energy, s.EnergyClim += a.EnergyClim;
      s.Variogram += a.Variogram, s.VariogramClim += a.VariogramClim, s.Cover90 += a.Cover90, s.Cover60 += a.Cover60;
      for (int32_t b = 0; b < kPitBins; ++b) s.Pit[static_cast<size_t>(b)] += a.Pit[static_cast<size_t>(b)];
    }
  }
  if (left > 0)
    ctx.Warn("Backtest: " + std::to_string(left) + " de los " + std::to_string(K) +
             " or\xEDgenes tienen faltantes en su estado y se dejaron fuera.");
  for (TBacktestStep& s : r.Steps) {
    // Single-series scores and joint scores have different divisors because gaps reduce them
    // differently. A step with no cases becomes 0/0, a NaN.
    const double n = static_cast<double>(s.Cases), nj = static_cast<double>(s.JointCases);
    s.Crps /= n, s.CrpsClim /= n, s.Cover90 /= n, s.Cover60 /= n;
    s.Energy /= nj, s.EnergyClim /= nj, s.Variogram /= nj, s.VariogramClim /= nj;
  }

  const TOutputPlace place = ctx.Output();
  TTextWriter w(place, "backtest.xlt");
  w.Put("paso\tcasos\tcrps\tcrps_clim\thabilidad_crps\tenergia\tenergia_clim\thabilidad_energia\tvariograma\t"
        "variograma_clim\thabilidad_variograma\tcobertura_90\tcobertura_60");
  // The padding gives names of equal width, such as pit_01 and pit_10.
  for (int32_t b = 1; b <= kPitBins; ++b) w.Tab().Put(b < 10 ? "pit_0" : "pit_").Int(b);
  w.EndLine();
  r.Summary = "Backtest: " + std::to_string(K - left) + " or\xEDgenes, " + std::to_string(N) + " escenarios.\n";
  double skillSum = 0;
  int32_t skillSteps = 0;
  for (int32_t h = 1; h <= H; ++h) {
    const TBacktestStep& s = r.Steps[static_cast<size_t>(h - 1)];
    // The variogram score is built on pairs of series, so its cells stay empty for a one-series
    // model.
    const bool joint = s.JointCases > 0, pairs = ns > 1 && joint;
    w.Int(h).Tab().Int(s.Cases);
    PutReal(w, s.Crps);
    PutReal(w, s.CrpsClim);
    PutReal(w, Skill(s.Crps, s.CrpsClim));
    PutReal(w, joint ? s.Energy : NAN);
    PutReal(w, joint ? s.EnergyClim : NAN);
    PutReal(w, joint ? Skill(s.Energy, s.EnergyClim) : NAN);
    PutReal(w, pairs ? s.Variogram : NAN);
    PutReal(w, pairs ? s.VariogramClim : NAN);
    PutReal(w, pairs ? Skill(s.Variogram, s.VariogramClim) : NAN);
    PutReal(w, s.Cover90);
    PutReal(w, s.Cover60);
    for (int64_t c : s.Pit) w.Tab().Int(c);
    w.EndLine();
    const double skill = Skill(s.Crps, s.CrpsClim);
    // The mean gives each step with a defined skill equal weight, however many cases it had.
    if (std::isfinite(skill)) skillSum += skill, ++skillSteps;
    // The literal is split after \xED because a following "a" would be read as another hex digit
    // of the escape.
    r.Summary += "  paso " + std::to_string(h) + ": CRPS " + FormatGeneral(s.Crps, 4) + " (climatolog\xED" "a " +
                 FormatGeneral(s.CrpsClim, 4) + "), habilidad " + FormatGeneral(skill, 3) + "; cobertura 5-95 % " +
                 FormatGeneral(s.Cover90, 3) + ", 20-80 % " + FormatGeneral(s.Cover60, 3) + "\n";
  }
  w.Close();
  if (skillSteps > 0)
    r.Summary += "Habilidad CRPS media frente a la climatolog\xED" "a: " + FormatGeneral(skillSum / skillSteps, 3) + "\n";
  return r;
}

}  // namespace tamboril
