/*
 * Builds the noise matrix from what the coefficients leave unexplained. ResidualSeries computes
 * one such series; the two B methods take the whole set and, when filtering, shorten it in place,
 * so the caller's series change. One factorises the second moments. The other extracts unit
 * vectors over time, projects the series on them, scales each row to its series' variance and then
 * writes its table.
 */
#include "identification/b_methods.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "identification/diagnostics.h"
#include "identification/output_names.h"
#include "numeric/covariance_repair.h"
#include "text/command_context.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

// The first series sets the length: a shorter one is a range error, a longer one passes.
int32_t CommonLength(const std::vector<TVectR>& series) {
  if (series.empty()) throw ERangeError();
  const int32_t n = series[0].Count();
  for (const TVectR& v : series)
    if (v.Count() < n) throw ERangeError();
  return n;
}

}  // namespace

TVectR ResidualSeries(const TVectR& a, const std::vector<TVectR>& series, int32_t c, bool filterLow,
                      double threshold, int32_t& valid, double& variance) {
  const int32_t ns = static_cast<int32_t>(series.size());
  const int32_t N = CommonLength(series);
  CheckIndex(c, ns);
  const int32_t p = a.Count() / ns;
  if (p < 1) throw ERangeError();
  // With N at or below p the loop never runs, and the check on valid then fails.
  const int32_t n = N - p > 0 ? N - p : 0;
  TVectR r(n);
  const double* xc = series[static_cast<size_t>(c - 1)].Data() - 1;
  double sum2 = 0;
  valid = 0;
  for (int32_t t = p + 1; t <= N; ++t) {
    double v = xc[t];
    bool ok = !(filterLow && v <= threshold);
    for (int32_t j = 1; j <= ns && ok; ++j) {
      const double* xj = series[static_cast<size_t>(j - 1)].Data() - 1;
      // Coefficients are grouped by lag: with ns = 3, lag 2 of series 1 uses a[4]. A gap among the
      // lagged values ends both loops through ok.
      for (int32_t k = 1; k <= p && ok; ++k) {
        const double u = xj[t - k];
        if (filterLow && u <= threshold)
          ok = false;
        else
          v -= a[(k - 1) * ns + j] * u;
      }
    }
    if (ok) {
      r[t - p] = v;
      sum2 += v * v;
      ++valid;
    } else {
      // The slot is kept, so position t - p means the same time step in the residuals of every
      // series, which RemoveGaps relies on.
      r[t - p] = threshold;
    }
  }
  if (valid < 2) throw EMathError(kMsgDivisionByZero);
  variance = sum2 / (valid - 1);
  CheckFinite(variance);
  return r;
}

void RemoveGaps(std::vector<TVectR>& series, double threshold) {
  const int32_t n = CommonLength(series);
  // One stable compaction pass: the same result as moving the tail down
  // once for every removed step.
  int32_t kept = 0;
  for (int32_t i = 1; i <= n; ++i) {
    bool gap = false;
    for (const TVectR& v : series)
      if (v[i] <= threshold) {
        gap = true;
        break;
      }
    if (gap) continue;
    ++kept;
    // Since kept never passes i, no value is overwritten before it is read. With a gap at step 2
    // of 4, steps 3 and 4 move to 2 and 3.
    if (kept != i)
      for (TVectR& v : series) v[kept] = v[i];
  }
  if (kept < n)
    for (TVectR& v : series) v.Resize(kept);
}

std::optional<TMatR> NoiseCholeskyB(TCommandContext& ctx, const TOutputPlace& out, std::vector<TVectR>& series, bool filterLow, double threshold, bool repair) {
  if (filterLow) RemoveGaps(series, threshold);
  const int32_t ns = static_cast<int32_t>(series.size());
  const int32_t n = CommonLength(series);
  if (n == 0) throw EMathError(kMsgDivisionByZero);
  TMatR C(ns, ns);
  // C is symmetric, so only i <= j is computed; the lower half is mirrored further down, before a
  // repair.
  for (int32_t i = 1; i <= ns; ++i)
    for (int32_t j = i; j <= ns; ++j)
      C.At(i, j) = series[static_cast<size_t>(i - 1)].Dot(series[static_cast<size_t>(j - 1)]) / n;
  CheckFloatingPoint();
  std::optional<TMatR> L = CholeskyOrReport(C, out);
  if (!L && repair) {
    // Only a matrix that is not positive definite is repaired; the repair
    // works on the whole symmetric matrix.
    for (int32_t i = 2; i <= ns; ++i)
      for (int32_t j = 1; j < i; ++j) C.At(i, j) = C.At(j, i);
    std::string warning;
    if (RepairCovariance(C, "de los residuos", warning)) ctx.Warn(warning);
    // Tried again whatever the repair returned; a second failure gives no factor and writes the
    // failure table once more.
    L = CholeskyOrReport(C, out);
  }
  return L;
}

