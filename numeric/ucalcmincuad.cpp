/*
 * Fits a linear autoregression to several series by least squares, either once over all samples or
 * once per step of a cycle. AccumulateCorrelations turns the series into three moment matrices,
 * and both fitting routines solve M_XX Z = M_XY from them and form the residual matrix M_YY -
 * M_XYt Z. The solver works in place, so each routine prints or copies what it still needs before
 * the call. The single fit reports failure by throwing, while the per-step fit counts degenerate
 * and singular steps and goes on to the next.
 */
#include "numeric/ucalcmincuad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "numeric/urepair.h"
#include "text/uauxiliares.h"
#include "text/utextfile.h"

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

}  // namespace

int32_t AccumulateCorrelations(const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold,
                               bool normalise, const TStepWindow* window, TMatR& MXX, TMatR& MXY, TMatR& MYY) {
  const int32_t ns = static_cast<int32_t>(series.size());
  if (ns < 1 || p < 1) throw ERangeError();
  // The first series sets the length; a longer one is read only up to N, and a shorter one is
  // refused because the sample loop reads without range checks.
  const int32_t N = series[0].Count();
  for (const TVectR& v : series)
    if (v.Count() < N) throw ERangeError();
  const int32_t nX = CheckedMul(ns, p);

  // Work vectors and the matrices are made once; the sample loop only
  // reads and adds.
  TVectR X(nX), Y(ns);
  MXX = TMatR(nX, nX);
  MXY = TMatR(nX, ns);
  MYY = TMatR(ns, ns);
  std::vector<const double*> src(static_cast<size_t>(ns));
  // Data() points at element 1, so stepping back one lets these raw pointers take the same 1-based
  // indices as the vectors. The row pointers below follow the same scheme and hold only while the
  // matrices are not reassigned.
  for (int32_t i = 0; i < ns; ++i) src[static_cast<size_t>(i)] = series[static_cast<size_t>(i)].Data() - 1;
  std::vector<double*> rxx(static_cast<size_t>(nX) + 1), rxy(static_cast<size_t>(nX) + 1),
      ryy(static_cast<size_t>(ns) + 1);
  for (int32_t i = 1; i <= nX; ++i) {
    rxx[static_cast<size_t>(i)] = MXX.Row(i).Data() - 1;
    rxy[static_cast<size_t>(i)] = MXY.Row(i).Data() - 1;
  }
  for (int32_t i = 1; i <= ns; ++i) ryy[static_cast<size_t>(i)] = MYY.Row(i).Data() - 1;
  double* x = X.Data() - 1;
  double* y = Y.Data() - 1;

  int64_t count = 0;
  // Gathers the whole sample in y and x before touching any sum, so a value rejected halfway
  // leaves count and the matrices as they were. Writing the test as !(v > threshold) also rejects
  // NaN when the filter is on.
  auto addSample = [&](int32_t k) {
    const int32_t t = p + k;
    for (int32_t i = 1; i <= ns; ++i) {
      const double v = src[static_cast<size_t>(i - 1)][t];
      if (filterLow && !(v > threshold)) return;
      y[i] = v;
    }
    for (int32_t j = 1; j <= p; ++j)
      for (int32_t i = 1; i <= ns; ++i) {
        const double v = src[static_cast<size_t>(i - 1)][t - j];
        if (filterLow && !(v > threshold)) return;
        // With ns = 2, p = 2 and k = 1, t is 3: x[1] and x[2] take both series at position 2, x[3]
        // and x[4] take them at position 1.
        x[(j - 1) * ns + i] = v;
      }
    ++count;
    for (int32_t i = 1; i <= nX; ++i) {
      const double xi = x[i];
      double* mi = rxx[static_cast<size_t>(i)];
      // Only j >= i is summed, since the matrix is symmetric; MirrorUpper fills the rest once
      // scaling is done.
      for (int32_t j = i; j <= nX; ++j) mi[j] += xi * x[j];
      double* ci = rxy[static_cast<size_t>(i)];
      for (int32_t j = 1; j <= ns; ++j) ci[j] += xi * y[j];
    }
    for (int32_t i = 1; i <= ns; ++i) {
      const double yi = y[i];
      double* mi = ryy[static_cast<size_t>(i)];
      for (int32_t j = i; j <= ns; ++j) mi[j] += yi * y[j];
    }
  };

  // When the series are no longer than p, K is zero or negative, no sample is visited and the
  // count check below throws.
  const int32_t K = N - p;  // samples 1 .. K
  if (window) {
    // Only the samples of the window's steps are visited, cycle by cycle,
    // so they come in increasing order as in a full pass.
    const int32_t P = window->P;
    if (P < 1) throw ERangeError();
    // Clamping keeps the window inside one cycle: P = 12, s = 0, w = 1 gives steps 0..1, so
    // samples 1, 2, 13, 14 and so on, and never step 11. A negative w leaves lo > hi and thus no
    // samples.
    const int32_t lo = std::max(0, window->s - window->w);
    const int32_t hi = std::min(P - 1, window->s + window->w);
    if (lo <= hi)
      for (int64_t base = 0; base + lo + 1 <= K; base += P)
        for (int32_t st = lo; st <= hi; ++st) {
          // The 64-bit sum cannot overflow when K is close to the int32_t limit; the narrowing
          // below follows the check against K.
          const int64_t k = base + st + 1;
          if (k > K) break;
          addSample(static_cast<int32_t>(k));
        }
  } else {
    for (int32_t k = 1; k <= K; ++k) addSample(k);
  }
  // Must come before the division by n, which would otherwise be by zero.
  if (count == 0) throw EDegenerateSamples(kMsgNoValidSamples);

  const double n = static_cast<double>(count);
  for (int32_t i = 1; i <= nX; ++i) {
    double* mi = rxx[static_cast<size_t>(i)];
    for (int32_t j = i; j <= nX; ++j) mi[j] /= n;
    double* ci = rxy[static_cast<size_t>(i)];
    for (int32_t j = 1; j <= ns; ++j) ci[j] /= n;
  }
  for (int32_t i = 1; i <= ns; ++i) {
    double* mi = ryy[static_cast<size_t>(i)];
    for (int32_t j = i; j <= ns; ++j) mi[j] /= n;
  }

  if (normalise) {
    // A zero scale factor means the series is zero on every valid sample;
    // its correlations do not exist.
    for (int32_t i = 1; i <= nX; ++i) {
      const double d = MXX.At(i, i);
      // The work vectors are reused for the root mean squares. Saving them first matters because
      // the scaling below overwrites the diagonals they come from.
      x[i] = std::sqrt(d);
      // Maps a position in X back to its series: with ns = 3, i = 5 is series 2 at lag 2.
      if (!(x[i] > 0)) throw EDegenerateSamples(ConstantSeriesMessage((i - 1) % ns + 1));
    }
    for (int32_t i = 1; i <= ns; ++i) {
      y[i] = std::sqrt(MYY.At(i, i));
      if (!(y[i] > 0)) throw EDegenerateSamples(ConstantSeriesMessage(i));
    }
    for (int32_t i = 1; i <= nX; ++i) {
      double* mi = rxx[static_cast<size_t>(i)];
      for (int32_t j = i; j <= nX; ++j) mi[j] /= x[i] * x[j];
      double* ci = rxy[static_cast<size_t>(i)];
      for (int32_t j = 1; j <= ns; ++j) ci[j] /= x[i] * y[j];
    }
    for (int32_t i = 1; i <= ns; ++i) {
      double* mi = ryy[static_cast<size_t>(i)];
      for (int32_t j = i; j <= ns; ++j) mi[j] /= y[i] * y[j];
    }
  }
  MirrorUpper(MXX);
  MirrorUpper(MYY);
  CheckFloatingPoint();
  return static_cast<int32_t>(count);
}

