// Widget tests of the chart panel on the offscreen platform: after each
// command the panel holds the charts of the file the command wrote, with
// the series and point counts that the command's layout fixes for a small
// series file; every chart is saved to a PNG under the build directory for
// review; the window with its panel fits a 1366 x 768 screen; the new
// controls (validation, order choice, covariance repair) do their job.
#include <QAbstractSeries>
#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QValueAxis>
#include <QXYSeries>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "app/chart_panel.h"
#include "app/main_window.h"
#include "charts/chart_data.h"
#include "text/number_format.h"

namespace {

// The points of the series file below: 10 years of 52 weeks; S2 has a gap
// (-1111) at every j with j % 97 == 5.
constexpr int kPoints = 520;
constexpr int kGapsOfS2 = 6;  // j = 5, 102, 199, 296, 393, 490

QString WriteWeeklySeries(const QString& name) {
  QByteArray t = "VERSION_FORMATO_SERIES:\t2\r\n2\r\n1990\t1\t7\t0\t0\t0\r\n 1.68000000000000E+002\r\n";
  t += QByteArray::number(kPoints) + "\r\n52\r\nxx\r\nS1\tS2\r\n";
  uint32_t seed = 777;
  auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  double a = 0, b = 0;
  for (int j = 1; j <= kPoints; ++j) {
    const double season = std::sin(2 * std::numbers::pi * ((j - 1) % 52) / 52.0);
    const double common = uniform() - 0.5;
    a = 0.6 * a + common + (uniform() - 0.5);
    b = 0.5 * b + common + 2 * (uniform() - 0.5);
    const double v2 = j % 97 == 5 ? -1111 : 100 + 40 * season + 10 * b;
    t += QByteArray::number(j) + "\t" + QByteArray::number(100 + 20 * season + 10 * a, 'f', 6) + "\t" +
         QByteArray::number(v2, 'f', 6) + "\r\n";
  }
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write(t);
  return QFileInfo(name).absoluteFilePath();
}

// Series (one per legend entry) and points of a drawn chart.
struct TDrawn {
  int series = 0;
  int points = 0;
};
TDrawn Drawn(QChart* chart) {
  TDrawn d;
  QSet<QString> names;
  for (QAbstractSeries* s : chart->series()) {
    names.insert(s->name());
    if (auto* xy = qobject_cast<QXYSeries*>(s)) d.points += int(xy->count());
    if (auto* area = qobject_cast<QAreaSeries*>(s))
      d.points += int(area->upperSeries()->count() + area->lowerSeries()->count());
  }
  d.series = int(names.size());
  return d;
}

// Number of data lines of the predictor's series file (its NPoints).
int Nino34Points() {
  QFile f(QString::fromUtf8(TAMBORIL_SOURCE_DIR "/examples/nino34/serieNino34.txt"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (int i = 1; i < 5; ++i) f.readLine();
  return f.readLine().trimmed().toInt();
}

struct TWindow {
  TForm1 form;
  QStringList errors;
  TWindow() {
    form.ShowError = [this](const QString& m) { errors << m; };
    form.OpenDialog1 = [] { return QString(); };
  }
  void click(const char* name) {
    QPushButton* b = form.findChild<QPushButton*>(name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
    // The command runs on the worker; its outcome is shown when it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!form.CommandRunning(), 120000);
  }
};

QString ChartsDir() {
  // One folder per platform: the offscreen and X11 runs of a test run at
  // the same time and must not read back each other's half-written pictures.
  const QString d = QString::fromUtf8(TAMBORIL_CHARTS_DIR) + "/" + QGuiApplication::platformName();
  QDir().mkpath(d);
  return d;
}

}  // namespace

class TChartsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { tamboril::SaveUserFormats(tamboril::TFormatSettings{}); }
  void commandCharts_data();
  void commandCharts();
  void choiceReadsAgain();
  void chartKeepsItsData();
  void dateTicks_data();
  void dateTicks();
  void valueAxes();
  void saveFromContextMenu();
  void windowFitsScreen();
  void validationAsksForModel();
};

// Each row: the button, whether "Crear modelo CEGH" runs first, and per
// chart its series count and point count.
void TChartsTest::commandCharts_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<bool>("identifyFirst");
  QTest::addColumn<QList<int>>("series");
  QTest::addColumn<QList<int>>("points");
  const int valid = 2 * kPoints - kGapsOfS2;
  // Block sizes 520, 260, 130, 65, 32, 16, 8: seven levels per series, and
  // a fitted line of two points.
  const int levels = 7;
  const int np = Nino34Points();
  QTest::newRow("leer") << "BLeerDatosBasicos" << false << QList<int>{2} << QList<int>{valid};
  // Four seasons of the 200-point deforming functions of S1, then the
  // gaussianised series with the same gaps.
  QTest::newRow("crear") << "BAnalizar" << false << QList<int>{4, 2} << QList<int>{4 * 200, valid};
  QTest::newRow("hurst") << "btHurst" << false << QList<int>{4} << QList<int>{2 * (levels + 2)};
  QTest::newRow("autoco") << "btAutoco" << false << QList<int>{2} << QList<int>{2 * kPoints};
  QTest::newRow("h2f") << "btH2f" << false << QList<int>{2} << QList<int>{2 * (kPoints / 2 + 1)};
  QTest::newRow("promedios") << "BCalcularPromediosMensuales" << false << QList<int>{2} << QList<int>{2 * 12};
  // Observed up to NP - 1; mean and both edges of the band at NP targets.
  QTest::newRow("nino34") << "BPredictorNino34" << false << QList<int>{3} << QList<int>{(np - 1) + 3 * np};
  // Five statistics and two shapes, historical and synthetic, 52 seasons;
  // then the planner's charts of S1, historical and synthetic: drought
  // durations and deficits (per season and annual, mean and longest),
  // storage for yields of 50 .. 90 % of the mean, autocorrelation at lags
  // 1 .. 52 and the flow-duration curve's 11 exceedance levels.
  QTest::newRow("validar") << "BSintetizarValidar" << true << QList<int>{10, 4, 2, 2, 2, 2, 2}
                           << QList<int>{10 * 52, 4 * 52, 2 * 4, 2 * 4, 2 * 5, 2 * 52, 2 * 11};
  QTest::newRow("orden") << "BElegirOrden" << false << QList<int>{2} << QList<int>{2 * 6};
}

void TChartsTest::commandCharts() {
  QFETCH(QString, button);
  QFETCH(bool, identifyFirst);
  QFETCH(QList<int>, series);
  QFETCH(QList<int>, points);
  QTemporaryDir tmp;
  const QString old = QDir::currentPath();
  QDir::setCurrent(tmp.path());
  const QString file = WriteWeeklySeries(tmp.filePath("series.txt"));
  QSettings("tamboril", "tamboril").setValue("Nino34DataDir", QString::fromUtf8(TAMBORIL_SOURCE_DIR "/examples/nino34"));
  qunsetenv("TAMBORIL_NINO34_DIR");
  {
    TWindow w;
    w.form.eArchiSeriesDeDatos->setText(file);
    if (identifyFirst) w.click("BAnalizar");
    w.click(button.toLatin1().constData());
    QCOMPARE(w.errors, QStringList());
    TChartPanel* panel = w.form.ChartPanel;
    QCOMPARE(panel->ChartCount(), int(series.size()));
    for (int i = 0; i < panel->ChartCount(); ++i) {
      const TDrawn d = Drawn(panel->Chart(i));
      QCOMPARE(int(panel->Description(i).Series.size()), series[i]);
      QCOMPARE(d.series, series[i]);
      QCOMPARE(int(tamboril::PointCount(panel->Description(i))), points[i]);
      QCOMPARE(d.points, points[i]);
      // A picture of each chart for review.
      const QString png = ChartsDir() + "/" + QTest::currentDataTag() + "-" + QString::number(i + 1) + ".png";
      QVERIFY(panel->SaveChart(i, png));
      QCOMPARE(QImage(png).size(), kSavedChartSize);
      // Every legend entry is told apart by its swatch (historical and
      // synthetic share a colour, not a swatch).
      QSet<QString> swatches;
      int entries = 0;
      for (QLegendMarker* m : panel->Chart(i)->legend()->markers()) {
        if (!m->isVisible()) continue;
        ++entries;
        swatches << QString("%1/%2").arg(m->brush().color().name()).arg(int(m->brush().style()));
      }
      QCOMPARE(int(swatches.size()), entries);
    }
    if (button == "BSintetizarValidar" || button == "BElegirOrden")
      QVERIFY(!w.form.lstResumenValidacion->toPlainText().isEmpty());
    if (button == "BElegirOrden") QVERIFY(w.form.lstResumenValidacion->toPlainText().contains("AIC"));
    if (button == "BPredictorNino34") {
      // Dated by the series the forecast was made from, monthly from 1950-01.
      const tamboril::TPlotChart& d = panel->Description(0);
      QCOMPARE(int(d.X.Kind), int(tamboril::TAxisKind::Date));
      const QDate day0(1899, 12, 30);
      QCOMPARE(d.Series[2].Points.front().X, double(day0.daysTo(QDate(1950, 1, 1))));
      QCOMPARE(d.Series[2].Points[12].X, double(day0.daysTo(QDate(1951, 1, 1))));
    }
    if (button == "BAnalizar") {
      w.form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w.form));
      QVERIFY(w.form.grab().save(ChartsDir() + "/window-with-charts.png"));
    }
  }
  QSettings("tamboril", "tamboril").remove("Nino34DataDir");
  QDir::setCurrent(old);
}

