// plot_tables: the reading of the tab-separated tables the commands write,
// shared by the chart readers of chart_data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "charts/chart_data.h"
#include "text/tokens.h"

namespace tamboril::plot_tables {

// The lines of a file split at TAB (fields keep their blanks).
struct TTable {
  std::string Name;
  std::vector<std::vector<std::string>> Rows;
};

// The program writes no NaN or infinity: a table holding one is damaged
// and is refused, as every reader of the program's files refuses it.
TTable ReadTable(const std::string& fileName, size_t maxLines = SIZE_MAX);
[[noreturn]] void NotPlottable(const std::string& fileName, const std::string& reason);
// A plain decimal number filling the whole field (blanks around allowed);
// false for an empty field, text, or a value that is not finite.
bool ParseNumber(std::string_view field, double& v);
void RefuseNonFinite(const TTable& t, size_t fromRow);
bool IsBlankRow(const std::vector<std::string>& row);
std::string StripPrefix(const std::string& s, std::string_view prefix);
// True when the row holds exactly `count` whole numbers.
bool AllIntegers(const std::vector<std::string>& row, size_t count);

// Adds (x, y) to a series, opening a new piece when the previous point was
// a gap.
struct TSeriesBuilder {
  TPlotSeries* s;
  bool gap = false;
  void Add(double x, double y) {
    if (gap && !s->Points.empty()) s->Breaks.push_back(s->Points.size());
    gap = false;
    s->Points.push_back({x, y});
  }
  void Gap() { gap = true; }
};

// One line per column 1.. of a table whose first column is x, from row
// `first` on (up to the first blank row); columns named by `header` with
// `prefix` removed. Values rejected by `keep` are gaps.
template <class Keep>
void ColumnsAsLines(const TTable& t, size_t first, const std::vector<std::string>& header, std::string_view prefix,
                    TPlotChart& c, TPlotStyle style, Keep keep) {
  const size_t ncols = header.size();
  if (ncols < 2) NotPlottable(t.Name, "la cabecera no tiene columnas de datos");
  c.Series.resize(ncols - 1);
  std::vector<TSeriesBuilder> b;
  for (size_t j = 1; j < ncols; ++j) {
    c.Series[j - 1].Name = StripPrefix(std::string(TrimControlView(header[j])), prefix);
    c.Series[j - 1].Style = style;
  }
  for (size_t j = 1; j < ncols; ++j) b.push_back({&c.Series[j - 1]});
  for (size_t i = first; i < t.Rows.size(); ++i) {
    const auto& row = t.Rows[i];
    if (IsBlankRow(row)) break;
    double x;
    if (!ParseNumber(row[0], x)) continue;
    for (size_t j = 1; j < ncols; ++j) {
      double y;
      if (j < row.size() && ParseNumber(row[j], y) && keep(y))
        b[j - 1].Add(x, y);
      else
        b[j - 1].Gap();
    }
  }
}

}  // namespace tamboril::plot_tables
