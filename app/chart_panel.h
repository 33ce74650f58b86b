// chart_panel: the window's chart panel, and the drawing of the chart
// descriptions of charts/chart_data (Qt Charts) shared with tamboril-plot.
//
// The panel shows the charts of one result, one above the other, read from
// the files the command wrote. When a chart offers a choice (the series of
// a model, the horizon of a forecast) a combo box above the charts selects
// it; every choice is read with the rest, so a chart shows the data of the
// command that drew it even after another command overwrote its files. Every chart has a context menu
// that saves it as PNG or SVG, drawn afresh at a fixed size so that the
// saved picture does not depend on the size of the panel.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "charts/chart_data.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QVBoxLayout;

/// Size at which a chart is saved (and tamboril-plot draws by default).
inline constexpr QSize kSavedChartSize{960, 600};

/// A new chart drawn from a description; the caller owns it. Lines with
/// gaps become one line per piece sharing colour and legend entry; lines of
/// more than a few thousand points are thinned to the minimum and maximum
/// of each pixel column for drawing (the description keeps every point).
QChart* BuildChart(const tamboril::TPlotChart& description);

/// Draws the charts one above the other, each of `size`, into a PNG or SVG
/// file (by the file's extension, ".svg" for SVG). False when the file
/// cannot be written.
bool SaveCharts(const std::vector<tamboril::TPlotChart>& charts, const QString& fileName,
                QSize size = kSavedChartSize);

class TChartPanel : public QWidget {
  Q_OBJECT

 public:
  /// A file to chart, its kind, and the options it is read with.
  struct TSource {
    std::string FileName;
    tamboril::TPlotFileKind Kind = tamboril::TPlotFileKind::Unknown;
    tamboril::TPlotOptions Options;
  };

  explicit TChartPanel(QWidget* parent = nullptr);
  ~TChartPanel() override;

  /// The charts of some sources, for every choice they offer:
  /// ByChoice[k] holds the charts shown with choice k + 1.
  struct TChartSet {
    std::vector<std::vector<tamboril::TPlotChart>> ByChoice;
  };
  /// Reads the sources, every choice (Qt-free: may run on a worker
  /// thread). A file that cannot be read or charted fails with the
  /// reader's message.
  static TChartSet ReadSources(const std::vector<TSource>& sources);
  /// Shows charts read by ReadSources instead of what was shown.
  void ShowSet(TChartSet set);
  /// ShowSet(ReadSources(sources)); on failure the panel is empty.
  void ShowSources(std::vector<TSource> sources);
  /// Shows charts that are already read (the series held by the window).
  void ShowCharts(std::vector<tamboril::TPlotChart> charts);
  /// Empties the panel.
  void Clear();

  /// Number of charts shown now.
  int ChartCount() const { return static_cast<int>(charts_.size()); }
  /// The description chart i (0-based) was drawn from.
  const tamboril::TPlotChart& Description(int i) const { return charts_.at(static_cast<size_t>(i)); }
  /// The drawn chart i, owned by its view.
  QChart* Chart(int i) const;
  /// The view of chart i (its context menu saves the chart).
  QChartView* View(int i) const { return views_.at(static_cast<size_t>(i)); }
  /// Saves chart i as PNG or SVG (by the extension); false on failure.
  bool SaveChart(int i, const QString& fileName) const;
  /// What the context menu's "Guardar como PNG/SVG" does: asks SaveDialog
  /// for a name (the extension is added when missing) and saves chart i.
  void SaveWithDialog(int i, bool svg);

  /// The chooser of series or horizon (hidden when there is no choice).
  QComboBox* Choice = nullptr;

  /// The save dialog of the context menu: returns the chosen file name or
  /// an empty text when cancelled. Tests replace it.
  std::function<QString(const QString& filter)> SaveDialog;
  /// Shows a failure of the context menu or the chooser. Set by the window.
  std::function<void(const QString& message)> ShowError;

 private:
  void Rebuild();
  void Choose(int index);
  void ContextMenu(int chart, const QPoint& pos);

  TChartSet set_;
  std::vector<tamboril::TPlotChart> charts_;
  std::vector<QChartView*> views_;
  QLabel* choiceLabel_ = nullptr;
  QVBoxLayout* chartsLayout_ = nullptr;
  bool rebuilding_ = false;
};
