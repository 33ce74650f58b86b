/*
 * Turns chart descriptions into Qt Charts objects, writes them to picture files and shows them in
 * a panel. BuildChart first gathers the ranges of the data, then makes the axes and adds the
 * series piece by piece; SaveCharts and the panel both draw through it. In the panel, charts_
 * holds the descriptions on show and set_ those of each choice. A change of charts_ is followed by
 * Rebuild, which replaces the views and refills the combo box.
 */
#include "app/chart_panel.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QCategoryAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenu>
#include <QPainter>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "text/encoding.h"
#include "text/text_file.h"

using tamboril::TAxisKind;
using tamboril::TPlotChart;
using tamboril::TPlotPoint;
using tamboril::TPlotSeries;
using tamboril::TPlotStyle;

namespace {

// Day number of 1 January 1970 (day 0 is 30 December 1899).
constexpr double kUnixEpochDay = 25569;
// Pieces longer than this are thinned for drawing.
constexpr size_t kMaxDrawnPoints = 4000;

QString Display(const std::string& stored) { return QString::fromStdString(tamboril::ToDisplayText(stored)); }

const QColor& PaletteColor(size_t i) {
  static const QColor colors[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                  QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                  QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
                                  QColor(0x17, 0xbe, 0xcf)};
  // The ten colours repeat: index 10 gives the first one again.
  return colors[i % (sizeof colors / sizeof colors[0])];
}

// The x of a point as the axis takes it (milliseconds since 1970 on a date axis).
double AxisX(const TPlotChart& d, double x) {
  // Day 25570 gives (25570 - 25569) * 86400000 = 86400000 ms, the start of 2 January 1970.
  return d.X.Kind == TAxisKind::Date ? (x - kUnixEpochDay) * 86400000.0 : x;
}

// Points [begin, end) of a piece as drawn: every point, or for a long piece
// the lowest and highest point of each of kMaxDrawnPoints / 2 runs, in order.
QList<QPointF> DrawnPoints(const TPlotChart& d, const std::vector<TPlotPoint>& pts, size_t begin, size_t end) {
  QList<QPointF> out;
  const size_t n = end - begin;
  if (n <= kMaxDrawnPoints) {
    out.reserve(static_cast<qsizetype>(n));
    for (size_t i = begin; i < end; ++i) out.append(QPointF(AxisX(d, pts[i].X), pts[i].Y));
    return out;
  }
  const size_t runs = kMaxDrawnPoints / 2;
  out.reserve(static_cast<qsizetype>(kMaxDrawnPoints));
  for (size_t r = 0; r < runs; ++r) {
    // Integer cuts make the runs cover [begin, end) without gap or overlap: with n = 5000, run 0
    // is [0, 2) and run 1 is [2, 5). As n is above 4000 here, each run has at least two points.
    const size_t a = begin + r * n / runs, b = begin + (r + 1) * n / runs;
    size_t lo = a, hi = a;
    for (size_t i = a; i < b; ++i) {
      if (pts[i].Y < pts[lo].Y) lo = i;
      if (pts[i].Y > pts[hi].Y) hi = i;
    }
    // The two extremes go out in index order, so the line keeps the order of the data. A run of
    // equal values gives a single point.
    const size_t first = std::min(lo, hi), second = std::max(lo, hi);
    out.append(QPointF(AxisX(d, pts[first].X), pts[first].Y));
    if (second != first) out.append(QPointF(AxisX(d, pts[second].X), pts[second].Y));
  }
  return out;
}

// Starts inverted (lo above hi), so the first Add sets both ends and Empty holds until then. A NaN
// leaves the ends as they are but clears Whole.
struct TRange {
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  bool Whole = true;  // every value a whole number
  void Add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    if (Whole && v != std::floor(v)) Whole = false;
  }
  bool Empty() const { return lo > hi; }
};