void TChartsTest::choiceReadsAgain() {
  QTemporaryDir tmp;
  const QString old = QDir::currentPath();
  QDir::setCurrent(tmp.path());
  const QString file = WriteWeeklySeries(tmp.filePath("series.txt"));
  {
    TWindow w;
    w.form.eArchiSeriesDeDatos->setText(file);
    w.click("BAnalizar");
    QCOMPARE(w.errors, QStringList());
    TChartPanel* panel = w.form.ChartPanel;
    QCOMPARE(panel->Choice->count(), 2);
    QVERIFY(!panel->Choice->isHidden());
    QCOMPARE(panel->Chart(0)->title(), QString("Funciones deformantes: S1"));
    panel->Choice->setCurrentIndex(1);
    QCOMPARE(w.errors, QStringList());
    QCOMPARE(panel->Chart(0)->title(), QString("Funciones deformantes: S2"));
    QCOMPARE(panel->ChartCount(), 2);  // the gaussianised series stay
    // S2's functions differ from S1's: read again from the model file.
    const auto& s2 = panel->Description(0).Series[0].Points;
    QVERIFY(s2.back().Y > 110);  // S2 reaches 100 + 40 + noise, S1 stays near 100 + 20

    // Without a choice the chooser is hidden.
    w.click("btAutoco");
    QVERIFY(panel->Choice->isHidden());
  }
  QDir::setCurrent(old);
}

