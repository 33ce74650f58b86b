/*
 * Turns a sample into L-moments, fits a GEV to them and evaluates its quantiles. The fit rejects
 * moments that are not finite and GevQuantile returns NaN without a fit, so the results can be
 * chained unchecked.
 */
#include "stats/l_moments.h"

#include <algorithm>

namespace tamboril {

TLMoments SampleLMoments(std::vector<double> x) {
  // NaN would break the ordering std::sort relies on.
  x.erase(std::remove_if(x.begin(), x.end(), [](double v) { return !std::isfinite(v); }), x.end());
  std::sort(x.begin(), x.end());
  TLMoments m;
  m.n = static_cast<int64_t>(x.size());
  if (m.n < 1) return m;
  const double n = static_cast<double>(m.n);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  for (int64_t j = 0; j < m.n; ++j) {
    // j is 0-based: the weights of x_(j+1) are j/(n-1), j(j-1)/((n-1)(n-2)), ...
    const double v = x[static_cast<size_t>(j)], jj = static_cast<double>(j);
    b0 += v;
    if (m.n >= 2) b1 += v * jj / (n - 1);
    if (m.n >= 3) b2 += v * jj * (jj - 1) / ((n - 1) * (n - 2));
    if (m.n >= 4) b3 += v * jj * (jj - 1) * (jj - 2) / ((n - 1) * (n - 2) * (n - 3));
  }
  b0 /= n, b1 /= n, b2 /= n, b3 /= n;
  m.l1 = b0;
  if (m.n < 2) return m;
  // For 1, 2, 3: b0 = 2 and b1 = 4/3, so l2 = 2/3.
  m.l2 = 2 * b1 - b0;
  // Equal values give no spread to divide by, so the ratios stay unset.
  if (!std::isfinite(m.l2) || !(m.l2 > 0)) return m;
  if (m.n >= 3) m.t3 = (6 * b2 - 6 * b1 + b0) / m.l2;
  if (m.n >= 4) m.t4 = (20 * b3 - 30 * b2 + 12 * b1 - b0) / m.l2;
  return m;
}

TGev GevFromLMoments(const TLMoments& m) {
  TGev g;
  if (!std::isfinite(m.l1) || !std::isfinite(m.l2) || !std::isfinite(m.t3)) return g;
  if (!(m.l2 > 0) || !(m.t3 > -1 && m.t3 < 1)) return g;
  const double c = 2 / (3 + m.t3) - std::log(2.0) / std::log(3.0);
  const double k = 7.8590 * c + 2.9554 * c * c;
  g.k = k;
  // The general formulas become 0/0 as k nears 0; this is their Gumbel limit.
  if (std::fabs(k) < 1e-9) {
    g.alpha = m.l2 / std::log(2.0);
    g.xi = m.l1 - 0.57721566490153286 * g.alpha;
  } else {
    // t3 within (-1, 1) keeps k above about -0.98, so the gamma argument is positive.
    const double gam = std::tgamma(1 + k);
    g.alpha = m.l2 * k / ((1 - std::pow(2.0, -k)) * gam);
    g.xi = m.l1 - g.alpha * (1 - gam) / k;
  }
  g.Fitted = std::isfinite(g.alpha) && g.alpha > 0 && std::isfinite(g.xi);
  return g;
}

double GevQuantile(const TGev& g, double F) {
  if (!g.Fitted || !std::isfinite(F) || !(F > 0 && F < 1)) return NAN;
  const double y = -std::log(F);
  // Same cutoff as the fit, so both use the Gumbel form together.
  if (std::fabs(g.k) < 1e-9) return g.xi - g.alpha * std::log(y);
  return g.xi + g.alpha / g.k * (1 - std::pow(y, g.k));
}

}  // namespace tamboril