// A date axis (values in ms since 1970, UTC) with its ticks on calendar
// boundaries: whole years, months or days, a step of them that gives at
// most eight ticks, each label once ("1974", "1974-07", "1974-07-15").
QAbstractAxis* MakeDateAxis(TRange r) {
  // A single date is stretched to one day, so the axis has a width.
  if (r.hi <= r.lo) r.hi = r.lo + 86400000.0;
  const QDateTime first = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(r.lo), QTimeZone::utc());
  const QDateTime last = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(r.hi), QTimeZone::utc());
  const double spanDays = (r.hi - r.lo) / 86400000.0;
  constexpr int kMostTicks = 8;
  auto* axis = new QCategoryAxis;
  // The label belongs to the tick itself, not to the interval between two ticks, where a
  // QCategoryAxis puts it by default.
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axis->setRange(r.lo, r.hi);
  auto add = [&](const QDateTime& t, const QString& label) {
    const double at = static_cast<double>(t.toMSecsSinceEpoch());
    // The loops below may start before the data: for a series from July 1974, the tick of 1
    // January 1974 is dropped here.
    if (at >= r.lo && at <= r.hi) axis->append(label, at);
  };
  const int years = last.date().year() - first.date().year();
  // The span picks the unit: more than 1095 days gives ticks on years, more than 60 on months,
  // anything shorter on days.
  if (spanDays > 3 * 365) {
    int step = 1;
    for (int k : {1, 2, 5, 10, 20, 50, 100, 200, 500})
      if (years / k + 1 <= kMostTicks) {
        // The first step that fits wins: 30 years would need 16 ticks with step 2, but 30 / 5 + 1
        // = 7 with step 5.
        step = k;
        break;
      }
    // Rounds the first year up to a multiple of the step: 1973 with step 5 gives 1977 / 5 * 5 =
    // 1975.
    for (int y = (first.date().year() + step - 1) / step * step; y <= last.date().year(); y += step)
      add(QDateTime(QDate(y, 1, 1), QTime(0, 0), QTimeZone::utc()), QString::number(y));
  } else if (spanDays > 60) {
    // From November 1974 to February 1975 this is 12 + 2 - 11 = 3.
    const int months = years * 12 + last.date().month() - first.date().month();
    int step = 1;
    for (int k : {1, 2, 3, 6, 12})
      if (months / k + 1 <= kMostTicks) {
        step = k;
        break;
      }
    QDate m(first.date().year(), first.date().month(), 1);
    // The first month counts only if the data starts at its very beginning. The next line moves on
    // to a month of the step's grid, which for step 3 is January, April, July or October. Each
    // step divides 12, so the search ends and the ticks fall on the same months in every year.
    if (QDateTime(m, QTime(0, 0), QTimeZone::utc()) < first) m = m.addMonths(1);
    while ((m.month() - 1) % step != 0) m = m.addMonths(1);
    for (; QDateTime(m, QTime(0, 0), QTimeZone::utc()) <= last; m = m.addMonths(step))
      add(QDateTime(m, QTime(0, 0), QTimeZone::utc()), m.toString("yyyy-MM"));
  } else {
    int step = 1;
    for (int k : {1, 2, 7, 14, 28})
      if (spanDays / k + 1 <= kMostTicks) {
        // Unlike the cases above, this division keeps its fraction: 60 days give 60 / 7 + 1 =
        // 9.57, over the limit, so the step is 14.
        step = k;
        break;
      }
    // Day ticks count from the first midnight within the data, not from a fixed weekday or day of
    // the month.
    QDate d = first.date();
    if (QDateTime(d, QTime(0, 0), QTimeZone::utc()) < first) d = d.addDays(1);
    for (; QDateTime(d, QTime(0, 0), QTimeZone::utc()) <= last; d = d.addDays(step))
      add(QDateTime(d, QTime(0, 0), QTimeZone::utc()), d.toString("yyyy-MM-dd"));
  }
  return axis;
}

