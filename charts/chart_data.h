// chart_data: readers that turn the files the commands write into plain
// chart descriptions (series of (x, y) points, titles, axis kinds), so that
// what a chart shows is what the file holds. The window's chart panel and
// the plot program turn these descriptions into drawings; nothing here
// depends on a toolkit.
//
// Texts of a description (titles, legend names) are kept as stored: this
// module's own texts in Windows-1252, names as the file holds them. The
// drawing side shows them through ToDisplayText.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/gap_threshold.h"
namespace tamboril {

class TSeriesDeDatos;

/// How an axis maps its values. Date: x is a date-time in days, day 0 being
/// 30 December 1899 (the program's day numbers).
enum class TAxisKind : int32_t { Linear = 0, Log = 1, Date = 2 };

/// How a series is drawn. Band: the area between Lower and Points.
enum class TPlotStyle : int32_t { Line = 0, LineMarkers = 1, Markers = 2, Dashed = 3, Band = 4 };

struct TPlotPoint {
  double X = 0;
  double Y = 0;
};

struct TPlotSeries {
  std::string Name;                 // legend text
  TPlotStyle Style = TPlotStyle::Line;
  std::vector<TPlotPoint> Points;   // the line; for Band its upper edge
  std::vector<TPlotPoint> Lower;    // Band only: the lower edge, point by point
  std::vector<size_t> Breaks;       // indices of Points that start a new piece (after a gap)
  int32_t ColorOf = -1;             // index of an earlier series whose colour it shares (-1: its own)
};

struct TPlotAxis {
  std::string Title;
  TAxisKind Kind = TAxisKind::Linear;
};

struct TPlotChart {
  std::string Title;
  TPlotAxis X, Y;
  std::vector<TPlotSeries> Series;
  /// What the chart lets the reader choose (series names, horizons); empty
  /// when there is no choice. ChoiceLabel names it ("Serie", "Horizonte").
  std::vector<std::string> Choices;
  std::string ChoiceLabel;
  int32_t Chosen = 0;               // 1-based index into Choices, 0 when none
};

/// The kinds of file a chart can be drawn from, told apart by content.
enum class TPlotFileKind : int32_t {
  Unknown = 0,
  Series,          // a series data file ("series_gaussianas.xlt" too)
  Model,           // a CEGH synthesiser file: its deforming functions
  Hurst,           // "hurst.xlt"
  Autoco,          // "autoco.xlt"
  H2f,             // "h2f.xlt"
  MonthlyMeans,    // "promedios_mensuales.xlt"
  Forecast,        // "PronosticoNino34-0712.xlt"
  Validation,      // "validacion.xlt"
  OrderSelection,  // "seleccion_orden.xlt"
  ScenarioForecast,  // "pronostico.xlt"
  PlannerValidation,  // "validacion_planificacion.xlt" (charts/validation_charts.h)
  Backtest,           // "backtest.xlt" (charts/validation_charts.h)
};

struct TPlotOptions {
  int32_t Choice = 1;          // series (model, validation) or horizon (forecast), 1-based
  bool FilterBelow = true;     // series files: values <= Threshold are gaps
  double Threshold = kDefaultGapThreshold;
  int32_t Seasons = 4;         // model: how many seasons' deforming functions
  int32_t Horizon = 0;         // scenario forecast: forecast steps drawn, 0 for all
  /// Niño 3.4 forecast: when Dated, its times t are the dates of points t
  /// of the series it was made from (start, points per cycle, step).
  bool Dated = false;
  std::array<int32_t, 6> Start{};
  int32_t PointsPerCycle = 0;
  double HoursBetweenSamples = 0;
};

/// The kind of a file from its first lines; Unknown when none fits.
/// "No puedo abrir el archivo: " + name when it cannot be read.
TPlotFileKind DetectPlotFileKind(const std::string& fileName);

/// The charts of a file of the given kind (one, or two for validation).
/// A file whose layout does not fit fails with "Archivo no graficable: "
/// + name + ": " + the reason.
std::vector<TPlotChart> ReadPlotFile(const std::string& fileName, TPlotFileKind kind,
                                     const TPlotOptions& options = {});
/// The files among `written` (the outputs a command reports) that hold
/// charts of the kinds `kinds`, told by their contents: for each kind in
/// turn the first such file. Files of other kinds, and files that cannot be
/// read, are left out.
std::vector<std::pair<std::string, TPlotFileKind>> ChartFilesAmong(const std::vector<std::string>& written,
                                                                   const std::vector<TPlotFileKind>& kinds);
/// DetectPlotFileKind, then ReadPlotFile; an Unknown file fails with
/// "Archivo no graficable: " + name.
std::vector<TPlotChart> ReadPlotFile(const std::string& fileName, const TPlotOptions& options = {});

/// The series over time (x: date-time in days), one line per series with
/// the gaps (values <= threshold when filterBelow) left out as breaks.
TPlotChart SeriesChart(const TSeriesDeDatos& s, bool filterBelow, double threshold, const std::string& title);

// The readers of each kind (the layouts are described beside their code);
// each fails as ReadPlotFile does.
/// Value against probability level (%) of `seasons` seasons spread over the
/// cycle, for model series `series` (1-based); Choices are the series names.
TPlotChart ReadDeformersChart(const std::string& modelFile, int32_t series, int32_t seasons);
/// log2(R/S) against log2(m) per series, each with its fitted line named
/// with the slope.
TPlotChart ReadHurstChart(const std::string& fileName);
/// Autocovariance against the lag, one line per series.
TPlotChart ReadAutocoChart(const std::string& fileName);
/// Power against the frequency index k on a logarithmic power axis.
TPlotChart ReadH2fChart(const std::string& fileName);
/// The twelve monthly means, one line per series ("serie 1", ...).
TPlotChart ReadMonthlyMeansChart(const std::string& fileName);
/// The 20-80 % band, the mean at `horizon` and the observed series.
TPlotChart ReadForecastChart(const std::string& fileName, int32_t horizon, const TPlotOptions& dating = {});
/// The fan of a forecast table ("pronostico.xlt") for series `series`
/// (1-based; Choices are the names): the 5-95 % and 20-80 % bands, the
/// median, the mean and the observed history before them, against the date.
TPlotChart ReadScenarioForecastChart(const std::string& fileName, int32_t series, int32_t horizon = 0);
/// Historical against synthetic statistics per season of series `series`:
/// the value statistics, then skewness and lag-1 autocorrelation.
std::vector<TPlotChart> ReadValidationCharts(const std::string& fileName, int32_t series);
/// AIC and BIC against the order, each named with the order of its minimum.
TPlotChart ReadOrderSelectionChart(const std::string& fileName);

/// Number of points of all series of a chart (Points, plus Lower of bands).
size_t PointCount(const TPlotChart& chart);

}  // namespace tamboril
