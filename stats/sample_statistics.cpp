/*
 * Computes interpolated quantiles, Pearson's correlation and the statistics of single seasons. The
 * season routines gather the values above the gap level into vectors lent by the caller, clearing
 * them first, and hand them to the quantile and correlation routines. Quantiles are read from
 * sorted values, or from a vector that is put in order only as far as the levels require.
 */
#include "stats/sample_statistics.h"

#include <algorithm>
#include <cmath>

namespace tamboril {

double QuantileSorted(const std::vector<double>& s, double q) {
  // Five samples and q = 0.3 give pos = 1.2, hence s[1] + 0.2 (s[2] - s[1]). An empty s would make
  // size() - 1 wrap around.
  const double pos = q * static_cast<double>(s.size() - 1);
  const size_t k = static_cast<size_t>(pos);
  // At q = 1 the position is the last sample, which has no right-hand neighbour to interpolate
  // with.
  if (k + 1 >= s.size()) return s.back();
  return s[k] + (pos - static_cast<double>(k)) * (s[k + 1] - s[k]);
}

std::vector<double> QuantilesUnsorted(std::vector<double>& v, std::span<const double> levels) {
  const size_t n = v.size();
  std::vector<double> q;
  q.reserve(levels.size());
  // v[placed - 1] is in its sorted place and nothing before it is above
  // anything after it: the next order statistic is found among the values
  // after it.
  size_t placed = 0;
  // A k below placed is returned as it lies, which is right only for positions already asked for;
  // this is why the levels must not decrease.
  auto at = [&](size_t k) {
    if (k >= placed) {
      std::nth_element(v.begin() + static_cast<std::ptrdiff_t>(placed), v.begin() + static_cast<std::ptrdiff_t>(k),
                       v.end());
      placed = k + 1;
    }
    return v[k];
  };
  for (double level : levels) {
    const double pos = level * static_cast<double>(n - 1);
    const size_t k = static_cast<size_t>(pos);
    if (k + 1 >= n) {
      q.push_back(at(n - 1));
      continue;
    }
    // k has to be fetched before k + 1: the other way round, placed would pass k and v[k] would be
    // read unsorted.
    const double a = at(k), b = at(k + 1);
    q.push_back(a + (pos - static_cast<double>(k)) * (b - a));
  }
  return q;
}

std::array<double, 3> FiniteSpread(std::vector<double>& v) {
  // NaN has no order, so it must go before std::sort, which needs a consistent one.
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); }), v.end());
  if (v.empty()) return {NAN, NAN, NAN};
  std::sort(v.begin(), v.end());
  return {QuantileSorted(v, 0.05), QuantileSorted(v, 0.50), QuantileSorted(v, 0.95)};
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = a.size();
  if (n < 2) return NAN;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  // Written as a negated test so that NaN sums also end here.
  if (!(saa > 0) || !(sbb > 0)) return NAN;
  return sab / std::sqrt(saa * sbb);
}

TSeasonStats SeasonStats(const TVectR& x, int32_t P, int32_t s, double gap, std::vector<double>& work,
                         std::vector<double>& work2) {
  TSeasonStats st;
  work.clear();
  // x is indexed from 1: season 3 of 12 takes j = 3, 15, 27. A NaN fails the comparison and is
  // left out as well.
  for (int32_t j = s; j <= x.Count(); j += P)
    if (x[j] > gap) work.push_back(x[j]);
  st.n = static_cast<int32_t>(work.size());
  if (st.n >= 1) {
    double m = 0;
    for (double v : work) m += v;
    m /= st.n;
    st.mean = m;
    // Sorting loses the time order, so the pairs for r1 are gathered afresh from x further down.
    std::sort(work.begin(), work.end());
    st.q05 = QuantileSorted(work, 0.05);
    st.q50 = QuantileSorted(work, 0.50);
    st.q95 = QuantileSorted(work, 0.95);
    if (st.n >= 2) {
      double m2 = 0, m3 = 0;
      for (double v : work) {
        const double d = v - m;
        m2 += d * d;
        m3 += d * d * d;
      }
      st.sd = std::sqrt(m2 / (st.n - 1));
      const double pm2 = m2 / st.n, pm3 = m3 / st.n;
      if (pm2 > 0) st.skew = pm3 / std::pow(pm2, 1.5);
    }
  }
  work.clear();
  work2.clear();
  // The first value of the series has no predecessor; for later values of season 1 it is the last
  // season of the previous cycle.
  for (int32_t j = s; j <= x.Count(); j += P)
    if (j > 1 && x[j] > gap && x[j - 1] > gap) {
      work.push_back(x[j]);
      work2.push_back(x[j - 1]);
    }
  st.r1 = Correlation(work, work2);
  return st;
}

double SeasonCrossCorrelation(const TVectR& a, const TVectR& b, int32_t P, int32_t s, double gap,
                              std::vector<double>& wa, std::vector<double>& wb) {
  wa.clear();
  wb.clear();
  const int32_t n = std::min(a.Count(), b.Count());
  for (int32_t j = s; j <= n; j += P)
    if (a[j] > gap && b[j] > gap) {
      wa.push_back(a[j]);
      wb.push_back(b[j]);
    }
  return Correlation(wa, wb);
}

}  // namespace tamboril