// An x axis keeps to the data, while a linear value axis gets some room around it. The new axis
// has no owner until the caller adds it to a chart.
QAbstractAxis* MakeAxis(const tamboril::TPlotAxis& a, TRange r, bool isX) {
  // Without points the ends are still the inverted infinities, which are no use as a range.
  if (r.Empty()) r = {0, 1};
  QAbstractAxis* axis = nullptr;
  switch (a.Kind) {
    case TAxisKind::Log: {
      auto* l = new QLogValueAxis;
      l->setBase(10);
      l->setLabelFormat("%.3g");
      l->setMinorTickCount(-1);
      // Equal ends are spread over a decade: values that are all 5 give 5 to 50, which the next
      // line turns into 1 to 100.
      double lo = r.lo > 0 ? r.lo : 1e-300, hi = r.hi > lo ? r.hi : lo * 10;
      // Widened to whole powers of ten: 3 to 450 becomes 1 to 1000.
      l->setRange(std::pow(10, std::floor(std::log10(lo))), std::pow(10, std::ceil(std::log10(hi))));
      axis = l;
      break;
    }
    case TAxisKind::Date: {
      axis = MakeDateAxis(r);
      break;
    }
    case TAxisKind::Linear: {
      auto* v = new QValueAxis;
      double lo = r.lo, hi = r.hi;
      // A flat series gets one unit on each side, so a constant 5 is drawn between 4 and 6. The
      // tolerance grows with the values: around 1e6, a spread up to 1e-6 counts as flat.
      if (hi - lo <= 1e-12 * std::max(1.0, std::fabs(lo))) lo -= 1, hi += 1;
      if (isX) {
        // The data's own range; whole-number positions (seasons, lags,
        // months 1 ... P) get ticks on whole numbers.
        v->setRange(lo, hi);
        const double span = hi - lo;
        if (r.Whole && span >= 1) {
          double step = 1;
          // Takes the smallest step that leaves at most 12 intervals: positions 1 to 48 have span
          // 47, and 47 / 2 = 23.5 is too many but 47 / 5 = 9.4 fits.
          for (double k : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0})
            if (span / k <= 12) {
              step = k;
              break;
            }
          // A span above 60000 fits no step of the list. The step is then still 1, this test fails
          // and the general case below takes over.
          if (span / step <= 12) {
            v->setTickType(QValueAxis::TicksDynamic);
            // The anchor is the first multiple of the step within the range, 5 for data from 1
            // with step 5, so the ticks do not start from lo.
            v->setTickAnchor(std::ceil(lo / step) * step);
            v->setTickInterval(step);
            v->setLabelFormat("%d");
            axis = v;
            // Leaves the switch with the axis already set, so neither the nice numbers nor the
            // "%g" format below replace these ticks.
            break;
          }
        }
        v->applyNiceNumbers();
        // applyNiceNumbers may move the ends beyond the data; this puts them back, so the x axis
        // has no empty margins.
        v->setRange(std::max(v->min(), lo), std::min(v->max(), hi));
      } else {
        // Keeps the extremes off the frame: 0 to 100 becomes -4 to 104 and is then rounded
        // outwards. The minimum goes back to 0 afterwards, since no value is negative.
        const double pad = 0.04 * (hi - lo);
        lo -= pad;
        hi += pad;
        v->setRange(lo, hi);
        v->applyNiceNumbers();
        // Within the data's side of zero: an all-positive series gets no
        // negative axis (nor an all-negative one a positive axis).
        if (r.lo >= 0 && v->min() < 0) v->setMin(0);
        if (r.hi <= 0 && v->max() > 0) v->setMax(0);
      }
      v->setLabelFormat("%g");
      axis = v;
      break;
    }
  }
  axis->setTitleText(Display(a.Title));
  return axis;
}

QPen SeriesPen(const TPlotSeries& s, const QColor& c) {
  QPen pen(c);
  pen.setWidthF(s.Style == TPlotStyle::Markers ? 1.0 : 1.6);
  if (s.Style == TPlotStyle::Dashed) pen.setStyle(Qt::DashLine);
  return pen;
}

}  // namespace