void TChartsTest::saveFromContextMenu() {
  QTemporaryDir tmp;
  const QString file = WriteWeeklySeries(tmp.filePath("series.txt"));
  TWindow w;
  w.form.eArchiSeriesDeDatos->setText(file);
  w.click("BLeerDatosBasicos");
  TChartPanel* panel = w.form.ChartPanel;
  QCOMPARE(panel->ChartCount(), 1);
  QVERIFY(panel->View(0)->contextMenuPolicy() == Qt::CustomContextMenu);
  QString answer;
  QStringList filters;
  panel->SaveDialog = [&](const QString& filter) {
    filters << filter;
    return answer;
  };
  // Cancel writes nothing; a name without extension gets it.
  panel->SaveWithDialog(0, false);
  QVERIFY(QDir(tmp.path()).entryList({"*.png", "*.svg"}).isEmpty());
  answer = tmp.filePath("grafico");
  panel->SaveWithDialog(0, false);
  panel->SaveWithDialog(0, true);
  QCOMPARE(filters, (QStringList{"PNG (*.png)", "PNG (*.png)", "SVG (*.svg)"}));
  QCOMPARE(QImage(tmp.filePath("grafico.png")).size(), kSavedChartSize);
  QFile svg(tmp.filePath("grafico.svg"));
  QVERIFY(svg.open(QIODevice::ReadOnly));
  const QByteArray text = svg.readAll();
  QVERIFY(text.contains("<svg"));
  QVERIFY(text.contains("S2"));
  // A file that cannot be written is reported.
  answer = tmp.filePath("no/such/dir/g.png");
  panel->SaveWithDialog(0, false);
  QCOMPARE(w.errors, QStringList{"No puedo escribir el archivo: " + answer});
}

