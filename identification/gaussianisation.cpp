#include "identification/gaussianisation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "core/configuration.h"
#include "core/thread_pool.h"
#include "identification/output_names.h"
#include "text/number_format.h"
#include "text/command_context.h"

namespace tamboril {

namespace {

const char* const kMsgTooManyGaps = "Imposible continuar, demasiados huecos!!";

// Folds an index outside 1..N onto the same position of a neighbouring
// cycle inside the series (repeated steps of P, as many as needed).
inline int64_t FoldIndex(int64_t index, int64_t N, int64_t P) {
  if (index < 1) index += ((1 - index + P - 1) / P) * P;
  if (index > N) index -= ((index - N + P - 1) / P) * P;
  return index;
}

// Merges two ascending runs into out without data-dependent branches in
// the inner loop (the values are in random order, so a branch would be
// mispredicted half of the time).
inline void MergeRuns(const double* a, const double* aEnd, const double* b, const double* bEnd, double* out) {
  while (a < aEnd && b < bEnd) {
    const double va = *a, vb = *b;
    const bool takeB = vb < va;
    *out++ = takeB ? vb : va;
    b += takeB;
    a += !takeB;
  }
  out = std::copy(a, aEnd, out);
  std::copy(b, bEnd, out);
}

// Sorts n finite values ascending by their bits: each value becomes a key
// whose unsigned order is the order of the values (sign bit flipped for
// positives, every bit flipped for negatives), then an LSD radix sort on
// bytes, skipping the bytes that every key shares. Equal values keep no
// particular order, which only matters for 0 and -0: callers make sure
// there is no -0. `keys` is work space (grown to 2n).
void RadixSort(double* v, int32_t n, std::vector<uint64_t>& keys) {
  if (n < 2) return;
  const size_t un = static_cast<size_t>(n);
  if (keys.size() < 2 * un) keys.resize(2 * un);
  uint64_t* a = keys.data();
  uint64_t* b = a + un;
  uint32_t count[8][256] = {};
  for (size_t i = 0; i < un; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &v[i], sizeof bits);
    const uint64_t key = bits ^ ((bits >> 63) ? ~uint64_t{0} : uint64_t{1} << 63);
    a[i] = key;
    for (int d = 0; d < 8; ++d) ++count[d][(key >> (8 * d)) & 0xFF];
  }
  for (int d = 0; d < 8; ++d) {
    uint32_t* c = count[d];
    if (c[(a[0] >> (8 * d)) & 0xFF] == un) continue;  // every key has this byte
    uint32_t sum = 0;
    for (int k = 0; k < 256; ++k) {
      const uint32_t t = c[k];
      c[k] = sum;
      sum += t;
    }
    for (size_t i = 0; i < un; ++i) b[c[(a[i] >> (8 * d)) & 0xFF]++] = a[i];
    std::swap(a, b);
  }
  for (size_t i = 0; i < un; ++i) {
    const uint64_t key = a[i];
    const uint64_t bits = key ^ ((key >> 63) ? uint64_t{1} << 63 : ~uint64_t{0});
    std::memcpy(&v[i], &bits, sizeof bits);
  }
}

// The sorted sample a[0..S) less the values r[0..C) (all of them in a) and
// plus the values e[0..C), into out[0..S). a, r and e are ascending, finite,
// and followed by +inf; equal values have equal bits. The values are split
// at three values of a into four ranges, merged at the same time as four
// independent streams (their loads and selects overlap instead of waiting
// on one another); in each stream every step takes the smaller of the heads
// of a and e, or drops the head of a when it is the head of r.
void SlideSample(const double* a, int32_t S, const double* r, const double* e, int32_t C, double* out) {
  constexpr int kParts = 4;
  struct TStream {
    const double *a, *r, *e;
    double* out;
    double* end;
  };
  TStream st[kParts];
  const double* aFrom = a;
  const double* rFrom = r;
  const double* eFrom = e;
  double* oFrom = out;
  for (int j = 0; j < kParts; ++j) {
    const double* aTo = a + S;
    const double* rTo = r + C;
    const double* eTo = e + C;
    if (j + 1 < kParts) {
      const double pivot = a[static_cast<int64_t>(S) * (j + 1) / kParts];
      aTo = std::lower_bound(aFrom, a + S, pivot);
      rTo = std::lower_bound(rFrom, r + C, pivot);
      eTo = std::lower_bound(eFrom, e + C, pivot);
    }
    double* oTo = oFrom + ((aTo - aFrom) - (rTo - rFrom) + (eTo - eFrom));
    st[j] = {aFrom, rFrom, eFrom, oFrom, oTo};
    aFrom = aTo;
    rFrom = rTo;
    eFrom = eTo;
    oFrom = oTo;
  }
  // One step of a stream. The head of e goes first when it is smaller, so
  // a stream whose own values of a are used up (its head of a then belongs
  // to the next range, as may its head of r) only takes from e; a removal
  // is never the last step that a stream needs.
  auto step = [](TStream& t) {
    const double va = *t.a, vr = *t.r, ve = *t.e;
    const bool takeE = ve < va;
    const bool remove = !takeE & (va == vr);
    *t.out = takeE ? ve : va;  // overwritten by the next value after a removal
    t.out += !remove;
    t.a += !takeE;
    t.r += remove;
    t.e += takeE;
  };
  while (st[0].out < st[0].end && st[1].out < st[1].end && st[2].out < st[2].end && st[3].out < st[3].end)
    for (TStream& t : st) step(t);
  for (TStream& t : st)
    while (t.out < t.end) step(t);
}

}  // namespace