QChart* BuildChart(const TPlotChart& d) {
  auto* chart = new QChart;
  chart->setTitle(Display(d.Title));
  QFont tf = chart->titleFont();
  tf.setBold(true);
  chart->setTitleFont(tf);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->layout()->setContentsMargins(2, 2, 2, 2);
  chart->legend()->setAlignment(Qt::AlignBottom);

  // rx and ry span all the series, for shared axes; each[i] spans one series, for an axis of its
  // own.
  TRange rx, ry;
  std::vector<TRange> each(d.Series.size());
  for (size_t i = 0; i < d.Series.size(); ++i) {
    const TPlotSeries& s = d.Series[i];
    // x is converted before it is added, so the range is in the unit of the points that
    // DrawnPoints returns.
    for (const TPlotPoint& p : s.Points) rx.Add(AxisX(d, p.X)), ry.Add(p.Y), each[i].Add(p.Y);
    // The lower edge of a band counts as well, or it could fall outside the axis.
    for (const TPlotPoint& p : s.Lower) rx.Add(AxisX(d, p.X)), ry.Add(p.Y), each[i].Add(p.Y);
  }
  QAbstractAxis* ax = MakeAxis(d.X, rx, true);
  chart->addAxis(ax, Qt::AlignBottom);
  // Series of very different spread (a level beside its increments, hourly
  // series of different units) each get their own value axis, in their
  // colour, so that none is drawn as a flat line; otherwise one axis.
  bool ownAxes = false;
  if (d.Y.Kind == TAxisKind::Linear && d.Series.size() >= 2 && d.Series.size() <= 6) {
    double least = HUGE_VAL, most = 0;
    for (size_t i = 0; i < each.size(); ++i) {
      if (each[i].Empty() || d.Series[i].Style == TPlotStyle::Band || d.Series[i].ColorOf >= 0) {
        // Zero acts as a veto: a single empty, band or paired series makes the test after the loop
        // fail.
        least = 0;  // bands and paired series share their axis
        break;
      }
      const double spread = each[i].hi - each[i].lo;
      least = std::min(least, spread);
      most = std::max(most, spread);
    }
    // Spreads of 500 and 20 have ratio 25 and get separate axes; 500 and 60 have 8.3 and share
    // one. A constant series has spread 0, which the first test stops before the division.
    ownAxes = least > 0 && most / least > 10;
  }
  // A null entry means that the series makes its own axis in the loop below.
  std::vector<QAbstractAxis*> yAxes(d.Series.size(), nullptr);
  if (!ownAxes) {
    QAbstractAxis* ay = MakeAxis(d.Y, ry, false);
    chart->addAxis(ay, Qt::AlignLeft);
    std::fill(yAxes.begin(), yAxes.end(), ay);
  }

  std::vector<QColor> colors(d.Series.size());
  size_t own = 0;
  for (size_t i = 0; i < d.Series.size(); ++i) {
    const TPlotSeries& s = d.Series[i];
    // A series can take its colour only from an earlier one, whose entry is already filled. The
    // counter moves only when a palette colour is used: if series 1 borrows from series 0, series
    // 2 gets the second palette colour, not the third.
    colors[i] = s.ColorOf >= 0 && static_cast<size_t>(s.ColorOf) < i ? colors[static_cast<size_t>(s.ColorOf)]
                                                                      : PaletteColor(own++);
    const QString name = Display(s.Name);
    if (!yAxes[i]) {
      // This axis description hides the colour counter of the same name within the block.
      tamboril::TPlotAxis own = d.Y;
      own.Title = s.Name;
      QAbstractAxis* a = MakeAxis(own, each[i], false);
      a->setLinePenColor(colors[i]);
      a->setLabelsColor(colors[i]);
      a->setTitleBrush(colors[i]);
      // Only the first axis draws its grid, as the lines of several scales would fall at unrelated
      // heights.
      a->setGridLineVisible(i == 0);
      chart->addAxis(a, i % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
      yAxes[i] = a;
    }
    QAbstractAxis* ay = yAxes[i];
    auto attach = [&](QAbstractSeries* series) {
      // The series has to be in the chart first: attachAxis fails for a series that belongs to
      // none.
      chart->addSeries(series);
      series->attachAxis(ax);
      series->attachAxis(ay);
    };
    if (s.Style == TPlotStyle::Band) {
      // The area does not own its boundary lines: they are its children.
      auto* area = new QAreaSeries;
      auto* upper = new QLineSeries(area);
      auto* lower = new QLineSeries(area);
      // Each edge is thinned by itself, so in a long band the points kept above and below need not
      // share their x.
      upper->replace(DrawnPoints(d, s.Points, 0, s.Points.size()));
      lower->replace(DrawnPoints(d, s.Lower, 0, s.Lower.size()));
      area->setUpperSeries(upper);
      area->setLowerSeries(lower);
      area->setName(name);
      QColor fill = colors[i];
      fill.setAlpha(70);
      area->setBrush(fill);
      area->setPen(QPen(colors[i].lighter(130), 0.8));
      // Must come before the legend is touched, since the area has a marker only once it is in the
      // chart.
      attach(area);
      // Its legend swatch is the band's fill.
      for (QLegendMarker* m : chart->legend()->markers(area)) {
        m->setBrush(fill);
        m->setPen(QPen(colors[i], 1.0));
      }
      continue;
    }
    // Holds the first index of each piece and finally the end of the last. Ten points with breaks
    // 4, 4 and 12 give 0, 4, 10: a break that does not advance or lies past the data is dropped. A
    // series without points keeps one empty piece, and with it its legend entry.
    std::vector<size_t> starts{0};
    for (size_t b : s.Breaks)
      if (b > starts.back() && b < s.Points.size()) starts.push_back(b);
    starts.push_back(s.Points.size());
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
      QXYSeries* xy = nullptr;
      if (s.Style == TPlotStyle::Markers) {
        auto* sc = new QScatterSeries;
        sc->setMarkerSize(8);
        sc->setColor(colors[i]);
        sc->setBorderColor(colors[i].darker(130));
        xy = sc;
      } else {
        xy = new QLineSeries;
        xy->setPen(SeriesPen(s, colors[i]));
        if (s.Style == TPlotStyle::LineMarkers) {
          xy->setPointsVisible(true);
          xy->setMarkerSize(6);
        }
      }
      xy->setName(name);
      // Thinning works per piece, so the point limit applies to each piece and not to the whole
      // series.
      xy->replace(DrawnPoints(d, s.Points, starts[k], starts[k + 1]));
      attach(xy);
      // One legend entry per series, whatever its pieces. Its swatch has
      // the series' colour and tells its style: filled for markers,
      // horizontal strokes for a line, hatched for a dashed line (synthetic
      // beside historical of the same colour), crossed for a line with
      // markers; so entries of one colour still differ.
      for (QLegendMarker* m : chart->legend()->markers(xy)) {
        if (k > 0) {
          m->setVisible(false);
          continue;
        }
        const Qt::BrushStyle swatch = s.Style == TPlotStyle::Markers  ? Qt::SolidPattern
                                      : s.Style == TPlotStyle::Dashed ? Qt::BDiagPattern
                                      : s.Style == TPlotStyle::LineMarkers ? Qt::CrossPattern
                                                                          : Qt::HorPattern;
        m->setBrush(QBrush(colors[i], swatch));
        m->setPen(QPen(colors[i], 1.0));
      }
    }
  }
  // Many entries do not fit in one row under a narrow chart and their
  // labels would be cut short: they go in a column on the right.
  if (d.Series.size() > 4) {
    chart->legend()->setAlignment(Qt::AlignRight);
    QFont lf = chart->legend()->font();
    // The point size is -1 for a font set in pixels, which is then left alone.
    if (lf.pointSizeF() > 0) lf.setPointSizeF(lf.pointSizeF() * 0.85);
    chart->legend()->setFont(lf);
  }
  return chart;
}