void TChartsTest::windowFitsScreen() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // The client area leaves room for the frame, the title bar and a desktop
  // panel on a 1366 x 768 screen.
  QVERIFY2(form.width() <= 1350, qPrintable(QString::number(form.width())));
  QVERIFY2(form.height() <= 700, qPrintable(QString::number(form.height())));
  QVERIFY(form.ChartPanel->width() >= 440);
  QVERIFY(form.ChartPanel->geometry().left() > form.BWeibullizar->geometry().right());
  QVERIFY(form.lstResumenValidacion->geometry().top() > form.ChartPanel->geometry().bottom());
  QVERIFY(form.lstResumenValidacion->isReadOnly());
  QVERIFY(form.rect().contains(form.lstResumenValidacion->geometry()));
}

void TChartsTest::validationAsksForModel() {
  QTemporaryDir tmp;
  const QString old = QDir::currentPath();
  QDir::setCurrent(tmp.path());
  const QString file = WriteWeeklySeries(tmp.filePath("series.txt"));
  {
    TWindow w;
    w.form.eArchiSeriesDeDatos->setText(file);
    int asked = 0;
    QString answer;
    w.form.OpenDialog1 = [&] {
      ++asked;
      return answer;
    };
    // No model yet: the dialog is asked; cancel does nothing.
    w.click("BSintetizarValidar");
    QCOMPARE(asked, 1);
    QVERIFY(!QFileInfo::exists("validacion.xlt"));
    // A model identified elsewhere, chosen in the dialog.
    w.click("BAnalizar");
    QCOMPARE(w.errors, QStringList());
    QVERIFY(QFile::rename("SintetizadorCEGH.txt", "otro.txt"));
    answer = tmp.filePath("otro.txt");
    w.click("BSintetizarValidar");
    QCOMPARE(asked, 2);
    QCOMPARE(w.errors, QStringList());
    QVERIFY(QFileInfo::exists("validacion.xlt"));
    QVERIFY(w.form.lstResumenValidacion->toPlainText().contains("\nSerie S1:"));
    // The last model of this window is used without asking while it exists.
    w.click("BAnalizar");
    w.click("BSintetizarValidar");
    QCOMPARE(asked, 2);
    QCOMPARE(w.errors, QStringList());
  }
  QDir::setCurrent(old);
}

// A chart holds the data of the command that drew it: the model file
// overwritten by something else, every choice still shows the model as it
// was identified.
void TChartsTest::chartKeepsItsData() {
  QTemporaryDir tmp;
  const QString old = QDir::currentPath();
  QDir::setCurrent(tmp.path());
  const QString file = WriteWeeklySeries(tmp.filePath("series.txt"));
  {
    TWindow w;
    w.form.eArchiSeriesDeDatos->setText(file);
    w.click("BAnalizar");
    QCOMPARE(w.errors, QStringList());
    TChartPanel* panel = w.form.ChartPanel;
    const auto drawn = [&] { return panel->Description(0).Series[0].Points; };
    const auto s1 = drawn();
    panel->Choice->setCurrentIndex(1);
    const auto s2 = drawn();
    QVERIFY(s2.back().Y != s1.back().Y);
    QFile model("SintetizadorCEGH.txt");
    QVERIFY(model.open(QIODevice::WriteOnly | QIODevice::Truncate));
    model.write("otro contenido\r\n");
    model.close();
    panel->Choice->setCurrentIndex(0);
    QCOMPARE(w.errors, QStringList());
    QCOMPARE(panel->Chart(0)->title(), QString("Funciones deformantes: S1"));
    QCOMPARE(drawn().size(), s1.size());
    QCOMPARE(drawn().back().Y, s1.back().Y);
    panel->Choice->setCurrentIndex(1);
    QCOMPARE(w.errors, QStringList());
    QCOMPARE(drawn().back().Y, s2.back().Y);
  }
  QDir::setCurrent(old);
}