std::vector<Tf_ddp_VectDeMuestras> BuildDeformers(TThreadPool& pool, const TVectR& x, int32_t P, int32_t w, int32_t T,
                                                  int32_t M, bool filterLow, double threshold,
                                                  int32_t NPD, std::vector<int32_t>* validCounts) {
  if (P < 1) throw EMathError(kMsgDivisionByZero);
  if (validCounts) validCounts->clear();
  if (NPD < 1) throw ERangeError();
  const int32_t N = x.Count();
  const int32_t C = N / P;
  // Size of every season's sample; negative half-widths pool nothing.
  int64_t S64 = 0;
  if (w >= 0 && T >= 0) S64 = (2 * static_cast<int64_t>(w) + 1) * C * (2 * static_cast<int64_t>(T) + 1);
  if (S64 > INT32_MAX) throw EIntOverflow();
  const int32_t S = static_cast<int32_t>(S64);
  if (S == 0) throw ESeasonFailure(kMsgTooManyGaps, 1);

  // Values at or below `limit` are gaps.
  const double limit = (filterLow && threshold > MissingMark) ? threshold : MissingMark;

  std::vector<Tf_ddp_VectDeMuestras> deformers;
  deformers.reserve(static_cast<size_t>(P));
  const double* const xv = x.Data() - 1;

  // The offsets of the pooled points around a season's point, in the
  // collection order: mini-cycle m (outer), then d.
  std::vector<int64_t> offsets;
  offsets.reserve(static_cast<size_t>((2 * T + 1) * (2 * w + 1)));
  for (int32_t m = -T; m <= T; ++m)
    for (int32_t d = -w; d <= w; ++d) offsets.push_back(static_cast<int64_t>(m) * M + d);
  const int64_t omin = *std::min_element(offsets.begin(), offsets.end());
  const int64_t omax = *std::max_element(offsets.begin(), offsets.end());
  const int64_t span = static_cast<int64_t>(P) + (omax - omin);

  // Only the sorted sample matters, and the sample of season k is the union
  // over the offsets o of the "columns" {x[fold((c - 1) P + k + o)], c = 1..C}.
  // Neighbouring seasons share most columns, so each column is sorted once
  // and every season merges its sorted columns. When the offsets spread
  // over many cycles (large mini-cycles) the columns would not be shared and
  // the season's sample is sorted directly.
  const bool byColumns = span <= 4 * static_cast<int64_t>(P) + 64 && C > 0;
  // With contiguous offsets (no mini-cycles) season k + 1 pools the columns
  // of season k less its first one and plus one new column: its sorted
  // sample is the previous one with the C values of the leaving column
  // taken out and those of the entering column merged in, one pass instead
  // of a merge of every column. This needs values that are equal only when
  // their bits are (finite, no -0 beside 0), so that which of two equal
  // values is taken out does not matter and the sorted sample is the same
  // sequence of bits however it is built; other series take the merges.
  bool sliding = byColumns && P > 1;
  for (size_t r = 0; r < offsets.size() && sliding; ++r) sliding = offsets[r] == omin + static_cast<int64_t>(r);
  for (int32_t i = 1; i <= N && sliding; ++i) sliding = std::isfinite(xv[i]) && !(xv[i] == 0 && std::signbit(xv[i]));
  // Column q at (q - (1 + omin)) * stride; with the sliding update each
  // column ends with a +inf sentinel.
  const int64_t stride = static_cast<int64_t>(C) + (sliding ? 1 : 0);
  std::vector<double> columns;
  if (byColumns) {
    columns.resize(static_cast<size_t>(span * stride));
    // Each column is sorted on its own, groups of them in parallel.
    constexpr int64_t kColumnsPerTask = 8;
    ParallelFor(pool, (span + kColumnsPerTask - 1) / kColumnsPerTask, [&](int64_t g) {
      std::vector<uint64_t> radixKeys;  // work space of RadixSort
      const int64_t qFrom = 1 + omin + g * kColumnsPerTask;
      const int64_t qTo = std::min<int64_t>(P + omax, qFrom + kColumnsPerTask - 1);
      for (int64_t q = qFrom; q <= qTo; ++q) {
        double* col = columns.data() + (q - (1 + omin)) * stride;
        for (int32_t c = 1; c <= C; ++c) {
          int64_t index = static_cast<int64_t>(c - 1) * P + q;
          if (index < 1 || index > N) index = FoldIndex(index, N, P);
          col[c - 1] = xv[index];
        }
        if (sliding) {
          RadixSort(col, C, radixKeys);
          col[C] = HUGE_VAL;
        } else {
          std::sort(col, col + C);
        }
      }
    });
  }
  // The seasons in groups, in parallel: the first season of a group is
  // merged from its columns, the others slide from it. A sliding sample is
  // the same however it was built, so the groups may follow the number of
  // threads: about two per thread, of at least 8 seasons (a merge costs a
  // few slides).
  const int32_t seasonsPerTask = std::max<int32_t>(8, (P + 2 * pool.Threads() - 1) / (2 * pool.Threads()));
  const int32_t groups = (P + seasonsPerTask - 1) / seasonsPerTask;
  std::vector<std::optional<Tf_ddp_VectDeMuestras>> built(static_cast<size_t>(P));
  std::vector<int32_t> valid(static_cast<size_t>(P));  // valid values of each season's sample
  ParallelFor(pool, groups, [&](int64_t g) {
    const int32_t kFrom = static_cast<int32_t>(g) * seasonsPerTask + 1;
    const int32_t kTo = std::min(P, kFrom + seasonsPerTask - 1);
    TVectR sample(S);
    TVectR merged(byColumns ? S : 0);  // second buffer of the merges
    // The sliding samples, each with a +inf sentinel after its S values.
    std::vector<double> slideA(sliding ? static_cast<size_t>(S) + 1 : 0, HUGE_VAL);
    std::vector<double> slideB(slideA.size(), HUGE_VAL);

    for (int32_t k = kFrom; k <= kTo; ++k) {
      if (sliding && k > kFrom) {
        // Out of the previous sample (slideA) the values of column k - 1 + omin,
        // into it those of column k + omax.
        const double* a = slideA.data();
        const double* r = columns.data() + (k - 1 + omin - (1 + omin)) * stride;
        const double* e = columns.data() + (k + omax - (1 + omin)) * stride;
        SlideSample(a, S, r, e, C, slideB.data());
        slideA.swap(slideB);
        std::copy(slideA.data(), slideA.data() + S, sample.Data());
      } else if (byColumns) {
        // Runs of C sorted values, merged pairwise until one run is left.
        double* a = sample.Data();
        double* b = merged.Data();
        for (size_t r = 0; r < offsets.size(); ++r) {
          const double* col = columns.data() + (k + offsets[r] - (1 + omin)) * stride;
          std::copy(col, col + C, a + r * static_cast<size_t>(C));
        }
        for (int64_t run = C; run < S; run *= 2) {
          for (int64_t lo = 0; lo < S; lo += 2 * run) {
            const int64_t mid = std::min<int64_t>(lo + run, S), hi = std::min<int64_t>(lo + 2 * run, S);
            MergeRuns(a + lo, a + mid, a + mid, a + hi, b + lo);
          }
          std::swap(a, b);
        }
        if (a != sample.Data()) SwapVectors(sample, merged);
        if (sliding) std::copy(sample.Data(), sample.Data() + S, slideA.data());
      } else {
        double* const s = sample.Data() - 1;  // 1-based view
        int32_t n = 0;
        for (int32_t c = 1; c <= C; ++c)
          for (const int64_t o : offsets) {
            int64_t index = static_cast<int64_t>(c - 1) * P + k + o;
            if (index < 1 || index > N) index = FoldIndex(index, N, P);
            s[++n] = xv[index];
          }
        sample.Sort();
      }
      const double* const s = sample.Data() - 1;
      const int32_t h = UpperBoundIndex(s, 1, S, limit) - 1;
      const int32_t V = S - h;
      if (V == 0) throw ESeasonFailure(kMsgTooManyGaps, k);
      valid[static_cast<size_t>(k - 1)] = V;

      TVectR D(NPD);
      for (int32_t u = 1; u <= NPD; ++u) {
        double position;
        if constexpr (kConfiguration.OlderEmpiricalRule) {
          position = h + (static_cast<double>(u) / NPD) * V;
        } else {
          const float f = static_cast<float>(std::max((static_cast<double>(u) / NPD) * V, 1.0));
          position = h + static_cast<double>(f);
        }
        D[u] = sample.Interpolate(position);
      }
      built[static_cast<size_t>(k - 1)].emplace(std::move(D), 31, nullptr);
    }
    CheckFloatingPoint();
  });
  for (std::optional<Tf_ddp_VectDeMuestras>& d : built) deformers.push_back(std::move(*d));
  CheckFloatingPoint();
  if (validCounts) *validCounts = std::move(valid);
  return deformers;
}