bool SaveCharts(const std::vector<TPlotChart>& charts, const QString& fileName, QSize size) {
  if (charts.empty() || size.isEmpty()) return false;
  const int n = static_cast<int>(charts.size());
  // Three charts of 960 x 600 make a picture of 960 x 1800.
  const QSize total(size.width(), size.height() * n);
  QGraphicsScene scene(QRectF(QPointF(0, 0), QSizeF(total)));
  scene.setBackgroundBrush(Qt::white);
  for (int i = 0; i < n; ++i) {
    QChart* c = BuildChart(charts[static_cast<size_t>(i)]);
    // The scene takes ownership of the chart and deletes it on whichever return is taken.
    scene.addItem(c);
    c->setGeometry(QRectF(0, i * size.height(), size.width(), size.height()));
    // The layout would otherwise wait for an event, and none is handled before the scene is
    // rendered.
    c->layout()->activate();
  }
  const QRectF target(QPointF(0, 0), QSizeF(total));
  // The picture is drawn in memory and handed whole to the program's file
  // writer, so a failed save leaves an earlier file as it was.
  QByteArray bytes;
  // The buffer writes into bytes without owning it, so bytes is declared first and outlives it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (fileName.endsWith(".svg", Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(total);
    svg.setViewBox(QRect(QPoint(0, 0), total));
    svg.setTitle(Display(charts[0].Title));
    QPainter p;
    if (!p.begin(&svg)) return false;
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, target, target);
    // The generator puts its document together when painting ends, so bytes is complete only after
    // this call.
    if (!p.end()) return false;
  } else {
    QImage img(total, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
      // The inner block ends the painter before the image is saved.
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      scene.render(&p, target, target);
    }
    if (!img.save(&buffer, "PNG")) return false;
  }
  try {
    tamboril::WriteWholeFile(QFile::encodeName(fileName).toStdString(),
                             std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

TChartPanel::TChartPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("ChartPanel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* row = new QHBoxLayout;
  choiceLabel_ = new QLabel(this);
  choiceLabel_->setObjectName("LGraficoEleccion");
  Choice = new QComboBox(this);
  Choice->setObjectName("cbGraficoEleccion");
  Choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(choiceLabel_);
  row->addWidget(Choice);
  row->addStretch(1);
  layout->addLayout(row);
  chartsLayout_ = new QVBoxLayout;
  chartsLayout_->setSpacing(2);
  layout->addLayout(chartsLayout_, 1);
  choiceLabel_->hide();
  Choice->hide();
  connect(Choice, &QComboBox::currentIndexChanged, this, &TChartPanel::Choose);
  SaveDialog = [this](const QString& filter) {
    return QFileDialog::getSaveFileName(this, QString(), QString(), filter);
  };
}

TChartPanel::~TChartPanel() = default;

// An index without a view throws std::out_of_range, from the at() in View.
QChart* TChartPanel::Chart(int i) const { return View(i)->chart(); }

void TChartPanel::Clear() {
  set_ = {};
  charts_.clear();
  Rebuild();
}

TChartPanel::TChartSet TChartPanel::ReadSources(const std::vector<TSource>& sources) {
  // Per source, its charts for each choice it offers (one entry when none).
  std::vector<std::vector<std::vector<TPlotChart>>> perSource;
  size_t choices = 1;
  for (const TSource& s : sources) {
    tamboril::TPlotOptions options = s.Options;
    // Choices count from 1. The charts of the first one tell how many there are, and the rest are
    // then read from 2 on.
    options.Choice = 1;
    std::vector<std::vector<TPlotChart>> byChoice;
    byChoice.push_back(tamboril::ReadPlotFile(s.FileName, s.Kind, options));
    size_t n = 1;
    // The chart with the most choices sets the number of reads for the whole file.
    for (const TPlotChart& c : byChoice[0]) n = std::max(n, c.Choices.size());
    for (size_t k = 2; k <= n; ++k) {
      options.Choice = static_cast<int32_t>(k);
      byChoice.push_back(tamboril::ReadPlotFile(s.FileName, s.Kind, options));
    }
    choices = std::max(choices, n);
    perSource.push_back(std::move(byChoice));
  }
  TChartSet set;
  // Without sources there is still one entry, an empty list of charts.
  for (size_t k = 0; k < choices; ++k) {
    std::vector<TPlotChart> charts;
    // A source with fewer choices repeats its last one: beside a source with three, a source
    // without choices shows the same charts each time.
    for (const auto& byChoice : perSource)
      for (const TPlotChart& c : byChoice[std::min(k, byChoice.size() - 1)]) charts.push_back(c);
    set.ByChoice.push_back(std::move(charts));
  }
  return set;
}

void TChartPanel::ShowSet(TChartSet set) {
  set_ = std::move(set);
  // The first choice is copied, not moved, because Choose needs the set complete to come back to
  // it.
  charts_ = set_.ByChoice.empty() ? std::vector<TPlotChart>() : set_.ByChoice.front();
  Rebuild();
}

void TChartPanel::ShowSources(std::vector<TSource> sources) {
  TChartSet set;
  try {
    set = ReadSources(sources);
  } catch (...) {
    // Emptied before the exception goes on to the caller, so that charts of an earlier result do
    // not stay on show.
    Clear();
    throw;
  }
  ShowSet(std::move(set));
}

void TChartPanel::ShowCharts(std::vector<TPlotChart> charts) {
  // Drops the choices of an earlier result, which Choose could otherwise bring back over these
  // charts.
  set_ = {};
  charts_ = std::move(charts);
  Rebuild();
}

void TChartPanel::Rebuild() {
  // Refilling the combo box emits currentIndexChanged, which calls Choose at once. The flag makes
  // Choose return; otherwise it could start another rebuild from within this one.
  rebuilding_ = true;
  // A view owns its chart, so both go, and a deleted widget leaves its layout by itself. Pointers
  // got earlier from View or Chart are invalid from here on.
  for (QChartView* v : views_) delete v;
  views_.clear();
  for (size_t i = 0; i < charts_.size(); ++i) {
    auto* view = new QChartView(BuildChart(charts_[i]), this);
    view->setObjectName(QString("ChartView%1").arg(i + 1));
    view->setRenderHint(QPainter::Antialiasing);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Captured by value; it stays right because the views are only replaced all together.
    const int index = static_cast<int>(i);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, index](const QPoint& pos) { ContextMenu(index, pos); });
    chartsLayout_->addWidget(view, 1);
    views_.push_back(view);
  }
  // The chooser of the first chart that offers one.
  Choice->clear();
  const auto withChoice = std::find_if(charts_.begin(), charts_.end(), [](const TPlotChart& c) { return !c.Choices.empty(); });
  if (withChoice != charts_.end()) {
    for (const std::string& s : withChoice->Choices) Choice->addItem(Display(s));
    // Chosen counts from 1 and the combo box from 0: choice 3 selects entry 2.
    Choice->setCurrentIndex(withChoice->Chosen - 1);
    choiceLabel_->setText(Display(withChoice->ChoiceLabel) + ":");
  }
  choiceLabel_->setVisible(withChoice != charts_.end());
  Choice->setVisible(withChoice != charts_.end());
  rebuilding_ = false;
}

