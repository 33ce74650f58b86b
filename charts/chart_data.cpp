// Readers of the chart descriptions. Each reader reads the whole file the
// command wrote (TAB-separated tables with CR LF, or the program's series
// and model files) and keeps the values as written; a field that is empty
// or not a number is a gap, drawn as a break in its line.
#include "charts/chart_data.h"
#include "charts/validation_charts.h"
#include "charts/plot_tables.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <string_view>

#include "model/series_file.h"
#include "core/errors.h"
#include "stats/calendar.h"
#include "text/tokens.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace tamboril {

using namespace plot_tables;

size_t PointCount(const TPlotChart& chart) {
  size_t n = 0;
  for (const TPlotSeries& s : chart.Series) n += s.Points.size() + s.Lower.size();
  return n;
}

TPlotFileKind DetectPlotFileKind(const std::string& fileName) {
  const TTable t = ReadTable(fileName, 8);
  if (t.Rows.empty()) return TPlotFileKind::Unknown;
  const auto& h = t.Rows[0];
  const std::string first = std::string(TrimControlView(h[0]));
  if (first.rfind("VERSION_FORMATO_SERIES", 0) == 0) return TPlotFileKind::Series;
  if (first.rfind("VERSION_FORMATO_CEGH", 0) == 0 || first == "<+FUNCIONES DEFORMANTES>") return TPlotFileKind::Model;
  if (h.size() >= 3 && first == "serie" && h[1] == "slope" && h[2] == "intercept") return TPlotFileKind::Hurst;
  if (h.size() >= 2 && first == "k" && h[1].rfind("r_", 0) == 0) return TPlotFileKind::Autoco;
  if (h.size() >= 2 && first == "k" && h[1].rfind("h2_", 0) == 0) return TPlotFileKind::H2f;
  if (h.size() >= 3 && first.empty() && h[1] == "vr" && h[2] == "vm1") return TPlotFileKind::Forecast;
  if (h.size() >= 4 && first == "serie" && h[1] == "estacion" && h[2] == "n_hist") return TPlotFileKind::Validation;
  if (h.size() >= 5 && first == "serie" && h[1] == "grupo" && h[2] == "estadistico" && h[3] == "hist")
    return TPlotFileKind::PlannerValidation;
  if (h.size() >= 4 && first == "paso" && h[1] == "casos" && h[2] == "crps") return TPlotFileKind::Backtest;
  if (h.size() == 9 && first == "paso" && h[1] == "fecha" && h[2] == "serie" && h[3] == "media")
    return TPlotFileKind::ScenarioForecast;
  if (t.Rows.size() >= 2 && TrimControlView(t.Rows[1][0]) == "#TAMBORIL_PROMEDIOS_MENSUALES") return TPlotFileKind::MonthlyMeans;
  // A version-0 series file: the series count alone, then the start date.
  if (t.Rows.size() >= 2) {
    std::string l0 = t.Rows[0][0], l1;
    for (size_t j = 0; j < t.Rows[1].size(); ++j) l1 += (j ? "\t" : "") + t.Rows[1][j];
    std::vector<std::string> a, b;
    for (std::string tok; !(tok = NextToken(l0)).empty();) a.push_back(tok);
    for (std::string tok; !(tok = NextToken(l1)).empty();) b.push_back(tok);
    if (h.size() == 1 && AllIntegers(a, 1) && AllIntegers(b, 6)) return TPlotFileKind::Series;
  }
  for (const auto& row : t.Rows) {
    bool aic = false, bic = false;
    for (const std::string& f : row) {
      std::string u(TrimControlView(f));
      std::transform(u.begin(), u.end(), u.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
      aic |= u == "AIC";
      bic |= u == "BIC";
    }
    if (aic && bic) return TPlotFileKind::OrderSelection;
  }
  return TPlotFileKind::Unknown;
}

std::vector<TPlotChart> ReadPlotFile(const std::string& fileName, TPlotFileKind kind, const TPlotOptions& o) {
  switch (kind) {
    case TPlotFileKind::Series: {
      const TSeriesDeDatos s = TSeriesDeDatos::LoadFromFile(fileName);
      return {SeriesChart(s, o.FilterBelow, o.Threshold, BaseName(fileName))};
    }
    case TPlotFileKind::Model: return {ReadDeformersChart(fileName, o.Choice, o.Seasons)};
    case TPlotFileKind::Hurst: return {ReadHurstChart(fileName)};
    case TPlotFileKind::Autoco: return {ReadAutocoChart(fileName)};
    case TPlotFileKind::H2f: return {ReadH2fChart(fileName)};
    case TPlotFileKind::MonthlyMeans: return {ReadMonthlyMeansChart(fileName)};
    case TPlotFileKind::Forecast: return {ReadForecastChart(fileName, o.Choice, o)};
    case TPlotFileKind::Validation: return ReadValidationCharts(fileName, o.Choice);
    case TPlotFileKind::OrderSelection: return {ReadOrderSelectionChart(fileName)};
    case TPlotFileKind::ScenarioForecast: return {ReadScenarioForecastChart(fileName, o.Choice, o.Horizon)};
    case TPlotFileKind::PlannerValidation: return ReadPlannerValidationCharts(fileName, o.Choice);
    case TPlotFileKind::Backtest: return ReadBacktestCharts(fileName);
    case TPlotFileKind::Unknown: break;
  }
  throw Exception("Archivo no graficable: " + fileName);
}

std::vector<std::pair<std::string, TPlotFileKind>> ChartFilesAmong(const std::vector<std::string>& written,
                                                                   const std::vector<TPlotFileKind>& kinds) {
  std::vector<TPlotFileKind> found(written.size(), TPlotFileKind::Unknown);
  for (size_t i = 0; i < written.size(); ++i) {
    try {
      found[i] = DetectPlotFileKind(written[i]);
    } catch (const std::exception&) {
      // Not a chart (or no longer readable): left out.
    }
  }
  std::vector<std::pair<std::string, TPlotFileKind>> out;
  for (TPlotFileKind kind : kinds)
    for (size_t i = 0; i < written.size(); ++i)
      if (found[i] == kind) {
        out.emplace_back(written[i], kind);
        break;
      }
  return out;
}

std::vector<TPlotChart> ReadPlotFile(const std::string& fileName, const TPlotOptions& o) {
  return ReadPlotFile(fileName, DetectPlotFileKind(fileName), o);
}

// The series data file: x is the date-time of value j as export-csv dates
// it (whole calendar months for monthly, quarterly and yearly files, the
// step in hours for every other file).
TPlotChart SeriesChart(const TSeriesDeDatos& s, bool filterBelow, double threshold, const std::string& title) {
  TPlotChart c;
  c.Title = title;
  c.X = {"Fecha", TAxisKind::Date};
  c.Y = {"Valor", TAxisKind::Linear};
  const auto& d = s.StartDate;
  c.Series.resize(static_cast<size_t>(s.NSeries));
  for (int32_t i = 0; i < s.NSeries; ++i) {
    TPlotSeries& ps = c.Series[static_cast<size_t>(i)];
    ps.Name = static_cast<size_t>(i) < s.Names.size() ? s.Names[static_cast<size_t>(i)] : "serie " + FormatInt(i + 1);
    const TVectR& v = s.Series[static_cast<size_t>(i)];
    ps.Points.reserve(static_cast<size_t>(v.Count()));
    TSeriesBuilder b{&ps};
    const double* x = v.Data();
    for (int32_t j = 0; j < v.Count(); ++j) {
      if (filterBelow && !(x[j] > threshold))
        b.Gap();
      else
        b.Add(DateTimeOfStep(d, s.PointsPerCycle, s.HoursBetweenSamples, j), x[j]);
    }
  }
  return c;
}

// The deforming functions of a CEGH synthesiser file, in the section
// "<+FUNCIONES DEFORMANTES>": per series a line "serie"i<TAB>name, the
// line of probability levels (" "<TAB><TAB>level%...), then one line per
// step "paso: "<TAB>j<TAB>value...; the section ends at "NFILTROS".
TPlotChart ReadDeformersChart(const std::string& modelFile, int32_t series, int32_t seasons) {
  const TTable t = ReadTable(modelFile);
  struct TBlock {
    std::string name;
    std::vector<double> levels;
    std::vector<size_t> steps;  // rows of the "paso:" lines
  };
  std::vector<TBlock> blocks;
  bool inSection = false;
  for (size_t i = 0; i < t.Rows.size(); ++i) {
    const auto& row = t.Rows[i];
    const std::string_view f0 = TrimControlView(row[0]);
    if (f0 == "<+FUNCIONES DEFORMANTES>") inSection = true;
    if (!inSection) continue;
    if (f0.rfind("NFILTROS", 0) == 0) break;
    if (f0.size() > 5 && f0.rfind("serie", 0) == 0 && std::all_of(f0.begin() + 5, f0.end(), [](char ch) {
          return ch >= '0' && ch <= '9';
        })) {
      TBlock b;
      b.name = row.size() > 1 ? std::string(TrimControlView(row[1])) : std::string(f0);
      if (i + 1 < t.Rows.size()) {
        for (size_t j = 2; j < t.Rows[i + 1].size(); ++j) {
          std::string_view lv = TrimControlView(t.Rows[i + 1][j]);
          if (!lv.empty() && lv.back() == '%') lv.remove_suffix(1);
          double v;
          if (ParseNumber(lv, v)) b.levels.push_back(v);
        }
        ++i;
      }
      blocks.push_back(std::move(b));
    } else if (f0 == "paso:" && !blocks.empty()) {
      blocks.back().steps.push_back(i);
    }
  }
  if (blocks.empty()) NotPlottable(modelFile, "no tiene funciones deformantes");
  if (series < 1 || series > static_cast<int32_t>(blocks.size()))
    NotPlottable(modelFile, "no tiene la serie " + FormatInt(series));
  const TBlock& b = blocks[static_cast<size_t>(series - 1)];
  if (b.steps.empty() || b.levels.empty()) NotPlottable(modelFile, "la serie " + FormatInt(series) + " no tiene pasos");

  TPlotChart c;
  for (const TBlock& k : blocks) c.Choices.push_back(k.name);
  c.ChoiceLabel = "Serie";
  c.Chosen = series;
  c.Title = "Funciones deformantes: " + b.name;
  c.X = {"Nivel de probabilidad (%)", TAxisKind::Linear};
  c.Y = {"Valor", TAxisKind::Linear};
  // A few seasons spread evenly over the cycle, the first one included.
  const size_t npp = b.steps.size();
  const size_t shown = std::clamp<size_t>(static_cast<size_t>(std::max(seasons, 1)), 1, npp);
  for (size_t k = 0; k < shown; ++k) {
    const auto& row = t.Rows[b.steps[k * npp / shown]];
    TPlotSeries s;
    s.Name = "paso " + std::string(TrimControlView(row.size() > 1 ? row[1] : ""));
    TSeriesBuilder sb{&s};
    for (size_t j = 0; j < b.levels.size(); ++j) {
      double v;
      if (j + 2 < row.size() && ParseNumber(row[j + 2], v))
        sb.Add(b.levels[j], v);
      else
        sb.Gap();
    }
    c.Series.push_back(std::move(s));
  }
  return c;
}

// "hurst.xlt": "serie<TAB>slope<TAB>intercept", one row per series, an
// empty line, "logN<TAB>logRS_name...", then one row per level.
TPlotChart ReadHurstChart(const std::string& fileName) {
  const TTable t = ReadTable(fileName);
  // A series without a fit (fewer than two levels) has text instead of
  // the slope and intercept: its points are shown without a line.
  struct TFit {
    bool valid;
    double slope, intercept;
  };
  std::vector<TFit> fits;
  size_t i = 1;
  for (; i < t.Rows.size() && !IsBlankRow(t.Rows[i]); ++i) {
    const auto& row = t.Rows[i];
    TFit f{};
    f.valid = row.size() >= 3 && ParseNumber(row[1], f.slope) && ParseNumber(row[2], f.intercept);
    fits.push_back(f);
  }
  while (i < t.Rows.size() && IsBlankRow(t.Rows[i])) ++i;
  if (i >= t.Rows.size() || TrimControlView(t.Rows[i][0]) != "logN") NotPlottable(fileName, "falta la tabla logN");
  TPlotChart pts;
  ColumnsAsLines(t, i + 1, t.Rows[i], "logRS_", pts, TPlotStyle::Markers, [](double) { return true; });

  TPlotChart c;
  c.Title = "Hurst (R/S)";
  c.X = {"log2(m)", TAxisKind::Linear};
  c.Y = {"log2(R/S)", TAxisKind::Linear};
  for (size_t s = 0; s < pts.Series.size(); ++s) {
    TPlotSeries m = std::move(pts.Series[s]);
    const std::string name = m.Name;
    c.Series.push_back(std::move(m));
    const TPlotSeries& added = c.Series.back();
    if (s >= fits.size() || !fits[s].valid || added.Points.empty()) continue;
    double lo = added.Points[0].X, hi = lo;
    for (const TPlotPoint& p : added.Points) lo = std::min(lo, p.X), hi = std::max(hi, p.X);
    TPlotSeries line;
    line.Name = name + ": H = " + FormatGeneral(fits[s].slope, 4);
    line.Style = TPlotStyle::Line;
    line.ColorOf = static_cast<int32_t>(c.Series.size() - 1);
    line.Points = {{lo, fits[s].slope * lo + fits[s].intercept}, {hi, fits[s].slope * hi + fits[s].intercept}};
    c.Series.push_back(std::move(line));
  }
  return c;
}

// "autoco.xlt": "k<TAB>r_name...", then one row per lag.
TPlotChart ReadAutocoChart(const std::string& fileName) {
  const TTable t = ReadTable(fileName);
  if (t.Rows.empty()) NotPlottable(fileName, "est\xE1 vac\xEDo");
  TPlotChart c;
  c.Title = "Autocovarianza";
  c.X = {"Retardo", TAxisKind::Linear};
  c.Y = {"Autocovarianza", TAxisKind::Linear};
  ColumnsAsLines(t, 1, t.Rows[0], "r_", c, TPlotStyle::Line, [](double) { return true; });
  return c;
}

// "h2f.xlt": "k<TAB>h2_name...", then one row per frequency index k (the
// frequency k / 2n cycles per time step). The power axis is logarithmic:
// powers that are not positive are left out.
TPlotChart ReadH2fChart(const std::string& fileName) {
  const TTable t = ReadTable(fileName);
  if (t.Rows.empty()) NotPlottable(fileName, "est\xE1 vac\xEDo");
  TPlotChart c;
  c.Title = "Espectro H2(f)";
  c.X = {"Frecuencia (ciclos por paso)", TAxisKind::Linear};
  c.Y = {"Potencia", TAxisKind::Log};
  ColumnsAsLines(t, 1, t.Rows[0], "h2_", c, TPlotStyle::Line, [](double y) { return y > 0; });
  // Row k of n holds the power at k / 2n cycles per step (0 to 1/2).
  const double n = static_cast<double>(t.Rows.size() - 1);
  for (TPlotSeries& s : c.Series)
    for (TPlotPoint& p : s.Points) p.X /= 2 * n;
  return c;
}

// "promedios_mensuales.xlt": the date, "#TAMBORIL_PROMEDIOS_MENSUALES",
// "Serie de datos: ...", "Valores esperados por mes:::::", then one row
// per month with one mean (or "-SIN VALOR-") per series.
TPlotChart ReadMonthlyMeansChart(const std::string& fileName) {
  const TTable t = ReadTable(fileName);
  if (t.Rows.size() < 5) NotPlottable(fileName, "faltan los meses");
  size_t ncols = 0;
  for (size_t i = 4; i < t.Rows.size(); ++i) ncols = std::max(ncols, t.Rows[i].size());
  // The legend names the series of the file the means were taken from
  // ("Serie de datos: NAME"), when it can still be read; else by number.
  std::vector<std::string> names;
  std::string source;
  if (!t.Rows[2].empty()) {
    constexpr std::string_view kSource = "Serie de datos: ";
    const std::string& line = t.Rows[2][0];
    if (line.rfind(kSource, 0) == 0) source = line.substr(kSource.size());
  }
  if (!source.empty() && FileExists(source)) {
    try {
      names = TSeriesDeDatos::LoadHeaderFromFile(source).Names;
    } catch (const std::exception&) {
      names.clear();
    }
  }
  std::vector<std::string> header{"mes"};
  for (size_t j = 1; j < ncols; ++j)
    header.push_back(j <= names.size() && !names[j - 1].empty() ? names[j - 1]
                                                                  : "serie " + FormatInt(static_cast<int64_t>(j)));
  TPlotChart c;
  c.Title = source.empty() ? "Promedios mensuales" : "Promedios mensuales: " + BaseName(source);
  c.X = {"Mes", TAxisKind::Linear};
  c.Y = {"Valor medio", TAxisKind::Linear};
  ColumnsAsLines(t, 4, header, "", c, TPlotStyle::LineMarkers, [](double) { return true; });
  return c;
}

// "PronosticoNino34-0712.xlt": "<TAB>vr<TAB>vm1..vmH<TAB>p201..p20H<TAB>
// p801..p80H", then one row per target time t: t, the observed value (empty
// at and after the last time), the means, the 20 % and the 80 % quantiles.
// At horizon h only the targets h + 1 .. NP + h are reached; the others
// hold zeros and are left out.
TPlotChart ReadForecastChart(const std::string& fileName, int32_t horizon, const TPlotOptions& dating) {
  const TTable t = ReadTable(fileName);
  if (t.Rows.empty()) NotPlottable(fileName, "est\xE1 vac\xEDo");
  const auto& h = t.Rows[0];
  int32_t nh = 0;
  while (static_cast<size_t>(2 + nh) < h.size() && h[static_cast<size_t>(2 + nh)].rfind("vm", 0) == 0) ++nh;
  if (nh == 0 || h.size() < static_cast<size_t>(2 + 3 * nh)) NotPlottable(fileName, "cabecera inesperada");
  if (horizon < 1 || horizon > nh) NotPlottable(fileName, "no tiene el horizonte " + FormatInt(horizon));
  TPlotChart c;
  for (int32_t k = 1; k <= nh; ++k) c.Choices.push_back(FormatInt(k));
  c.ChoiceLabel = "Horizonte";
  c.Chosen = horizon;
  c.Title = "Pron\xF3stico Ni\xF1o 3.4, horizonte " + FormatInt(horizon);
  c.X = dating.Dated ? TPlotAxis{"Fecha", TAxisKind::Date} : TPlotAxis{"t", TAxisKind::Linear};
  c.Y = {"Valor", TAxisKind::Linear};
  // Time t as drawn: the date of the series' point t, or t itself.
  auto at = [&](double t) {
    return dating.Dated ? DateTimeOfStep(dating.Start, dating.PointsPerCycle, dating.HoursBetweenSamples,
                                         static_cast<int64_t>(t) - 1)
                        : t;
  };
  c.Series.resize(3);
  TPlotSeries& band = c.Series[0];
  TPlotSeries& mean = c.Series[1];
  TPlotSeries& obs = c.Series[2];
  band.Name = "Banda 20-80 %";
  band.Style = TPlotStyle::Band;
  mean.Name = "Media";
  obs.Name = "Observado";
  // Rows t = 1 .. NP + H: starts k = 1 .. NP reach the targets k + h.
  size_t rows = 0;
  for (size_t i = 1; i < t.Rows.size(); ++i) rows += !IsBlankRow(t.Rows[i]);
  const double lastTarget = static_cast<double>(rows) - nh + horizon;
  TSeriesBuilder bo{&obs}, bm{&mean};
  const size_t cm = static_cast<size_t>(1 + horizon), c20 = cm + static_cast<size_t>(nh), c80 = c20 + static_cast<size_t>(nh);
  for (size_t i = 1; i < t.Rows.size(); ++i) {
    const auto& row = t.Rows[i];
    double x, v, lo, hi;
    if (!ParseNumber(row[0], x)) continue;
    if (row.size() > 1 && ParseNumber(row[1], v))
      bo.Add(at(x), v);
    else
      bo.Gap();
    if (x <= horizon || x > lastTarget || row.size() <= c80) continue;
    if (ParseNumber(row[cm], v)) bm.Add(at(x), v);
    if (ParseNumber(row[c20], lo) && ParseNumber(row[c80], hi)) {
      band.Lower.push_back({at(x), lo});
      band.Points.push_back({at(x), hi});
    }
  }
  return c;
}

// "pronostico.xlt": "paso fecha serie media q05 q20 q50 q80 q95"; rows with
// paso <= 0 hold the observed history in "media", the others the ensemble.
TPlotChart ReadScenarioForecastChart(const std::string& fileName, int32_t series, int32_t horizon) {
  const TTable t = ReadTable(fileName);
  if (t.Rows.empty() || t.Rows[0].size() != 9) NotPlottable(fileName, "cabecera inesperada");
  TPlotChart c;
  for (size_t i = 1; i < t.Rows.size(); ++i)
    if (t.Rows[i].size() >= 3 && std::find(c.Choices.begin(), c.Choices.end(), t.Rows[i][2]) == c.Choices.end())
      c.Choices.push_back(t.Rows[i][2]);
  if (series < 1 || static_cast<size_t>(series) > c.Choices.size())
    NotPlottable(fileName, "no tiene la serie " + FormatInt(series));
  const std::string& name = c.Choices[static_cast<size_t>(series - 1)];
  c.ChoiceLabel = "Serie";
  c.Chosen = series;
  c.Title = "Pronóstico de " + name;
  c.X = {"Fecha", TAxisKind::Date};
  c.Y = {name, TAxisKind::Linear};
  c.Series.resize(5);
  c.Series[0] = {"Banda 5-95 %", TPlotStyle::Band, {}, {}, {}, -1};
  c.Series[1] = {"Banda 20-80 %", TPlotStyle::Band, {}, {}, {}, -1};
  c.Series[2] = {"Mediana", TPlotStyle::Line, {}, {}, {}, -1};
  c.Series[3] = {"Media", TPlotStyle::Dashed, {}, {}, {}, -1};
  c.Series[4] = {"Observado", TPlotStyle::Line, {}, {}, {}, -1};
  TSeriesBuilder obs{&c.Series[4]};
  for (size_t i = 1; i < t.Rows.size(); ++i) {
    const auto& row = t.Rows[i];
    if (row.size() != 9 || row[2] != name) continue;
    double step;
    int y = 0, mo = 0, d = 0, hh = 0, mi = 0, ss = 0;
    const std::string date(TrimControlView(row[1]));
    if (!ParseNumber(row[0], step) || std::sscanf(date.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &hh, &mi, &ss) < 3 ||
        !IsValidDate(y, mo, d))
      continue;
    const double x = static_cast<double>(DayNumber(y, mo, d)) + (hh * 3600.0 + mi * 60.0 + ss) / 86400.0;
    double v[6];
    bool ok[6];
    for (int k = 0; k < 6; ++k) ok[k] = ParseNumber(row[static_cast<size_t>(3 + k)], v[k]);
    // With a horizon, the forecast steps after it are left out.
    if (horizon > 0 && step > horizon) continue;
    if (step <= 0) {
      if (ok[0])
        obs.Add(x, v[0]);
      else
        obs.Gap();
      continue;
    }
    if (ok[1] && ok[5]) {
      c.Series[0].Lower.push_back({x, v[1]});
      c.Series[0].Points.push_back({x, v[5]});
    }
    if (ok[2] && ok[4]) {
      c.Series[1].Lower.push_back({x, v[2]});
      c.Series[1].Points.push_back({x, v[4]});
    }
    if (ok[3]) c.Series[2].Points.push_back({x, v[3]});
    if (ok[0]) c.Series[3].Points.push_back({x, v[0]});
  }
  if (c.Series[2].Points.empty()) NotPlottable(fileName, "no tiene filas de pronóstico");
  return c;
}

// "validacion.xlt": "serie<TAB>estacion<TAB>n_hist<TAB>n_sint", then per
// statistic "<stat>_hist<TAB><stat>_sint"; one row per series and season;
// an empty line ends the table (the cross-correlations follow). A
// scenario validation ("validacion_escenarios.xlt") has "<stat>_p05",
// "<stat>_p50" and "<stat>_p95" of the scenarios instead of "<stat>_sint".
// Two charts for the chosen series: the statistics in the series' units,
// and the skewness and the lag-1 autocorrelation.
std::vector<TPlotChart> ReadValidationCharts(const std::string& fileName, int32_t series) {
  const TTable t = ReadTable(fileName);
  if (t.Rows.empty()) NotPlottable(fileName, "est\xE1 vac\xEDo");
  const auto& h = t.Rows[0];
  auto column = [&](const std::string& name) -> size_t {
    for (size_t j = 0; j < h.size(); ++j)
      if (TrimControlView(h[j]) == name) return j;
    NotPlottable(fileName, "falta la columna " + name);
  };
  auto has = [&](const std::string& name) {
    for (const std::string& f : h)
      if (TrimControlView(f) == name) return true;
    return false;
  };
  std::vector<std::string> names;
  size_t end = 1;
  for (; end < t.Rows.size() && !IsBlankRow(t.Rows[end]); ++end) {
    const std::string n(TrimControlView(t.Rows[end][0]));
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  }
  if (names.empty()) NotPlottable(fileName, "no tiene filas");
  if (series < 1 || series > static_cast<int32_t>(names.size()))
    NotPlottable(fileName, "no tiene la serie " + FormatInt(series));
  const std::string& chosen = names[static_cast<size_t>(series - 1)];
  const size_t cSeason = column("estacion");

  auto chart = [&](const std::string& title, const std::string& yTitle, std::initializer_list<const char*> stats,
                   const char* const* labels) {
    TPlotChart c;
    c.Choices = names;
    c.ChoiceLabel = "Serie";
    c.Chosen = series;
    c.Title = title + ": " + chosen;
    c.X = {"Estaci\xF3n", TAxisKind::Linear};
    c.Y = {yTitle, TAxisKind::Linear};
    size_t k = 0;
    for (const char* st : stats) {
      if (!has(std::string(st) + "_sint") && has(std::string(st) + "_p50")) {
        // A scenario validation: the history, the scenarios' median
        // (dashed) and their 5-95 % band, in one colour per statistic.
        const size_t ch = column(std::string(st) + "_hist"), c05 = column(std::string(st) + "_p05"),
                     c50 = column(std::string(st) + "_p50"), c95 = column(std::string(st) + "_p95");
        const int32_t own = static_cast<int32_t>(c.Series.size());
        TPlotSeries hist, band, median;
        hist.Name = std::string(labels[k]) + " hist.";
        band.Name = std::string(labels[k]) + " 5-95 %";
        band.Style = TPlotStyle::Band;
        band.ColorOf = own;
        median.Name = std::string(labels[k]) + " p50";
        median.Style = TPlotStyle::Dashed;
        median.ColorOf = own;
        TSeriesBuilder bh{&hist}, bm{&median};
        for (size_t i = 1; i < end; ++i) {
          const auto& row = t.Rows[i];
          double x, v, lo, hi;
          if (TrimControlView(row[0]) != chosen || row.size() <= std::max({cSeason, ch, c05, c50, c95}) ||
              !ParseNumber(row[cSeason], x))
            continue;
          if (ParseNumber(row[ch], v)) bh.Add(x, v); else bh.Gap();
          if (ParseNumber(row[c50], v)) bm.Add(x, v); else bm.Gap();
          if (ParseNumber(row[c05], lo) && ParseNumber(row[c95], hi)) {
            band.Lower.push_back({x, lo});
            band.Points.push_back({x, hi});
          }
        }
        c.Series.push_back(std::move(hist));
        c.Series.push_back(std::move(band));
        c.Series.push_back(std::move(median));
        ++k;
        continue;
      }
      const size_t ch = column(std::string(st) + "_hist"), cs = column(std::string(st) + "_sint");
      TPlotSeries hist, syn;
      hist.Name = std::string(labels[k]) + " hist.";
      syn.Name = std::string(labels[k]) + " sint.";
      syn.Style = TPlotStyle::Dashed;
      syn.ColorOf = static_cast<int32_t>(c.Series.size());
      TSeriesBuilder bh{&hist}, bs{&syn};
      for (size_t i = 1; i < end; ++i) {
        const auto& row = t.Rows[i];
        double x, v;
        if (TrimControlView(row[0]) != chosen || row.size() <= std::max({cSeason, ch, cs}) || !ParseNumber(row[cSeason], x))
          continue;
        if (ParseNumber(row[ch], v)) bh.Add(x, v); else bh.Gap();
        if (ParseNumber(row[cs], v)) bs.Add(x, v); else bs.Gap();
      }
      c.Series.push_back(std::move(hist));
      c.Series.push_back(std::move(syn));
      ++k;
    }
    return c;
  };
  const char* const valueLabels[] = {"media", "desv.", "q05", "q50", "q95"};
  const char* const shapeLabels[] = {"asimetr\xED" "a", "r1"};
  return {chart("Validaci\xF3n por estaci\xF3n", "Valor", {"media", "desv", "q05", "q50", "q95"}, valueLabels),
          chart("Asimetr\xED" "a y autocorrelaci\xF3n", "Coeficiente", {"asimetria", "r1"}, shapeLabels)};
}

// "seleccion_orden.xlt": a header row naming the columns, among them "AIC"
// and "BIC" (the order is the column "p" or "orden", else the first), then
// one row per order; an order whose criteria are not numbers (a singular
// system) is left out.
TPlotChart ReadOrderSelectionChart(const std::string& fileName) {
  const TTable t = ReadTable(fileName);
  auto upper = [](std::string_view s) {
    std::string u(TrimControlView(s));
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return u;
  };
  size_t hr = 0, cAic = SIZE_MAX, cBic = SIZE_MAX, cP = 0;
  for (; hr < t.Rows.size(); ++hr) {
    const auto& row = t.Rows[hr];
    for (size_t j = 0; j < row.size(); ++j) {
      const std::string u = upper(row[j]);
      if (u == "AIC") cAic = j;
      if (u == "BIC") cBic = j;
    }
    if (cAic != SIZE_MAX && cBic != SIZE_MAX) {
      for (size_t j = 0; j < row.size(); ++j) {
        const std::string u = upper(row[j]);
        if (u == "P" || u == "ORDEN" || u == "ORDER") {
          cP = j;
          break;
        }
      }
      break;
    }
    cAic = cBic = SIZE_MAX;
  }
  if (hr >= t.Rows.size()) NotPlottable(fileName, "no tiene columnas AIC y BIC");
  TPlotChart c;
  c.Title = "Selecci\xF3n del orden del filtro";
  c.X = {"Orden p", TAxisKind::Linear};
  c.Y = {"Criterio", TAxisKind::Linear};
  c.Series.resize(2);
  const size_t cols[2] = {cAic, cBic};
  const char* names[2] = {"AIC", "BIC"};
  for (int k = 0; k < 2; ++k) {
    TPlotSeries& s = c.Series[static_cast<size_t>(k)];
    s.Style = TPlotStyle::LineMarkers;
    TSeriesBuilder b{&s};
    for (size_t i = hr + 1; i < t.Rows.size(); ++i) {
      const auto& row = t.Rows[i];
      if (IsBlankRow(row)) break;
      double p, v;
      if (row.size() <= cP || !ParseNumber(row[cP], p)) continue;
      if (row.size() > cols[k] && ParseNumber(row[cols[k]], v))
        b.Add(p, v);
      else
        b.Gap();
    }
    s.Name = names[k];
    if (!s.Points.empty()) {
      const auto best = std::min_element(s.Points.begin(), s.Points.end(),
                                         [](const TPlotPoint& a, const TPlotPoint& b) { return a.Y < b.Y; });
      s.Name += " (m\xEDnimo en p = " + FormatGeneral(best->X, 6) + ")";
    }
  }
  return c;
}

}  // namespace tamboril
