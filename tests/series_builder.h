// A series object built from a formula, shared by the tests and the
// benchmarks, so that none fills in a series file's header by hand.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/series_file.h"

namespace tamboril::testdata {

/// Output series named `names`, of `nPoints` points, `pointsPerCycle` per
/// cycle and `hours` apart from `start` (format version 2). Point j of
/// series i (both counted from 1) is value(i, j); the values are drawn one
/// series after the other, each from its first point, so a formula may
/// keep a state.
template <class Value>
TSeriesDeDatos BuildSeries(const std::vector<std::string>& names, int32_t nPoints, int32_t pointsPerCycle,
                           double hours, const std::array<int32_t, 6>& start, Value&& value) {
  TSeriesDeDatos s;
  s.FormatVersion = 2;
  s.NSeries = static_cast<int32_t>(names.size());
  s.StartDate = start;
  s.HoursBetweenSamples = hours;
  s.NPoints = nPoints;
  s.PointsPerCycle = pointsPerCycle;
  s.Names = names;
  s.SeriesTypes.assign(names.size(), TIPO_SERIE::SALIDA);
  for (int32_t i = 1; i <= s.NSeries; ++i) {
    TVectR x(nPoints);
    for (int32_t j = 1; j <= nPoints; ++j) x[j] = value(i, j);
    s.Series.push_back(std::move(x));
  }
  return s;
}

/// The names prefix + "1", prefix + "2", ... of n series.
inline std::vector<std::string> NumberedNames(const std::string& prefix, int32_t n) {
  std::vector<std::string> names;
  for (int32_t i = 1; i <= n; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

}  // namespace tamboril::testdata