TMatR NoiseGramSchmidtB(TCommandContext& ctx, const TOutputPlace& out, std::vector<TVectR>& x, bool filterLow, double threshold) {
  if (filterLow) RemoveGaps(x, threshold);
  const int32_t ns = static_cast<int32_t>(x.size());
  const int32_t N = CommonLength(x);
  if (N == 0) throw EMathError(kMsgDivisionByZero);

  TVectR sigma2(ns);
  for (int32_t s = 1; s <= ns; ++s) sigma2[s] = x[static_cast<size_t>(s - 1)].Variance();

  std::vector<TVectR> comps;  // u_1 .. u_m, unit norm while extracting
  comps.reserve(static_cast<size_t>(ns));
  TVectR lambda(ns);
  TVectR pv(ns), pPrev(ns), qv(ns), qPrev(ns);
  TVectR u(N), next(N);
  std::string line;
  for (int32_t i = 1; i <= ns; ++i) {
    // Component i starts from the direction of series i, so at most ns components come out.
    u.CopyFrom(x[static_cast<size_t>(i - 1)]);
    u.Normalize();
    pPrev.Zero();
    qPrev.Zero();
    bool converged = false;
    double change = 0;
    int32_t j = 1;
    while (j <= 1000) {
      // The N x N matrix is never formed: its product with u is the sum of the series weighted by
      // these projections, less the part of the earlier components.
      for (int32_t s = 1; s <= ns; ++s) pv[s] = x[static_cast<size_t>(s - 1)].Dot(u);
      for (int32_t r = 1; r < i; ++r) qv[r] = comps[static_cast<size_t>(r - 1)].Dot(u);
      double d = 0;
      for (int32_t s = 1; s <= ns; ++s) d += (pv[s] - pPrev[s]) * (pv[s] - pPrev[s]);
      for (int32_t r = 1; r < i; ++r) d += (qv[r] - qPrev[r]) * (qv[r] - qPrev[r]);
      change = d / N;
      // This compares the projections of the current u with those of the pass before. The
      // multiplication below still runs once more, so u and lambda end one step ahead of the test.
      converged = change < 1e-14;
      pPrev.CopyFrom(pv);
      qPrev.CopyFrom(qv);
      // Power iteration on the deflated matrix sum_s x_s x_st - sum_r lambda_r u_r u_rt.
      next.Zero();
      for (int32_t s = 1; s <= ns; ++s) next.AddScaled(x[static_cast<size_t>(s - 1)], pv[s]);
      for (int32_t r = 1; r < i; ++r) next.AddScaled(comps[static_cast<size_t>(r - 1)], -lambda[r] * qv[r]);
      lambda[i] = next.Norm();
      // Nothing is left to extract once the deflated matrix maps u to zero.
      if (!(lambda[i] > 0)) {
        // The test above may already have set the flag, for instance when all projections are
        // zero, and this component must not be kept.
        converged = false;
        break;
      }
      next.Scale(1.0 / lambda[i]);
      SwapVectors(u, next);
      // Counted before leaving, so convergence on the third pass reports 4.
      ++j;
      if (converged) break;
    }
    // Ends the whole extraction, also after 1000 passes without convergence. The components
    // already kept still make B, which then has fewer columns than series.
    if (!converged) break;
    comps.push_back(u);
    line = "me2: ";
    AppendReal(line, change);
    line += " landa: ";
    AppendReal(line, lambda[i]);
    ctx.Report(line);
    line = "niter: ";
    AppendInt(line, j);
    ctx.Report(line);
  }
  CheckFloatingPoint();

  const int32_t m = static_cast<int32_t>(comps.size());
  const double sqrtN = std::sqrt(static_cast<double>(N));
  // Unit vectors get mean square 1: with N = 100 they are multiplied by 10. B(s, v) is then the
  // mean product of series and component.
  for (TVectR& c : comps) c.Scale(sqrtN);
  TMatR B(ns, m);
  for (int32_t s = 1; s <= ns; ++s) {
    for (int32_t v = 1; v <= m; ++v)
      B.At(s, v) = x[static_cast<size_t>(s - 1)].Dot(comps[static_cast<size_t>(v - 1)]) / N;
    const double ss = B.Row(s).SumSquares();
    // No component at all (or a row without weight) leaves nothing to scale.
    if (!(ss > 0)) throw EMathError(kMsgDivisionByZero);
    // With sigma2 = 4 and ss = 1 the row is doubled, so its squares add up to the variance even
    // when fewer than ns components were found.
    B.Row(s).Scale(std::sqrt(sigma2[s] / ss));
  }
  CheckFloatingPoint();

  // Opened after the numeric checks, so a failure above never starts this table.
  TTextWriter f(out, kDescuadreFile);
  f.Line("MATRIZ B ");
  for (int32_t s = 1; s <= ns; ++s) {
    f.Put("serie: ").Tab().Int(s);
    for (int32_t v = 1; v <= m; ++v) f.Tab().Real(B.At(s, v));
    f.EndLine();
  }
  f.EndLine();
  f.Put("autovalores:").Tab();
  for (int32_t v = 1; v <= m; ++v) f.Tab().Real(lambda[v]);
  f.EndLine();
  f.Line(" SERIES y AUTOVECTORES ");
  for (int32_t s = 1; s <= ns; ++s) f.Tab().Put('s').Int(s);
  for (int32_t v = 1; v <= m; ++v) f.Tab().Put('v').Int(v);
  f.EndLine();
  for (int32_t t = 1; t <= N; ++t) {
    f.Int(t);
    for (int32_t s = 1; s <= ns; ++s) f.Tab().Real(x[static_cast<size_t>(s - 1)][t]);
    for (int32_t v = 1; v <= m; ++v) f.Tab().Real(comps[static_cast<size_t>(v - 1)][t]);
    f.EndLine();
  }
  f.Close();
  return B;
}

}  // namespace tamboril