void GaussianiseSeries(TThreadPool& pool, TSeriesDeDatos& series, const TModeloSintetizadorCEGH& model, const TGaussRule& rule) {
  const int32_t P = series.PointsPerCycle;
  if (P < 1) throw EMathError(kMsgDivisionByZero);
  const bool atGauss = kConfiguration.GaussThresholdBox && rule.FilterAtGauss;
  const double gapValue = rule.Threshold - 10;
  if constexpr (kConfiguration.OlderEmpiricalRule) {
    for (int32_t i = 1; i <= series.NSeries; ++i) {
      TVectR& x = series.Series.at(static_cast<size_t>(i - 1));
      const int32_t n = std::min(series.NPoints, x.Count());
      double* const v = x.Data() - 1;
      // The earlier segment index may fail on a value: the values go in
      // their order, so the failure is the one of the first such value.
      int32_t season = 1;
      for (int32_t j = 1; j <= n; ++j) {
        const double value = v[j];
        if (atGauss && value < rule.GaussThreshold)
          v[j] = gapValue;
        else if (!rule.FilterLow || value > rule.Threshold)
          v[j] = model.ToGaussian(i, season, value);
        if (++season > P) season = 1;
      }
    }
  } else {
    // Every value is transformed on its own, so the order is free: season
    // by season, the season's deforming function stays in the nearest
    // cache while the values to transform are searched in it several at a
    // time. Each value becomes NormalQuantile of its area, which is what
    // the model's ToGaussian gives. Groups of seasons of every series run
    // in parallel.
    if (series.NSeries > static_cast<int32_t>(series.Series.size())) throw ERangeError();
    for (int32_t i = 1; i <= series.NSeries; ++i)
      if (static_cast<int32_t>(model.Deformers.at(static_cast<size_t>(i - 1)).size()) <
          std::min(P, std::min(series.NPoints, series.Series[static_cast<size_t>(i - 1)].Count())))
        throw ERangeError();
    constexpr int32_t kSeasonsPerTask = 16;
    const int64_t groups = (P + kSeasonsPerTask - 1) / kSeasonsPerTask;
    ParallelFor(pool, series.NSeries * groups, [&](int64_t task) {
      const int32_t i = static_cast<int32_t>(task / groups) + 1;
      const int32_t first = static_cast<int32_t>(task % groups) * kSeasonsPerTask + 1;
      const int32_t last = std::min(P, first + kSeasonsPerTask - 1);
      TVectR& x = series.Series[static_cast<size_t>(i - 1)];
      const int32_t n = std::min(series.NPoints, x.Count());
      double* const v = x.Data() - 1;
      const size_t perSeason = static_cast<size_t>(n / P + 1);
      std::vector<int32_t> index(perSeason);
      std::vector<double> values(perSeason), areas(perSeason);
      for (int32_t season = first; season <= last && season <= n; ++season) {
        int32_t m = 0;
        for (int64_t j = season; j <= n; j += P) {
          const double value = v[j];
          if (atGauss && value < rule.GaussThreshold) {
            v[j] = gapValue;
          } else if (!rule.FilterLow || value > rule.Threshold) {
            index[static_cast<size_t>(m)] = static_cast<int32_t>(j);
            values[static_cast<size_t>(m++)] = value;
          }
        }
        model.Deformers[static_cast<size_t>(i - 1)][static_cast<size_t>(season - 1)].Areas(values.data(), areas.data(), m);
        for (int32_t k = 0; k < m; ++k) v[index[static_cast<size_t>(k)]] = NormalQuantile(areas[static_cast<size_t>(k)]);
      }
    });
  }
  CheckFloatingPoint();
}