TMatR CalcMinCuad(const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold, TMatR& C) {
  TMatR MXX, MXY, MYY;
  AccumulateCorrelations(series, p, filterLow, threshold, true, nullptr, MXX, MXY, MYY);
  MXX.PrintToFile("Matriz_XXt.xlt");
  // Solve replaces MXY by the solution, so the transposed right-hand side is kept here for the
  // residual.
  const TMatR T = MXY.Transposed();
  bool invertible = false;
  int32_t exponent = 0;
  MXX.Solve(MXY, invertible, exponent);
  if (!invertible) throw Exception(kMsgNotInvertible);
  C = TMatR(T.RowCount(), MXY.ColCount());
  // These three calls build C = M_YY - T Z; Multiply needs C to have its final size beforehand.
  C.Multiply(T, MXY);
  C.Scale(-1);
  C.AddMatrix(MYY);
  CheckFloatingPoint();
  return MXY;
}

int32_t CalcMinCuadPerStep(const std::vector<TVectR>& series, int32_t p, bool filterLow, double threshold,
                           int32_t P, int32_t w, std::vector<std::unique_ptr<TMatR>>& As,
                           std::vector<std::unique_ptr<TMatR>>& Bs, bool normalise,
                           const std::vector<std::string>& names, double& unexplained, bool repair) {
  if (P < 1) throw ERangeError();
  const int32_t ns = static_cast<int32_t>(series.size());
  unexplained = 0;
  int32_t failed = 0;
  As.clear();
  Bs.clear();
  // Every slot starts null, and a step that fails before its result is stored simply leaves it so.
  As.resize(static_cast<size_t>(P));
  Bs.resize(static_cast<size_t>(P));

  TTextWriter cov("covarianzas_XX0.xlt");
  cov.Put('-');
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i; j < names.size(); ++j) cov.Tab().Put(names[i]).Put('-').Put(names[j]);
  cov.EndLine();

  TMatR MXX, MXY, MYY;
  std::string fileName;
  // The returned reference is to the one shared fileName, so each name must be used before the
  // next call; stepFile("mxxt_", 3) gives "mxxt_3.xlt".
  auto stepFile = [&](const char* prefix, int32_t s) -> const std::string& {
    fileName = prefix;
    AppendInt(fileName, s);
    fileName += ".xlt";
    return fileName;
  };
  for (int32_t s = 0; s < P; ++s) {
    const TStepWindow window{s, w, P};
    try {
      AccumulateCorrelations(series, p, filterLow, threshold, normalise, &window, MXX, MXY, MYY);
    } catch (const EDegenerateSamples& e) {
      // The step has no correlations: it fails like a singular one. Its
      // line keeps only the step number and the per-step files of an
      // earlier run are removed, so no stale matrix is taken for this one.
      ++failed;
      cov.Int(s).EndLine();
      std::remove(stepFile("mxxt_", s).c_str());
      std::remove(stepFile("mxxst_", s).c_str());
      std::remove(stepFile("myyt_", s).c_str());
      std::string note = "CalcMinCuadPerStep: paso ";
      AppendInt(note, s);
      note += ": ";
      note += e.what();
      note += '\n';
      const std::string out = ToDisplayText(note);
      std::fwrite(out.data(), 1, out.size(), stderr);
      continue;
    }
    const int32_t nX = MXX.RowCount();
    cov.Int(s);
    for (int32_t i = 1; i <= nX; ++i)
      for (int32_t j = i; j <= nX; ++j) cov.Tab().Real(MXX.At(i, j));
    cov.EndLine();
    // Written before Solve, which destroys MXX and overwrites MXY; a singular step therefore still
    // leaves its matrices on disk.
    MXX.PrintToFile(stepFile("mxxt_", s));
    MXY.PrintToFile(stepFile("mxxst_", s));
    MYY.PrintToFile(stepFile("myyt_", s));

    const TMatR T = MXY.Transposed();
    bool invertible = false;
    int32_t exponent = 0;
    MXX.Solve(MXY, invertible, exponent);
    if (!invertible) {
      ++failed;
      continue;
    }
    TMatR C(T.RowCount(), MXY.ColCount());
    C.Multiply(T, MXY);
    C.Scale(-1);
    C.AddMatrix(MYY);
    CheckFloatingPoint();
    // The solution is Z = At, so it is transposed to A only after C has been computed from it.
    MXY.TransposeInPlace();
    As[static_cast<size_t>(s)] = std::make_unique<TMatR>(std::move(MXY));
    // A move empties the row storage but leaves the old dimensions behind; a fresh matrix makes
    // them agree again.
    MXY = TMatR();
    // A is already stored at this point, so a step whose factorisation fails has an As entry but a
    // null Bs entry.
    std::optional<TMatR> L = C.Cholesky();
    if (!L && repair) {
      // Only a covariance that is not positive definite is repaired.
      std::string where = "del paso ";
      AppendInt(where, s);
      RepairCovariance(C, where);
      L = C.Cholesky();
    }
    if (L) {
      Bs[static_cast<size_t>(s)] = std::make_unique<TMatR>(std::move(*L));
      unexplained += C.Trace();
    } else {
      ++failed;
    }
  }
  cov.Close();
  // With ns = 2, P = 12 and traces adding up to 6, the result is 6 / 2 / 12 = 0.25. A single
  // failed step discards the sum, as the mean would no longer cover the whole cycle.
  if (failed == 0)
    unexplained = unexplained / ns / P;
  else
    unexplained = -1;
  CheckFloatingPoint();
  return failed;
}

}  // namespace tamboril
