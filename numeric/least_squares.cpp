#include "numeric/least_squares.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>

#include "core/thread_pool.h"
#include "numeric/covariance_repair.h"
#include "text/number_format.h"

namespace tamboril {

namespace {

const char* const kMsgNotInvertible = "CalcMinCuad ... error. el sistema no es invertible.";
const char* const kMsgNoValidSamples = "CalcMinCuad: no hay muestras v\xE1lidas.";

std::string ConstantSeriesMessage(int32_t series) {
  std::string m = "CalcMinCuad: la serie ";
  AppendInt(m, series);
  m += " es constante sobre las muestras v\xE1lidas.";
  return m;
}

// M(i, j) := M(j, i) below the diagonal.
void MirrorUpper(TMatR& M) {
  const int32_t n = M.RowCount();
  for (int32_t i = 2; i <= n; ++i)
    for (int32_t j = 1; j < i; ++j) M.At(i, j) = M.At(j, i);
}

// The sums of products of the samples' values are kept as the upper
// triangle of one square matrix G over the sample vector v (all the values
// of a sample side by side): G(a, b) = sum over the samples of v_a v_b.
// The samples are gathered in chunks, one row of Z per sample, each row kWide
// padded with zeros; every element of G adds its products one sample after
// another in the samples' order, so the sums are the same whichever tiles
// run on which thread and however the samples are chunked.
constexpr int32_t kTileRows = 4, kTileCols = 8;

int32_t PaddedWidth(int32_t D) { return (D + kTileCols - 1) / kTileCols * kTileCols; }

// Samples per chunk: about 1 MiB of Z.
int64_t ChunkRows(int32_t Dp) { return std::max<int64_t>(64, (int64_t{1} << 17) / Dp); }

// Four doubles, loaded and stored at any address of doubles.
typedef double TV4 __attribute__((vector_size(32), aligned(8), may_alias));

// G(a, b) += Z[k][a] Z[k][b], k = 0 .. m - 1 in order, for rows a of the
// row block rb and every column b of a tile that reaches the diagonal.
// Products and sums are separate operations (never fused), so every
// instruction set gives the same bits.
// The AVX2 clone is chosen by an ifunc resolver, which runs before the
// thread sanitizer is set up and crashes it: its builds take the default.
#if defined(__SANITIZE_THREAD__)
#define TAMBORIL_AVX2_CLONE
#else
#define TAMBORIL_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif
TAMBORIL_AVX2_CLONE void AddGramRowBlock(const double* Z, int64_t m, int32_t Dp,
                                                                      int32_t rb, double* G) {
  const int32_t a0 = rb * kTileRows;
  for (int32_t b0 = a0 / kTileCols * kTileCols; b0 < Dp; b0 += kTileCols) {
    TV4 acc[kTileRows][2];
    for (int32_t r = 0; r < kTileRows; ++r) {
      acc[r][0] = *reinterpret_cast<const TV4*>(G + static_cast<int64_t>(a0 + r) * Dp + b0);
      acc[r][1] = *reinterpret_cast<const TV4*>(G + static_cast<int64_t>(a0 + r) * Dp + b0 + 4);
    }
    const double* z = Z;
    for (int64_t k = 0; k < m; ++k, z += Dp) {
      const TV4 lo = *reinterpret_cast<const TV4*>(z + b0), hi = *reinterpret_cast<const TV4*>(z + b0 + 4);
      for (int32_t r = 0; r < kTileRows; ++r) {
        const double a = z[a0 + r];
        const TV4 av = {a, a, a, a};
        const TV4 plo = av * lo, phi = av * hi;
        acc[r][0] = acc[r][0] + plo;
        acc[r][1] = acc[r][1] + phi;
      }
    }
    for (int32_t r = 0; r < kTileRows; ++r) {
      *reinterpret_cast<TV4*>(G + static_cast<int64_t>(a0 + r) * Dp + b0) = acc[r][0];
      *reinterpret_cast<TV4*>(G + static_cast<int64_t>(a0 + r) * Dp + b0 + 4) = acc[r][1];
    }
  }
}

// Adds the m rows of Z to G, the row blocks shared among the threads.
void AddGram(TThreadPool& pool, const double* Z, int64_t m, int32_t Dp, double* G) {
  if (m == 0) return;
  ParallelFor(pool, Dp / kTileRows, [&](int64_t rb) { AddGramRowBlock(Z, m, Dp, static_cast<int32_t>(rb), G); });
}

// Fills the sample row out[0 .. D) of position t: the ns values at lags
// 0 .. lags, in the order `column(lag, i)` gives. False when a value is
// not above the threshold (with filterLow).
struct TSampleLayout {
  int32_t ns = 0;
  bool lagsFirst = false;  // X (lags 1 .. p) before Y (lag 0)
  int32_t p = 0;
  int32_t Column(int32_t lag, int32_t i) const {  // i = 0 .. ns - 1
    if (lagsFirst) return lag == 0 ? p * ns + i : (lag - 1) * ns + i;
    return lag * ns + i;
  }
};

// The moments from the sums in the upper triangles of MXX, MYY and in MXY:
// divided by the count and normalised to a unit diagonal when asked, both
// triangles filled.
void FinishMoments(int64_t count, bool normalise, TMatR& MXX, TMatR& MXY, TMatR& MYY) {
  if (count == 0) throw EDegenerateSamples(kMsgNoValidSamples);
  const int32_t nX = MXX.RowCount(), ns = MYY.RowCount();
  const double n = static_cast<double>(count);
  for (int32_t i = 1; i <= nX; ++i) {
    double* mi = MXX.Row(i).Data() - 1;
    for (int32_t j = i; j <= nX; ++j) mi[j] /= n;
    double* ci = MXY.Row(i).Data() - 1;
    for (int32_t j = 1; j <= ns; ++j) ci[j] /= n;
  }
  for (int32_t i = 1; i <= ns; ++i) {
    double* mi = MYY.Row(i).Data() - 1;
    for (int32_t j = i; j <= ns; ++j) mi[j] /= n;
  }

  if (normalise) {
    // A zero scale factor means the series is zero on every valid sample;
    // its correlations do not exist.
    std::vector<double> xs(static_cast<size_t>(nX) + 1), ys(static_cast<size_t>(ns) + 1);
    double* x = xs.data();
    double* y = ys.data();
    for (int32_t i = 1; i <= nX; ++i) {
      const double d = MXX.At(i, i);
      x[i] = std::sqrt(d);
      if (!(x[i] > 0)) throw EDegenerateSamples(ConstantSeriesMessage((i - 1) % ns + 1));
    }
    for (int32_t i = 1; i <= ns; ++i) {
      y[i] = std::sqrt(MYY.At(i, i));
      if (!(y[i] > 0)) throw EDegenerateSamples(ConstantSeriesMessage(i));
    }
    for (int32_t i = 1; i <= nX; ++i) {
      double* mi = MXX.Row(i).Data() - 1;
      for (int32_t j = i; j <= nX; ++j) mi[j] /= x[i] * x[j];
      double* ci = MXY.Row(i).Data() - 1;
      for (int32_t j = 1; j <= ns; ++j) ci[j] /= x[i] * y[j];
    }
    for (int32_t i = 1; i <= ns; ++i) {
      double* mi = MYY.Row(i).Data() - 1;
      for (int32_t j = i; j <= ns; ++j) mi[j] /= y[i] * y[j];
    }
  }
  MirrorUpper(MXX);
  MirrorUpper(MYY);
  CheckFloatingPoint();
}

// MXX, MXY, MYY of the filter of order p (upper triangles of the sums)
// from G over the layout `L`.
void MomentsFromGram(const std::vector<double>& G, int32_t Dp, const TSampleLayout& L, int32_t p, TMatR& MXX,
                     TMatR& MXY, TMatR& MYY) {
  const int32_t ns = L.ns, nX = ns * p;
  MXX = TMatR(nX, nX);
  MXY = TMatR(nX, ns);
  MYY = TMatR(ns, ns);
  // G(a, b) with a > b is the element (b, a) of the upper triangle.
  auto g = [&](int32_t a, int32_t b) { return a <= b ? G[static_cast<size_t>(a) * Dp + b] : G[static_cast<size_t>(b) * Dp + a]; };
  auto colX = [&](int32_t r) { return L.Column((r - 1) / ns + 1, (r - 1) % ns); };  // r = 1 .. nX
  for (int32_t i = 1; i <= nX; ++i) {
    for (int32_t j = i; j <= nX; ++j) MXX.At(i, j) = g(colX(i), colX(j));
    for (int32_t j = 1; j <= ns; ++j) MXY.At(i, j) = g(colX(i), L.Column(0, j - 1));
  }
  for (int32_t i = 1; i <= ns; ++i)
    for (int32_t j = i; j <= ns; ++j) MYY.At(i, j) = g(L.Column(0, i - 1), L.Column(0, j - 1));
}

void CheckSeriesShape(const std::vector<TVectR>& series, int32_t p) {
  const int32_t ns = static_cast<int32_t>(series.size());
  if (ns < 1 || p < 1) throw ERangeError();
  const int32_t N = series[0].Count();
  for (const TVectR& v : series)
    if (v.Count() < N) throw ERangeError();
  CheckedMul(CheckedAdd(p, 1), ns);
}

}  // namespace

int32_t AccumulateCorrelations(TThreadPool& pool, const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold,
                               bool normalise, const TStepWindow* window, TMatR& MXX, TMatR& MXY, TMatR& MYY) {
  CheckSeriesShape(series, p);
  const int32_t ns = static_cast<int32_t>(series.size());
  const int32_t N = series[0].Count();
  const TSampleLayout L{ns, true, p};
  const int32_t D = (p + 1) * ns, Dp = PaddedWidth(D);
  std::vector<const double*> src(static_cast<size_t>(ns));
  for (int32_t i = 0; i < ns; ++i) src[static_cast<size_t>(i)] = series[static_cast<size_t>(i)].Data() - 1;
  std::vector<int32_t> column(static_cast<size_t>(D));  // lag-major, series inner
  for (int32_t j = 0; j <= p; ++j)
    for (int32_t i = 0; i < ns; ++i) column[static_cast<size_t>(j * ns + i)] = L.Column(j, i);

  std::vector<double> G(static_cast<size_t>(Dp) * Dp, 0.0);
  const int64_t chunk = ChunkRows(Dp);
  std::vector<double> Z(static_cast<size_t>(chunk * Dp), 0.0);
  int64_t rows = 0, count = 0;
  // Sample k predicts position t = p + k from the p positions before it.
  auto addSample = [&](int32_t k) {
    const int32_t t = p + k;
    double* z = Z.data() + rows * Dp;
    for (int32_t j = 0; j <= p; ++j)
      for (int32_t i = 0; i < ns; ++i) {
        const double v = src[static_cast<size_t>(i)][t - j];
        if (filterLow && !(v > threshold)) return;
        z[column[static_cast<size_t>(j * ns + i)]] = v;
      }
    ++count;
    if (++rows == chunk) {
      AddGram(pool, Z.data(), rows, Dp, G.data());
      rows = 0;
    }
  };

  const int32_t K = N - p;  // samples 1 .. K
  if (window) {
    // Only the samples of the window's steps are visited, cycle by cycle,
    // so they come in increasing order as in a full pass.
    const int32_t P = window->P;
    if (P < 1) throw ERangeError();
    const int32_t lo = std::max(0, window->s - window->w);
    const int32_t hi = std::min(P - 1, window->s + window->w);
    if (lo <= hi)
      for (int64_t base = 0; base + lo + 1 <= K; base += P)
        for (int32_t st = lo; st <= hi; ++st) {
          const int64_t k = base + st + 1;
          if (k > K) break;
          addSample(static_cast<int32_t>(k));
        }
    AddGram(pool, Z.data(), rows, Dp, G.data());
  } else {
    // Blocks of `chunk` samples are gathered in parallel, a wave of them at
    // a time, each into a Z of its own; the row blocks of G then add the
    // wave's blocks one after another, so every sum still takes the samples
    // in their order.
    const int64_t blocks = (static_cast<int64_t>(K) + chunk - 1) / chunk;
    const int64_t wave = std::min<int64_t>(blocks, std::max<int32_t>(2, pool.Threads()));
    std::vector<std::vector<double>> Zs(static_cast<size_t>(std::max<int64_t>(wave, 0)));
    std::vector<int64_t> blockRows(Zs.size());
    for (int64_t first = 0; first < blocks; first += wave) {
      const int64_t n = std::min(wave, blocks - first);
      ParallelFor(pool, n, [&](int64_t b) {
        std::vector<double>& Zb = Zs[static_cast<size_t>(b)];
        if (Zb.empty()) Zb.assign(static_cast<size_t>(chunk * Dp), 0.0);
        int64_t r = 0;
        const int64_t k0 = (first + b) * chunk + 1, k1 = std::min<int64_t>(K, k0 + chunk - 1);
        for (int64_t k = k0; k <= k1; ++k) {
          const int32_t t = p + static_cast<int32_t>(k);
          double* z = Zb.data() + r * Dp;
          bool valid = true;
          for (int32_t j = 0; j <= p && valid; ++j)
            for (int32_t i = 0; i < ns; ++i) {
              const double v = src[static_cast<size_t>(i)][t - j];
              if (filterLow && !(v > threshold)) {
                valid = false;
                break;
              }
              z[column[static_cast<size_t>(j * ns + i)]] = v;
            }
          r += valid;
        }
        blockRows[static_cast<size_t>(b)] = r;
      });
      for (int64_t b = 0; b < n; ++b) count += blockRows[static_cast<size_t>(b)];
      ParallelFor(pool, Dp / kTileRows, [&](int64_t rb) {
        for (int64_t b = 0; b < n; ++b)
          if (blockRows[static_cast<size_t>(b)] > 0)
            AddGramRowBlock(Zs[static_cast<size_t>(b)].data(), blockRows[static_cast<size_t>(b)], Dp,
                            static_cast<int32_t>(rb), G.data());
      });
    }
  }
  CheckFloatingPoint();
  if (count == 0) throw EDegenerateSamples(kMsgNoValidSamples);
  MomentsFromGram(G, Dp, L, p, MXX, MXY, MYY);
  FinishMoments(count, normalise, MXX, MXY, MYY);
  return static_cast<int32_t>(count);
}

void AccumulateLaggedSums(TThreadPool& pool, const std::vector<TVectR>& series, int32_t pmax, bool filterLow, double threshold,
                          const std::function<void(const TLaggedSums&)>& visit) {
  CheckSeriesShape(series, pmax);
  TLaggedSums r;
  const int32_t ns = static_cast<int32_t>(series.size());
  const int32_t N = series[0].Count();
  r.ns = ns;
  const int32_t D = (pmax + 1) * ns, Dp = PaddedWidth(D);
  r.width = Dp;
  std::vector<const double*> src(static_cast<size_t>(ns));
  for (int32_t i = 0; i < ns; ++i) src[static_cast<size_t>(i)] = series[static_cast<size_t>(i)].Data() - 1;

  // Position t serves the orders 1 .. c(t), c(t) the most lags before it
  // (at most pmax, at most t - 1) that are valid with it: its class. The
  // samples of each class are summed apart, in increasing t; the sums of
  // order p are those of the classes pmax, pmax - 1, ..., p added in that
  // order. The classes are summed one after another, from pmax down, so
  // only two sums matrices exist at once whatever pmax is: that of the
  // orders visited and that of the class being added to it.
  const size_t classes = static_cast<size_t>(pmax) + 1;
  std::vector<int64_t> first(classes + 1, 0);  // positions of class c: byClass[first[c] .. first[c + 1])
  std::vector<int32_t> byClass;
  {
    std::vector<int32_t> classOf(static_cast<size_t>(std::max(N, 1)) + 1, -1);
    int32_t run = 0;  // valid positions in a row, ending at t
    for (int32_t t = 1; t <= N; ++t) {
      bool valid = true;
      for (int32_t i = 0; i < ns && valid && filterLow; ++i) valid = src[static_cast<size_t>(i)][t] > threshold;
      run = valid ? run + 1 : 0;
      if (t >= 2 && valid) classOf[static_cast<size_t>(t)] = std::min(std::min(pmax, t - 1), run - 1);
    }
    for (int32_t t = 2; t <= N; ++t)
      if (classOf[static_cast<size_t>(t)] >= 1) ++first[static_cast<size_t>(classOf[static_cast<size_t>(t)]) + 1];
    for (size_t c = 1; c <= classes; ++c) first[c] += first[c - 1];
    byClass.resize(static_cast<size_t>(first[classes]));
    std::vector<int64_t> next(first.begin(), first.end() - 1);
    for (int32_t t = 2; t <= N; ++t) {
      const int32_t c = classOf[static_cast<size_t>(t)];
      if (c >= 1) byClass[static_cast<size_t>(next[static_cast<size_t>(c)]++)] = t;
    }
  }

  const int64_t chunk = ChunkRows(Dp);
  const int64_t wave = std::max<int32_t>(2, pool.Threads());
  std::vector<std::vector<double>> Zs(static_cast<size_t>(wave));
  std::vector<int64_t> blockRows(Zs.size());
  // Adds the samples of class c to the first `rows` rows of S (rows of Dp
  // columns): blocks of `chunk` samples gathered in parallel, a wave of them
  // at a time, each into a Z of its own; the row blocks of S then add the
  // wave's blocks one after another, so every sum takes the samples in
  // increasing t.
  auto addClass = [&](int32_t c, int32_t rows, double* S) {
    const int64_t c0 = first[static_cast<size_t>(c)], m = first[static_cast<size_t>(c) + 1] - c0;
    const int64_t blocks = (m + chunk - 1) / chunk;
    for (int64_t b0 = 0; b0 < blocks; b0 += wave) {
      const int64_t nb = std::min(wave, blocks - b0);
      ParallelFor(pool, nb, [&](int64_t b) {
        std::vector<double>& Z = Zs[static_cast<size_t>(b)];
        if (Z.empty()) Z.assign(static_cast<size_t>(chunk * Dp), 0.0);
        const int64_t k0 = (b0 + b) * chunk, k1 = std::min(m, k0 + chunk);
        for (int64_t k = k0; k < k1; ++k) {
          const int32_t t = byClass[static_cast<size_t>(c0 + k)];
          double* z = Z.data() + (k - k0) * Dp;
          std::fill(z, z + Dp, 0.0);
          for (int32_t lag = 0; lag <= c; ++lag)
            for (int32_t i = 0; i < ns; ++i) z[lag * ns + i] = src[static_cast<size_t>(i)][t - lag];
        }
        blockRows[static_cast<size_t>(b)] = k1 - k0;
      });
      ParallelFor(pool, rows / kTileRows, [&](int64_t rb) {
        for (int64_t b = 0; b < nb; ++b)
          AddGramRowBlock(Zs[static_cast<size_t>(b)].data(), blockRows[static_cast<size_t>(b)], Dp,
                          static_cast<int32_t>(rb), S);
      });
    }
  };

  r.sums.assign(static_cast<size_t>(Dp) * Dp, 0.0);
  std::vector<double> classSums;  // the sums of one class below pmax
  for (int32_t c = pmax; c >= 1; --c) {
    const size_t uc = static_cast<size_t>(c);
    const int64_t m = first[uc + 1] - first[uc];
    if (m > 0) {
      if (c == pmax) {
        addClass(c, Dp, r.sums.data());
      } else {
        // The samples of class c have no value beyond column (c + 1) ns:
        // the rows below it add nothing.
        const int32_t rows = std::min(Dp, PaddedWidth((c + 1) * ns));
        const size_t n = static_cast<size_t>(rows) * Dp;
        if (classSums.size() < n) classSums.resize(n);
        std::fill(classSums.begin(), classSums.begin() + static_cast<long>(n), 0.0);
        addClass(c, rows, classSums.data());
        for (size_t e = 0; e < n; ++e) r.sums[e] += classSums[e];
      }
    }
    CheckFloatingPoint();
    r.count += m;
    r.p = c;
    visit(r);
  }
}

namespace {
// The bytes of a sums matrix and of the sample rows gathered for it.
struct TPassSizes {
  double gram, chunkRows, moments;
};
TPassSizes PassSizes(int32_t ns, int32_t p) {
  const double D = (static_cast<double>(p) + 1) * ns;
  const double Dp = std::ceil(D / kTileCols) * kTileCols, nX = static_cast<double>(ns) * p;
  const double rows = std::max(64.0, static_cast<double>(int64_t{1} << 17) / Dp);
  return {8 * Dp * Dp, 8 * rows * Dp, 8 * (nX * nX + 3 * nX * ns)};
}
}  // namespace

double LaggedSumsBytes(int32_t ns, int32_t pmax, int32_t threads) {
  // The sums of the orders visited and of one class, the rows of a wave,
  // and the moments of one order with the copy its solution works on.
  const TPassSizes s = PassSizes(ns, pmax);
  return 2 * s.gram + std::max(2, threads) * s.chunkRows + 2 * s.moments;
}

double CorrelationsBytes(int32_t ns, int32_t p, int32_t threads) {
  const TPassSizes s = PassSizes(ns, p);
  return s.gram + std::max(2, threads) * s.chunkRows + 2 * s.moments;
}

double PerStepCorrelationsBytes(int32_t ns, int32_t p, int32_t threads, int32_t P) {
  // Each thread sums one step at a time; the moments of every step are
  // kept until the steps' files are written.
  const TPassSizes s = PassSizes(ns, p);
  return std::max(1, threads) * (s.gram + s.chunkRows + s.moments) + std::max(1, P) * s.moments;
}

int32_t MomentsOfOrder(const TLaggedSums& sums, int32_t p, bool normalise, TMatR& MXX, TMatR& MXY, TMatR& MYY) {
  if (p < 1 || p > sums.p) throw ERangeError();
  if (sums.count == 0) throw EDegenerateSamples(kMsgNoValidSamples);
  MomentsFromGram(sums.sums, sums.width, TSampleLayout{sums.ns, false, p}, p, MXX, MXY, MYY);
  FinishMoments(sums.count, normalise, MXX, MXY, MYY);
  return static_cast<int32_t>(sums.count);
}

TMatR SolveFilter(TMatR& MXX, TMatR& MXY, const TMatR& MYY, TMatR& C) {
  const TMatR T = MXY.Transposed();
  if (!TGaussJordan(MXX, MXY).Invertible()) throw Exception(kMsgNotInvertible);
  C = TMatR(T.RowCount(), MXY.ColCount());
  C.Multiply(T, MXY);
  C.Scale(-1);
  C.AddMatrix(MYY);
  CheckFloatingPoint();
  return std::move(MXY);
}

TMatR CalcMinCuad(TThreadPool& pool, const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold, TMatR& C,
                  TLeastSquaresObserver* observer) {
  TMatR MXX, MXY, MYY;
  AccumulateCorrelations(pool, series, p, filterLow, threshold, true, nullptr, MXX, MXY, MYY);
  if (observer) observer->AllSamples(MXX);
  return SolveFilter(MXX, MXY, MYY, C);
}

TPerStepFilters CalcMinCuadPerStep(TThreadPool& pool, const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold,
                                   int32_t P, int32_t w, bool normalise, bool repair,
                                   TLeastSquaresObserver* observer) {
  if (P < 1) throw ERangeError();
  TLeastSquaresObserver none;
  TLeastSquaresObserver& report = observer ? *observer : none;
  const int32_t ns = static_cast<int32_t>(series.size());
  TPerStepFilters result;
  double unexplained = 0;
  result.As.resize(static_cast<size_t>(P));
  result.Bs.resize(static_cast<size_t>(P));
  report.BeginSteps();

  // The steps are estimated in parallel; their reports and repairs follow
  // in step order, as each step's results come in a run of one step after
  // another.
  struct TStepResult {
    std::exception_ptr error;  // a failure that ends the estimation
    bool degenerate = false;   // the step has no correlations ...
    std::string why;           // ... for this reason
    TMatR MXX, MXY, MYY, A, C;
    std::optional<TCholesky> L;  // the factorisation of C, when the system is invertible
    bool invertible = false;
    int flags = 0;  // floating-point flags the step left unchecked
  };
  std::vector<TStepResult> steps(static_cast<size_t>(P));
  CheckFloatingPoint();
  ParallelFor(pool, P, [&](int64_t si) {
    TStepResult& r = steps[static_cast<size_t>(si)];
    const int32_t s = static_cast<int32_t>(si);
    std::feclearexcept(FE_ALL_EXCEPT);
    try {
      const TStepWindow window{s, w, P};
      try {
        AccumulateCorrelations(pool, series, p, filterLow, threshold, normalise, &window, r.MXX, r.MXY, r.MYY);
      } catch (const EDegenerateSamples& e) {
        r.degenerate = true;
        r.why = e.what();
      }
      if (!r.degenerate) {
        TMatR mxx = r.MXX;
        r.A = r.MXY;
        const TMatR T = r.A.Transposed();
        r.invertible = TGaussJordan(mxx, r.A).Invertible();
        if (r.invertible) {
          r.C = TMatR(T.RowCount(), r.A.ColCount());
          r.C.Multiply(T, r.A);
          r.C.Scale(-1);
          r.C.AddMatrix(r.MYY);
          CheckFloatingPoint();
          r.A.TransposeInPlace();
          r.L.emplace(r.C);
        }
      }
    } catch (...) {
      r.error = std::current_exception();
    }
    r.flags = std::fetestexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
  });

  // Of the failed factorisations only the last step's is reported before
  // the steps, as a run of one step after another would leave it.
  for (int32_t s = P - 1; s >= 0; --s) {
    const TStepResult& r = steps[static_cast<size_t>(s)];
    if (!r.error && !r.degenerate && r.invertible && !r.L->Success()) {
      report.FactorFailed(r.C, r.L->Factor());
      break;
    }
  }

  for (int32_t s = 0; s < P; ++s) {
    TStepResult& r = steps[static_cast<size_t>(s)];
    if (s > 0 && steps[static_cast<size_t>(s) - 1].flags) std::feraiseexcept(steps[static_cast<size_t>(s) - 1].flags);
    CheckFloatingPoint();
    if (r.error) std::rethrow_exception(r.error);
    if (r.degenerate) {
      // The step has no correlations: it fails like a singular one.
      ++result.Failed;
      report.StepDegenerate(s, r.why);
      continue;
    }
    report.StepMoments(s, r.MXX, r.MXY, r.MYY);
    r.MXX = TMatR();
    r.MXY = TMatR();
    r.MYY = TMatR();

    if (!r.invertible) {
      ++result.Failed;
      continue;
    }
    result.As[static_cast<size_t>(s)] = std::make_unique<TMatR>(std::move(r.A));
    if (!r.L->Success() && repair) {
      // Only a covariance that is not positive definite is repaired.
      std::string where = "del paso ";
      AppendInt(where, s);
      std::string warning;
      if (RepairCovariance(r.C, where, warning)) report.Repaired(warning);
      r.L.emplace(r.C);
      if (!r.L->Success()) report.FactorFailed(r.C, r.L->Factor());
    }
    if (r.L->Success()) {
      result.Bs[static_cast<size_t>(s)] = std::make_unique<TMatR>(r.L->TakeFactor());
      unexplained += r.C.Trace();
    } else {
      ++result.Failed;
    }
    r.C = TMatR();
    r.L.reset();
  }
  if (P > 0 && steps.back().flags) std::feraiseexcept(steps.back().flags);
  report.EndSteps();
  if (result.Failed == 0)
    result.Unexplained = unexplained / ns / P;
  else
    result.Unexplained = -1;
  CheckFloatingPoint();
  return result;
}

}  // namespace tamboril