namespace {
// "serie 2 (dCO2)": the number and name of series i.
std::string SeriesLabel(const TSeriesDeDatos& series, int32_t i) {
  std::string t = "serie ";
  AppendInt(t, i);
  const size_t k = static_cast<size_t>(i - 1);
  t += " (" + (k < series.Names.size() ? series.Names[k] : std::string()) + ")";
  return t;
}
}  // namespace

void WriteGaussianSeries(const TOutputPlace& out, TSeriesDeDatos& series, TThreadPool& pool) {
  series.WriteToFile(out, kSeriesGaussianasFile, pool);
}

void NormaliseGaussianSeries(TCommandContext& ctx, TSeriesDeDatos& series, double threshold) {
  TThreadPool& pool = ctx.Pool();
  ctx.Report(" Varianza y promedio de las series gaussianadas. Deber\xED" "an ser 1 y 0 respectivamente.");
  // The mean and variance of every series in parallel, reported in the
  // series' order as if each series were done after the previous one (a
  // failure comes after the lines of the series before it); then every
  // series is shifted and scaled in parallel.
  struct TMoments {
    double mean = 0, var = 0, factor = 0;
    std::exception_ptr error;
  };
  const int32_t ns = std::max(series.NSeries, 0);
  std::vector<TMoments> moments(static_cast<size_t>(ns));
  ParallelFor(pool, ns, [&](int64_t k) {
    TMoments& m = moments[static_cast<size_t>(k)];
    try {
      const TVectR& x = series.Series.at(static_cast<size_t>(k));
      m.mean = x.MeanAbove(threshold);
      m.var = x.VarianceAbove(threshold);
    } catch (...) {
      m.error = std::current_exception();
    }
  });
  std::string line;
  for (int32_t i = 1; i <= ns; ++i) {
    TMoments& m = moments[static_cast<size_t>(i - 1)];
    if (m.error) std::rethrow_exception(m.error);
    const double mean = m.mean, var = m.var;
    line = " varianza xg(";
    AppendInt(line, i);
    line += "): ";
    AppendReal(line, var);
    line += " , prom: ";
    AppendReal(line, mean);
    ctx.Report(line);
    // Deformers of too few values, or pooled over too wide a window, leave
    // gaussianised values far from unit variance.
    if (var < 0.8 || var > 1.25) {
      std::string msg;
      {
        TStandardFormatsScope standard;
        msg = "Aviso: la varianza gaussianizada de la " + SeriesLabel(series, i) + " es " + FormatFixed(var, 0, 3) +
              ", fuera de 0.8 .. 1.25: sus deformadores no la llevan a una normal est\xE1ndar.";
      }
      ctx.Warn(msg);
    }
    m.factor = 1 / std::sqrt(var);
    CheckFinite(m.factor);
  }
  ParallelFor(pool, ns, [&](int64_t k) {
    const TMoments& m = moments[static_cast<size_t>(k)];
    TVectR& x = series.Series[static_cast<size_t>(k)];
    x.AddAbove(-m.mean, threshold);
    x.ScaleAbove(m.factor, threshold);
  });
  std::fflush(stdout);
  CheckFloatingPoint();
}