// Date ticks sit on calendar boundaries (1 January, the 1st of a month,
// midnight) and no two read the same, whatever the span.
void TChartsTest::dateTicks_data() {
  QTest::addColumn<QDate>("from");
  QTest::addColumn<QDate>("to");
  QTest::addColumn<int>("stepDays");  // between points
  QTest::addColumn<QString>("format");
  QTest::newRow("daily, ten weeks") << QDate(1973, 4, 20) << QDate(1973, 6, 30) << 1 << "yyyy-MM";
  QTest::newRow("daily, three weeks") << QDate(1973, 5, 3) << QDate(1973, 5, 24) << 1 << "yyyy-MM-dd";
  QTest::newRow("monthly, two years") << QDate(1974, 1, 15) << QDate(1975, 12, 15) << 30 << "yyyy-MM";
  QTest::newRow("weekly, forty years") << QDate(1958, 3, 29) << QDate(2001, 12, 29) << 7 << "yyyy";
  QTest::newRow("monthly, a century") << QDate(1900, 1, 1) << QDate(2006, 12, 1) << 30 << "yyyy";
}

void TChartsTest::dateTicks() {
  QFETCH(QDate, from);
  QFETCH(QDate, to);
  QFETCH(int, stepDays);
  QFETCH(QString, format);
  tamboril::TPlotChart d;
  d.X = {"Fecha", tamboril::TAxisKind::Date};
  d.Series.resize(1);
  const QDate day0(1899, 12, 30);
  for (QDate t = from; t <= to; t = t.addDays(stepDays))
    d.Series[0].Points.push_back({double(day0.daysTo(t)), 1.0 + t.month()});
  std::unique_ptr<QChart> chart(BuildChart(d));
  auto* axis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
  QVERIFY(axis);
  const QStringList labels = axis->categoriesLabels();
  QVERIFY2(labels.size() >= 2 && labels.size() <= 8, qPrintable(labels.join(' ')));
  QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
  for (const QString& l : labels) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(axis->endValue(l)), QTimeZone::utc());
    QCOMPARE(at.time(), QTime(0, 0));
    QCOMPARE(at.toString(format), l);
    if (format != "yyyy-MM-dd") QCOMPARE(at.date().day(), 1);
    if (format == "yyyy") QCOMPARE(at.date().month(), 1);
    QVERIFY(at.date() >= from && at.date() <= to);
  }
}

// A value axis stays on the data's side of zero; series of very different
// spread each get an axis, series of one scale share one.
void TChartsTest::valueAxes() {
  auto line = [](std::initializer_list<double> ys) {
    tamboril::TPlotSeries s;
    double x = 1;
    for (double y : ys) s.Points.push_back({x++, y});
    return s;
  };
  tamboril::TPlotChart d;
  d.Series = {line({5, 7, 10, 6}), line({6, 8, 9, 5})};
  std::unique_ptr<QChart> shared(BuildChart(d));
  const QList<QAbstractAxis*> one = shared->axes(Qt::Vertical);
  QCOMPARE(one.size(), 1);
  auto* v = qobject_cast<QValueAxis*>(one[0]);
  QVERIFY(v->min() >= 0 && v->min() <= 5 && v->max() >= 10);
  auto* x = qobject_cast<QValueAxis*>(shared->axes(Qt::Horizontal).value(0));
  QCOMPARE(x->min(), 1.0);  // seasons 1 ... 4, not 0 ... 5
  QCOMPARE(x->max(), 4.0);

  d.Series = {line({300, 350, 400, 380}), line({-1, 2, 0.5, 1})};
  std::unique_ptr<QChart> apart(BuildChart(d));
  const QList<QAbstractAxis*> two = apart->axes(Qt::Vertical);
  QCOMPARE(two.size(), 2);
  auto* level = qobject_cast<QValueAxis*>(apart->series()[0]->attachedAxes().value(1));
  auto* change = qobject_cast<QValueAxis*>(apart->series()[1]->attachedAxes().value(1));
  QVERIFY(level && change && level != change);
  QVERIFY(level->min() >= 0 && level->min() <= 300 && level->max() >= 400 && level->max() < 500);
  QVERIFY(change->min() <= -1 && change->max() >= 2 && change->max() < 10);
}

QTEST_MAIN(TChartsTest)
#include "charts_test.moc"