void TChartPanel::Choose(int index) {
  // The charts of that choice, as read when the command drew them.
  if (rebuilding_ || index < 0 || static_cast<size_t>(index) >= set_.ByChoice.size()) return;
  charts_ = set_.ByChoice[static_cast<size_t>(index)];
  Rebuild();
}

bool TChartPanel::SaveChart(int i, const QString& fileName) const {
  // A bad index gives false here, where Chart and View throw.
  if (i < 0 || i >= ChartCount()) return false;
  return SaveCharts({charts_[static_cast<size_t>(i)]}, fileName);
}

void TChartPanel::ContextMenu(int chart, const QPoint& pos) {
  QMenu menu(this);
  QAction* png = menu.addAction(QString::fromUtf8("Guardar como PNG…"));
  QAction* svg = menu.addAction(QString::fromUtf8("Guardar como SVG…"));
  // exec waits until the menu closes and returns null if nothing was picked, which matches neither
  // action. The position is relative to the view, hence the mapping.
  QAction* chosen = menu.exec(View(chart)->mapToGlobal(pos));
  if (chosen == png || chosen == svg) SaveWithDialog(chart, chosen == svg);
}

void TChartPanel::SaveWithDialog(int chart, bool svg) {
  if (!SaveDialog) return;
  const QString name = SaveDialog(svg ? "SVG (*.svg)" : "PNG (*.png)");
  if (name.isEmpty()) return;
  QString file = name;
  const char* ext = svg ? ".svg" : ".png";
  // SaveCharts picks the format by the extension, so it has to agree with the menu entry: "a.svg"
  // chosen as PNG becomes "a.svg.png" and is written as PNG.
  if (!file.endsWith(ext, Qt::CaseInsensitive)) file += ext;
  // The save runs first in the condition; a failure is reported only if the window has set
  // ShowError.
  if (!SaveChart(chart, file) && ShowError) ShowError("No puedo escribir el archivo: " + file);
}