void GaussianiseForIdentification(TCommandContext& ctx, const TOutputPlace& out, TSeriesDeDatos& series, TModeloSintetizadorCEGH& model, int32_t w,
                                  int32_t T, int32_t M, int32_t NPD, const TGaussRule& rule) {
  TThreadPool& pool = ctx.Pool();
  const int32_t P = series.PointsPerCycle;
  // A pooling window over a large part of the cycle mixes seasons: each
  // season's deformer then follows the pool rather than the season.
  if (P > 0 && w > 0 && 4 * (2 * static_cast<int64_t>(w) + 1) > P) {
    std::string msg = "Aviso: la ventana de cada estaci\xF3n (2\xB7";
    AppendInt(msg, w);
    msg += " + 1 = ";
    AppendInt(msg, 2 * static_cast<int64_t>(w) + 1);
    msg += " puntos) cubre m\xE1s de un cuarto del ciclo (";
    AppendInt(msg, P);
    msg += " puntos): cada deformador mezcla estaciones vecinas. Pruebe un solapamiento menor "
           "(Overlapping, --overlapping).";
    ctx.Warn(msg);
  }
  // With at least as many series as threads, whole series are the tasks
  // (each built on one thread); with fewer, each series is built on every
  // thread in turn. A deformer is the same however it is built. The series
  // are then reported in order, as if built one after another: a failure
  // comes after the warnings of the series before it.
  const int32_t ns = std::max(series.NSeries, 0);
  std::vector<std::vector<int32_t>> validOf(static_cast<size_t>(ns));
  std::vector<std::exception_ptr> failure(static_cast<size_t>(ns));
  auto build = [&](int64_t k) {
    try {
      model.Deformers.at(static_cast<size_t>(k)) = BuildDeformers(pool, series.Series.at(static_cast<size_t>(k)), P, w, T, M,
                                                                  rule.FilterLow, rule.Threshold, NPD,
                                                                  &validOf[static_cast<size_t>(k)]);
    } catch (...) {
      failure[static_cast<size_t>(k)] = std::current_exception();
    }
  };
  if (pool.Threads() > 1 && ns >= pool.Threads()) {
    ParallelFor(pool, ns, build);
  } else {
    for (int32_t k = 0; k < ns; ++k) {
      build(k);
      if (failure[static_cast<size_t>(k)]) break;
      // The run may be stopped between two series.
      ctx.ReportProgress(0.2 + 0.3 * (k + 1) / ns);
    }
  }
  for (int32_t i = 1; i <= ns; ++i) {
    const std::vector<int32_t>& valid = validOf[static_cast<size_t>(i - 1)];
    if (const std::exception_ptr& f = failure[static_cast<size_t>(i - 1)]) {
      try {
        std::rethrow_exception(f);
      } catch (const ESeasonFailure& e) {
        throw Exception(std::string(e.what()) + "\nEn la " + SeriesLabel(series, i) + ", estaci\xF3n " +
                        FormatInt(e.Season) + ".");
      }
    }
    int32_t few = 0, least = 0;
    for (size_t k = 0; k < valid.size(); ++k)
      if (valid[k] < kFewSeasonValues) {
        if (few == 0 || valid[k] < valid[static_cast<size_t>(least - 1)]) least = static_cast<int32_t>(k) + 1;
        ++few;
      }
    if (few > 0) {
      std::string msg = "Aviso: " + SeriesLabel(series, i) + ": ";
      AppendInt(msg, few);
      msg += " de ";
      AppendInt(msg, static_cast<int64_t>(valid.size()));
      msg += " estaciones tienen menos de ";
      AppendInt(msg, kFewSeasonValues);
      msg += " valores v\xE1lidos para su deformador (el menor: ";
      AppendInt(msg, valid[static_cast<size_t>(least - 1)]);
      msg += ", estaci\xF3n ";
      AppendInt(msg, least);
      msg += "); los valores gaussianos de sus extremos son poco fiables.";
      ctx.Warn(msg);
    }
  }
  GaussianiseSeries(pool, series, model, rule);
  WriteGaussianSeries(out, series, pool);
  NormaliseGaussianSeries(ctx, series, rule.Threshold);
}

}  // namespace tamboril
