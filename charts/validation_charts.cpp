// Readers of the planner's validation table and of the backtest table.
//
// "validacion_planificacion.xlt": serie grupo estadistico, then hist sint
// (one synthetic run) or hist p05 p50 p95 percentil_hist dentro_5_95 (a
// scenario set). "backtest.xlt": paso casos crps crps_clim ... pit_01 ..
// pit_10. An empty field or one that is not a number is a gap.
#include "charts/validation_charts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "core/errors.h"
#include "text/number_format.h"
#include "text/text_file.h"
#include "text/tokens.h"

namespace tamboril {

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Fields are trimmed as they are stored, so the searches below can compare names with plain
// equality and Number need not trim. Each line gives at least one field, an empty one for a blank
// line.
TRows ReadRows(const std::string& fileName) {
  TTextReader r;
  if (!r.Open(fileName)) throw EInOutError("No puedo abrir el archivo: " + fileName);
  TRows rows;
  while (!r.Eof()) {
    const std::string line = r.ReadLine();
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      f.emplace_back(TrimControlView(std::string_view(line).substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(f));
  }
  return rows;
}

TPlotSeries Named(std::string name, TPlotStyle style) {
  TPlotSeries s;
  s.Name = std::move(name);
  s.Style = style;
  return s;
}

[[noreturn]] void NotPlottable(const std::string& fileName, const std::string& reason) {
  throw Exception("Archivo no graficable: " + fileName + ": " + reason);
}

// A column past the end of a short row counts as an empty field. The value in v may be used only
// when the result is true.
bool Number(const std::vector<std::string>& row, size_t j, double& v) {
  if (j >= row.size() || row[j].empty()) return false;
  std::string_view f = row[j];
  if (f.front() == '+') f.remove_prefix(1);
  const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
  return r.ec == std::errc() && r.ptr == f.data() + f.size() && std::isfinite(v);
}

// Reads t[0] unchecked, so callers must first make sure the table has a row. The first column with
// the name wins; a missing one ends in the exception of NotPlottable.
size_t Column(const TRows& t, const std::string& fileName, const char* name) {
  const auto& h = t[0];
  for (size_t j = 0; j < h.size(); ++j)
    if (h[j] == name) return j;
  NotPlottable(fileName, std::string("falta la columna ") + name);
}

// One chart of the chosen series: rows of `group` whose statistic starts
// with `prefix`, x read from the statistic's name after the prefix (or its
// place among `names` when given, from 1).
struct TPlannerReader {
  // These are references: the table, the file name and the chosen name must outlive the reader.
  const TRows& t;
  const std::string& file;
  const std::string& chosen;
  bool scenarios;
  // Column indices found in the header. Those of the layout not in use are set to 0, which is a
  // real column, so they may be read only under the matching value of scenarios.
  size_t cHist, cSint, c05, c50, c95;

  // Looks up each (group, statistic) pair in the table and plots it at its place in the list,
  // counted from 1. The median or synthetic series and the historical one are added even when they
  // got no points; the band is added only for a scenario set.
  void Add(TPlotChart& c, const std::vector<std::pair<std::string, std::string>>& rows) const {
    TPlotSeries hist = Named("hist.", TPlotStyle::LineMarkers);
    TPlotSeries band = Named("escenarios 5-95 %", TPlotStyle::Band);
    TPlotSeries mid = Named(scenarios ? "mediana" : "sint.", TPlotStyle::Dashed);
    double x = 0;
    for (const auto& [group, stat] : rows) {
      // The place advances even when the row or its value is missing, so later points keep their
      // positions: without the second pair, the third is still drawn at x = 3.
      ++x;
      for (size_t i = 1; i < t.size(); ++i) {
        const auto& r = t[i];
        if (r.size() < 3 || r[0] != chosen || r[1] != group || r[2] != stat) continue;
        double v, lo, hi;
        if (Number(r, cHist, v)) hist.Points.push_back({x, v});
        if (scenarios) {
          // Both edges must be numbers before either is stored, which keeps Lower and Points the
          // same length, point by point.
          if (Number(r, c05, lo) && Number(r, c95, hi)) {
            band.Lower.push_back({x, lo});
            band.Points.push_back({x, hi});
          }
          if (Number(r, c50, v)) mid.Points.push_back({x, v});
        } else if (Number(r, cSint, v)) {
          mid.Points.push_back({x, v});
        }
        // Only the first matching row counts; later duplicates are ignored.
        break;
      }
    }
    if (scenarios) c.Series.push_back(std::move(band));
    c.Series.push_back(std::move(mid));
    c.Series.push_back(std::move(hist));
  }
};

}  // namespace

std::vector<TPlotChart> ReadPlannerValidationCharts(const std::string& fileName, int32_t series) {
  const TRows t = ReadRows(fileName);
  if (t.empty()) NotPlottable(fileName, "est\xE1 vac\xEDo");
  // A "p05" column in the header marks the scenario set layout; otherwise the table is read as one
  // synthetic run.
  const bool scenarios = std::find(t[0].begin(), t[0].end(), "p05") != t[0].end();
  std::vector<std::string> names;
  // Names are kept once each in order of first appearance, and series counts along that list: rows
  // A, A, B make series 2 mean B.
  for (size_t i = 1; i < t.size(); ++i)
    if (!t[i].empty() && !t[i][0].empty() && std::find(names.begin(), names.end(), t[i][0]) == names.end())
      names.push_back(t[i][0]);
  if (names.empty()) NotPlottable(fileName, "no tiene filas");
  if (series < 1 || series > static_cast<int32_t>(names.size()))
    NotPlottable(fileName, "no tiene la serie " + FormatInt(series));
  const std::string& chosen = names[static_cast<size_t>(series - 1)];
  const TPlannerReader reader{t,
                              fileName,
                              chosen,
                              scenarios,
                              Column(t, fileName, "hist"),
                              scenarios ? 0 : Column(t, fileName, "sint"),
                              scenarios ? Column(t, fileName, "p05") : 0,
                              scenarios ? Column(t, fileName, "p50") : 0,
                              scenarios ? Column(t, fileName, "p95") : 0};
  // The rows of a group whose statistic names end in a number, in file order.
  auto numbered = [&](const char* group, const char* prefix, double scale, std::vector<double>* xs) {
    // rows and xs grow together, so the row at place k has its x in xs[k - 1]; placeAt relies on
    // this.
    std::vector<std::pair<std::string, std::string>> rows;
    for (size_t i = 1; i < t.size(); ++i) {
      const auto& r = t[i];
      if (r.size() < 3 || r[0] != chosen || r[1] != group || r[2].rfind(prefix, 0) != 0) continue;
      double x;
      // The rest of the name is wrapped as a one-field row so that Number's rules apply: "r_2"
      // gives 2, while "r_" or "r_x" is skipped.
      const std::vector<std::string> one = {r[2].substr(std::string(prefix).size())};
      if (!Number(one, 0, x)) continue;
      rows.emplace_back(group, r[2]);
      xs->push_back(x * scale);
    }
    return rows;
  };
  auto chart = [&](const std::string& title, const std::string& xTitle, const std::string& yTitle) {
    TPlotChart c;
    c.Choices = names;
    c.ChoiceLabel = "Serie";
    c.Chosen = series;
    c.Title = title + ": " + chosen;
    c.X = {xTitle, TAxisKind::Linear};
    c.Y = {yTitle, TAxisKind::Linear};
    return c;
  };
  // Replaces the place of each point (1, 2, ...) by its x.
  auto placeAt = [](TPlotChart& c, const std::vector<double>& xs) {
    // Must run once, straight after Add, while X still holds a place from 1 to xs.size(). With xs
    // = {5, 10}, a point at place 2 moves to x = 10. Empty Lower edges pass through untouched.
    for (TPlotSeries& s : c.Series)
      for (auto* v : {&s.Points, &s.Lower})
        for (TPlotPoint& p : *v) p.X = xs[static_cast<size_t>(p.X) - 1];
  };
  std::vector<TPlotChart> out;
  // The literal is split because a hex escape takes in every hex digit after it, and the "a" that
  // follows would join the code.
  TPlotChart dur = chart("Sequ\xED" "as: duraci\xF3n (1-2 por estaci\xF3n, 3-4 anual)", "media, m\xE1xima", "Pasos o ciclos");
  reader.Add(dur, {{"sequia", "duracion_media"}, {"sequia", "duracion_maxima"}, {"sequia_anual", "duracion_media"},
                   {"sequia_anual", "duracion_maxima"}});
  out.push_back(std::move(dur));
  TPlotChart def = chart("Sequ\xED" "as: d\xE9" "ficit (1-2 por estaci\xF3n, 3-4 anual)", "medio, m\xE1ximo", "D\xE9" "ficit");
  reader.Add(def, {{"sequia", "deficit_medio"}, {"sequia", "deficit_maximo"}, {"sequia_anual", "deficit_medio"},
                   {"sequia_anual", "deficit_maximo"}});
  out.push_back(std::move(def));
  struct TCurve {
    const char *group, *prefix, *title, *xTitle, *yTitle;
  };
  const TCurve curves[] = {
      {"almacenamiento", "rendimiento_", "Almacenamiento y rendimiento", "Rendimiento (% de la media)", "Almacenamiento"},
      {"persistencia", "r_", "Autocorrelaci\xF3n", "Retardo", "r"},
      {"duracion", "exc_", "Curva de duraci\xF3n", "Excedencia (%)", "Valor"},
  };
  // A curve without rows still gives a chart, with empty series, so the result has the same number
  // of charts in the same order for each file.
  for (const TCurve& k : curves) {
    std::vector<double> xs;
    const auto rows = numbered(k.group, k.prefix, 1, &xs);
    TPlotChart c = chart(k.title, k.xTitle, k.yTitle);
    reader.Add(c, rows);
    placeAt(c, xs);
    out.push_back(std::move(c));
  }
  return out;
}

// Pools the "pit_" counts of the rows into one histogram and draws both CRPS columns against the
// step. The histogram comes first in the result.
std::vector<TPlotChart> ReadBacktestCharts(const std::string& fileName) {
  const TRows t = ReadRows(fileName);
  if (t.size() < 2) NotPlottable(fileName, "no tiene filas");
  const size_t cStep = Column(t, fileName, "paso"), cCrps = Column(t, fileName, "crps"),
               cClim = Column(t, fileName, "crps_clim");
  // Bins follow the order of the header columns; the number in the column name is not read.
  std::vector<size_t> bins;
  for (size_t j = 0; j < t[0].size(); ++j)
    if (t[0][j].rfind("pit_", 0) == 0) bins.push_back(j);
  if (bins.empty()) NotPlottable(fileName, "falta la columna pit_01");
  TPlotChart rank;
  rank.Title = "Histograma de rangos (PIT)";
  rank.X = {"PIT (%)", TAxisKind::Linear};
  rank.Y = {"Observaciones", TAxisKind::Linear};
  TPlotSeries counts = Named("observaciones", TPlotStyle::LineMarkers);
  TPlotSeries flat = Named("plano", TPlotStyle::Dashed);
  // The sums start at zero, since the vector value-initialises its elements.
  std::vector<double> sum(bins.size());
  TPlotChart crps;
  crps.Title = "CRPS por paso";
  crps.X = {"Paso", TAxisKind::Linear};
  crps.Y = {"CRPS", TAxisKind::Linear};
  TPlotSeries model = Named("modelo", TPlotStyle::LineMarkers);
  TPlotSeries clim = Named("climatolog\xED" "a", TPlotStyle::Dashed);
  for (size_t i = 1; i < t.size(); ++i) {
    double step, v;
    // A row without a numeric step is left out of both charts, its counts included.
    if (!Number(t[i], cStep, step)) continue;
    for (size_t b = 0; b < bins.size(); ++b)
      if (Number(t[i], bins[b], v)) sum[b] += v;
    if (Number(t[i], cCrps, v)) model.Points.push_back({step, v});
    if (Number(t[i], cClim, v)) clim.Points.push_back({step, v});
  }
  double total = 0;
  for (double s : sum) total += s;
  const double width = 100.0 / static_cast<double>(bins.size());
  for (size_t b = 0; b < bins.size(); ++b) {
    // Each point sits at the centre of its bin: ten bins are 10 wide, giving x = 5, 15, up to 95.
    const double x = width * (static_cast<double>(b) + 0.5);
    counts.Points.push_back({x, sum[b]});
    // The height each bin would have if the counts were spread evenly: a total of 200 over ten
    // bins draws the line at 20.
    flat.Points.push_back({x, total / static_cast<double>(bins.size())});
  }
  rank.Series = {std::move(counts), std::move(flat)};
  crps.Series = {std::move(model), std::move(clim)};
  return {std::move(rank), std::move(crps)};
}

}  // namespace tamboril
