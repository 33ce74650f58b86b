// Widget tests of the main window on the offscreen platform: the control
// table, the layout, every command button on a small series file, error
// display, file dialogs, help addresses and the spreadsheet hooks.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "app/chart_panel.h"
#include "core/configuration.h"
#include "app/spreadsheet_hooks.h"
#include "commands/command_support.h"
#include "app/main_window.h"
#include "app/help.h"
#include "core/errors.h"
#include "core/thread_pool.h"
#include "text/temporary_files.h"
#include "text/tokens.h"
#include "text/number_format.h"

using tamboril::kConfiguration;

namespace {

// Object names of the Hurst, Autoco and H2(f) buttons in this configuration.
const char* const kHurst = kConfiguration.Earlier ? "Button2" : "btHurst";
// "Button2" is the Hurst button in the earlier configuration but the "Leer_CEGH_y_Weibullizar"
// button in the other one. A test that wants one of the analysis buttons therefore has to go
// through these constants; a literal name would press a different command in one of the two
// builds.
const char* const kAutoco = kConfiguration.Earlier ? "Button3" : "btAutoco";
const char* const kH2f = kConfiguration.Earlier ? "Button4" : "btH2f";

// A temporary directory that is the current one for the object's life.
class TWorkDir {
 public:
  // Members are initialised before the body runs, so old_ holds the directory that was current
  // before setCurrent() below changes it.
  TWorkDir() : old_(QDir::currentPath()) {
    QVERIFY(dir_.isValid());
    QDir::setCurrent(dir_.path());
  }
  // The destructor body runs before the members are destroyed, so the process has already left the
  // temporary directory when QTemporaryDir removes it.
  ~TWorkDir() { QDir::setCurrent(old_); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  // The name is resolved against the temporary directory and not against the current one, so the
  // answer stays right when a command is told to write elsewhere.
  bool has(const QString& name) const { return QFileInfo::exists(dir_.filePath(name)); }

 private:
  QTemporaryDir dir_;
  QString old_;
};

// A weekly series file (version 2) of `ns` series over `years` years of 52
// weeks: a seasonal cycle plus autoregressive noise from a fixed LCG, a few
// gaps (-1111) in the second series.
QString WriteWeeklySeries(const QString& name, int ns, int years = 10) {
  // The default of 10 years gives 52 * 10 = 520 rows, the NPoints that commandButtons() expects
  // after loading such a file.
  const int n = 52 * years;
  // The header goes line by line: version, number of series, start, hours between samples (168,
  // which seriesFileSetsHours() expects to find in the box), number of rows, rows per cycle (52),
  // one "x" per series, then the series names. The order matters because the lines carry no labels
  // after the first.
  QByteArray t = "VERSION_FORMATO_SERIES:\t2\r\n";
  t += QByteArray::number(ns) + "\r\n1990\t1\t7\t0\t0\t0\r\n 1.68000000000000E+002\r\n";
  t += QByteArray::number(n) + "\r\n52\r\n" + QByteArray(ns, 'x') + "\r\n";
  // The tab goes between names only, so the name line starts with "S1". The data rows differ: each
  // starts with its row number, and every value is preceded by a tab.
  for (int i = 1; i <= ns; ++i) t += (i > 1 ? "\t" : "") + QByteArray("S") + QByteArray::number(i);
  t += "\r\n";
  // The fixed seed makes two calls with the same arguments write the same bytes. The unsigned
  // 32-bit arithmetic wraps by definition, so the sequence does not depend on the platform.
  uint32_t seed = 12345;
  auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, and 16777216 is 2 to the 24th, so the result lies in [0,
    // 1). The low bits of such a generator repeat after short periods, which is why the high ones
    // are used.
    return (seed >> 8) / 16777216.0;
  };
  std::vector<double> state(ns, 0.0);
  for (int j = 1; j <= n; ++j) {
    t += QByteArray::number(j);
    // The cycle starts again every 52 rows: row 1 gives sin(0) = 0, row 14 gives sin(pi/2) = 1 and
    // row 53 gives 0 again.
    const double season = std::sin(2 * std::numbers::pi * ((j - 1) % 52) / 52.0);
    // Drawn once per row and added to every series, this part makes the series correlated with
    // each other. It also takes the first number of each row, so moving the call changes all
    // values in the file.
    const double common = uniform() - 0.5;
    for (int i = 0; i < ns; ++i) {
      // Each state keeps 0.6 of its previous value, which gives the memory that the identification
      // looks for. The series' own noise grows with its index: within 0.5 of zero for the first
      // series, within 1.0 for the second.
      state[i] = 0.6 * state[i] + common + (uniform() - 0.5) * (1.0 + i);
      double v = 100 + 20 * (i + 1) * season + 10 * state[i];
      // Only the written value is replaced; state[i] goes on undisturbed, so the series continues
      // normally after a gap. With 520 rows the gaps fall at rows 5, 102, 199, 296, 393 and 490.
      // The value equals the initial text of eUmbralFiltro.
      if (i == 1 && j % 97 == 5) v = -1111;
      t += "\t" + QByteArray::number(v, 'f', 6);
    }
    t += "\r\n";
  }
  QFile f(name);
  // A file that cannot be opened gives a null string. Otherwise the path returned is absolute, so
  // it stays valid whatever the current directory is later, and the data is flushed when f goes
  // out of scope on return.
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write(t);
  return QFileInfo(name).absoluteFilePath();
}

// A window whose errors are collected instead of shown.
struct TWindow {
  TForm1 form;
  QStringList errors;
  TWindow() {
    // The handler captures this object's address, so a TWindow has to stay where it was built.
    // Messages are appended and never cleared here; a test that provokes several errors clears the
    // list itself.
    form.ShowError = [this](const QString& m) { errors << m; };
    // An empty name stands for a cancelled dialog. With this default no real file dialog can open
    // and block a test; tests that need an answer put their own function here.
    form.OpenDialog1 = [] { return QString(); };
  }
  QPushButton* button(const char* name) { return form.findChild<QPushButton*>(name); }
  // Presses the named button with a mouse event and returns when no command is running, so the
  // caller can check messages and files straight away. Use it only where the whole run may be
  // waited for: a test that acts during a run needs a TWatcher set up beforehand, or its own mouse
  // click as in cancelIdentifyLeavesNoTemporary().
  void click(const char* name) {
    QPushButton* b = button(name);
    QVERIFY2(b, name);
    // The wait below turns the event loop while it polls, which lets the form receive the end of
    // the run. For buttons that start no command, such as "Button1", the condition holds at once.
    QTest::mouseClick(b, Qt::LeftButton);
    // The command runs on the worker; its outcome is shown when it ends.
    QTRY_VERIFY_WITH_TIMEOUT(!form.CommandRunning(), 120000);
  }
};

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name. Most tests build their own window, but the user
// formats, the settings store and the environment belong to the whole process and outlive a test,
// which is why several tests put them back when they are done.
class TWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test. It brings the number formats to their defaults, so that texts
  // do not depend on the account that runs the tests, and removes the variable that would override
  // the help address from the settings.
  void initTestCase() {
    tamboril::SaveUserFormats(tamboril::TFormatSettings{});
    qunsetenv("TAMBORIL_HELP_BASE_URL");
  }

  void controlTable_data();
  void controlTable();
  void absentControls();
  void layoutShowsEveryTextWhole();
  void readsEveryControl();
  void identifyWritesModel_data();
  void identifyWritesModel();
  void commandButtons_data();
  void commandButtons();
  void failingCommandShowsMessage_data();
  void failingCommandShowsMessage();
  void fileDialogs();
  void urlEncodeParam_data();
  void urlEncodeParam();
  void helpButton();
  void hooks();
  void firstPressOnShownWindow_data();
  void firstPressOnShownWindow();
  void failingLongCommandShowsMessageOnTop();
  void cancelStopsLongCommand();
  void windowFitsScreen_data();
  void windowFitsScreen();
  void threadsSetting();
  void badBoxValues_data();
  void badBoxValues();
  void seriesFileSetsHours();
  void keyboardAndNames();
  void commandSummary();
  void cancelIdentifyLeavesNoTemporary();
  void settingsRestored();
  void outputFolder();
  void dialogTitles();
  void readOnlyOutputFolder();
};

// One row per control. The row's tag is the control's object name, which controlTable() reads back
// to find the widget, so a tag has to match the name exactly. Rows under a configuration check
// exist only where the control does.
void TWindowTest::controlTable_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("initial");
  const QString top = "Form1", group = "GroupBox1";
  // The texts are converted from UTF-8 because captions carry accents and "ñ". Captions are
  // written without the mnemonic's "&", which controlTable() takes out of button texts before it
  // compares.
  auto row = [&](const char* name, const char* kind, const QString& parent, const char* caption,
                 const char* initial) {
    QTest::newRow(name) << kind << parent << QString::fromUtf8(caption) << QString::fromUtf8(initial);
  };
  row("BBuscar", "QPushButton", top, "Buscar Archivo de Series de Datos", "");
  row("LArchiSeries", "QLabel", top, "Archivo de series:", "");
  row("eArchiSeriesDeDatos", "QLineEdit", top, "", "");
  row("Button1", "QPushButton", top, "?", "");
  row("LOrdenFiltro", "QLabel", top, "Orden del Filtro:", "");
  row("eOrdenDelFiltro", "QLineEdit", top, "", "1");
  row("Label2", "QLabel", top, "(Cantidad de pasos de memoria del Filtro Linea)", "");
  row("Label3", "QLabel", top, "Overlapping", "");
  // The initial overlapping is the one value in this table that depends on the configuration for a
  // control present in both.
  row("eOverlapping", "QLineEdit", top, "", kConfiguration.Earlier ? "1" : "3");
  row("Label7", "QLabel", top, "Traslapping:", "");
  row("eTraslapping", "QLineEdit", top, "", "0");
  row("Label8", "QLabel", top, "NPuntosPorMiniciclo:", "");
  row("eNPuntosPorMiniCiclo", "QLineEdit", top, "", "0");
  if (!kConfiguration.Earlier) {
    row("eNP_Deformadores", "QLineEdit", top, "", "200");
    row("eNP_DeformadoresLabel", "QLabel", top, "NP_Deformadores:", "");
  }
  row("Label1", "QLabel", top, "Horas entre muestras:", "");
  row("eHorasEntreMuestras", "QLineEdit", top, "", "168");
  row("cbFiltrarMenores", "QCheckBox", top, "Filtrar Valores Menores que:", "checked");
  row("eUmbralFiltro", "QLineEdit", top, "", "-1111");
  if (!kConfiguration.Earlier) {
    row("cb_FiltrarAlGaussianizar", "QCheckBox", top, "Filtrar al Gaussinizar menores que:", "unchecked");
    row("eUmbralAlGaussianizar", "QLineEdit", top, "", "10");
  }
  if (!kConfiguration.Earlier)
    row("cbRepararCovarianza", "QCheckBox", top, "Reparar covarianza no definida positiva", "unchecked");
  row("cbFiltroCiclico", "QCheckBox", top, "Filtro Lineal VARIABLE", "unchecked");
  row("Label9", "QLabel", top, "Formato:", "");
  row("eNDigitosDesformadores", "QLineEdit", top, "", "8");
  row("Label10", "QLabel", top, ":", "");
  row("eNDecimalesDesformadores", "QLineEdit", top, "", "3");
  row("LHilos", "QLabel", top, "Hilos:", "");
  // The expected text is what the box shows at value 0; controlTable() checks separately that
  // value() is 0 behind the word.
  row("eHilos", "QSpinBox", top, "", "todos");
  row("BAnalizar", "QPushButton", top, "Crear modelo CEGH", "");
  // These three tags change with the configuration. In the earlier one kHurst gives "Button2", and
  // the row for the other "Button2" further down is then left out, so that no tag occurs twice.
  row(kHurst, "QPushButton", top, "Hurst", "");
  row(kAutoco, "QPushButton", top, "Autoco", "");
  row(kH2f, "QPushButton", top, "H2(f)", "");
  row("rbg_calculoB", "QGroupBox", top, "Cálculo de B", "");
  row("Label4", "QLabel", top, "Varianza de lo no expllicado: ", "");
  row("eVarianzaDeLoNoExplicado", "QLineEdit", top, "", "????");
  row("Label5", "QLabel", top, "Lista de años análogos separados por coma  o espacio.", "");
  row("cbAniosAnalogos", "QCheckBox", top, "Usaro sólo los años análgos", "unchecked");
  // The text is compared character by character, so the tab that ends each line and the line
  // breaks are part of the expectation.
  row("lstAniosAnalogos", "QPlainTextEdit", top, "",
      "1911\t1912\t1913\t1914\t1915\t\n1918\t1919\t1923\t1925\t1926\t\n1929\t1957\t1958\t1963\t1965\t\n"
      "1968\t1969\t1972\t1977\t1980\t\n1983\t1986\t1987\t1991\t1992\t\n1994\t2002\t2003\t2004\t2006\t");
  row("Label6", "QLabel", top, "Semana de inicio para la ventana análoga:", "");
  row("eSemanaInicioVentanaAnaloga", "QLineEdit", top, "", "27");
  if (!kConfiguration.Earlier) row("Button2", "QPushButton", top, "Leer_CEGH_y_Weibullizar", "");
  row("GroupBox1", "QGroupBox", top, "Experimental/Auxiliares - (para uso de desarrolladores)-", "");
  row("BCalcularPromediosMensuales", "QPushButton", group, "Calcular promedios mensuales", "");
  row("BTestVarianza", "QPushButton", group, "Test varianza Ax+Br", "");
  row("BPredictorNino34", "QPushButton", group, "Predictor Niño34", "");
  row("GenerarRuidoRectificado", "QPushButton", group, "Genera Ruido Rectificado y Filtrado  (para analizar)", "");
  row("TestDistribucionGaussiana", "QPushButton", group,
      "Test Distribución Gaussiana (Gamma en un archivo, para verificaci", "");
  row("BLeerDatosBasicos", "QPushButton", group, "Leer datos básicos", "");
  row("ESHY", "QPushButton", group, "Generar Eshy", "");
  row("eOrdenESHY", "QLineEdit", group, "", "4");
  if (!kConfiguration.Earlier) {
    row("BSintetizarValidar", "QPushButton", group, "Sintetizar y validar", "");
    row("BElegirOrden", "QPushButton", group, "Elegir orden", "");
    row("lstResumenValidacion", "QPlainTextEdit", top, "", "");
  }
}

// Builds a fresh window for every row, finds the control by the row's tag and reduces it to two
// strings, caption and content, which are compared with the table. A few controls then get extra
// checks that do not fit the columns.
void TWindowTest::controlTable() {
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QString, caption);
  QFETCH(QString, initial);
  TForm1 form;
  const QString name = QString::fromLatin1(QTest::currentDataTag());
  // The search goes through all levels of children, so a count of 1 proves both that the control
  // exists and that no other widget shares its name.
  const QList<QWidget*> found = form.findChildren<QWidget*>(name);
  QCOMPARE(found.size(), 1);
  QWidget* w = found.front();
  // This compares the exact class name; a subclass with its own Q_OBJECT would fail here although
  // the casts below would accept it.
  QCOMPARE(QString(w->metaObject()->className()), kind);
  QCOMPARE(w->parentWidget()->objectName(), parent);
  // Each kind of widget fills only the strings it has: a push button has a caption and no content,
  // a line edit the reverse, a check box both. What is not filled stays empty and is matched by ""
  // in the row.
  QString text, content;
  // A button's caption with its mnemonic's "&" taken out.
  if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text().remove('&');
  if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    text = c->text();
    content = c->isChecked() ? "checked" : "unchecked";
  }
  if (auto* e = qobject_cast<QLineEdit*>(w)) content = e->text();
  if (auto* t = qobject_cast<QPlainTextEdit*>(w)) content = t->toPlainText();
  if (auto* b = qobject_cast<QSpinBox*>(w)) content = b->text();
  QCOMPARE(text, caption);
  QCOMPARE(content, initial);
  // This row exists only where the deformer box does, so the member is not null when it is used.
  if (name == "eNP_DeformadoresLabel") QCOMPARE(qobject_cast<QLabel*>(w)->buddy(), form.eNP_Deformadores);
  if (name == "eHilos") {
    // 0 is every core; any count the command line takes can be asked for.
    QCOMPARE(form.eHilos->value(), 0);
    QCOMPARE(form.eHilos->maximum(), 4096);
    QCOMPARE(form.LHilos->buddy(), w);
    QVERIFY(w->toolTip().contains(QString::fromUtf8("Los resultados son los mismos")));
    QCOMPARE(form.ThreadsSetting(), 0);
  }

  if (name == "rbg_calculoB") {
    // One item per line, item 0 selected, the group disabled.
    const QList<QRadioButton*> items = w->findChildren<QRadioButton*>();
    QCOMPARE(items.size(), 3);
    const char* const texts[] = {"Algebraica + Cholesky", "Rudio + Grand Smith", "Ruido + Cholesky"};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(items[i]->text(), QString::fromUtf8(texts[i]));
      QCOMPARE(items[i]->isChecked(), i == 0);
      if (i > 0) QVERIFY(items[i]->y() > items[i - 1]->y());
    }
    // A disabled group keeps its first item, so the method read from it has to be 0, the index of
    // the checked button.
    QVERIFY(!w->isEnabled());
    QCOMPARE(form.ReadIdentifyParams().BMethod, 0);
  }
}

// Checks what each configuration must not have. "Button2" is in neither list because both have a
// button of that name; the earlier branch tells them apart by the caption "Hurst".
void TWindowTest::absentControls() {
  TForm1 form;
  QCOMPARE(form.windowTitle(), QString::fromUtf8("Tamboril - Identificador de modelos CEGH -  ( Palmar )( Quebracho ) "));
  QVERIFY(!form.windowIcon().isNull());
  const char* const earlierLacks[] = {"cb_FiltrarAlGaussianizar", "eUmbralAlGaussianizar", "eNP_Deformadores",
                                      "btHurst", "btAutoco", "btH2f", "cbRepararCovarianza",
                                      "BSintetizarValidar", "BElegirOrden", "ChartPanel", "lstResumenValidacion"};
  const char* const currentLacks[] = {"Button3", "Button4"};
  if (kConfiguration.Earlier) {
    for (const char* n : earlierLacks) QVERIFY2(!form.findChild<QWidget*>(n), n);
    QCOMPARE(form.findChild<QPushButton*>("Button2")->text().remove('&'), QString("Hurst"));
  } else {
    for (const char* n : currentLacks) QVERIFY2(!form.findChild<QWidget*>(n), n);
  }
}

void TWindowTest::layoutShowsEveryTextWhole() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // Text widths are measured with the window's own font, so the checks follow whatever font the
  // platform supplies instead of relying on fixed pixel widths.
  const QFontMetrics fm(form.font());

  // The client area is at least the reference one, and holds every control.
  QVERIFY(form.width() >= (kConfiguration.Earlier ? 657 : 847));
  QVERIFY(form.height() >= 649);
  // Only direct children are taken because a widget's geometry is given in its parent's
  // coordinates; a deeper control could not be compared with form.rect().
  const QList<QWidget*> all = form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (QWidget* w : all) QVERIFY2(form.rect().contains(w->geometry()), qPrintable(w->objectName()));

  // Every caption fits its control, and no two controls of one parent overlap.
  for (QWidget* parent : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.gbAuxiliares)}) {
    // The loop runs once for the window and once for the auxiliary group, each with its own direct
    // children. The radio group is not walked this way; its size hint is checked further down.
    const QList<QWidget*> kids = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : kids) {
      QString text;
      int chrome = 0;
      // The 4 pixels leave room for the button's border. The text is measured with its "&", which
      // is not drawn, so the demand is slightly stricter than the visible caption needs.
      if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text(), chrome = 4;
      if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
      if (auto* c = qobject_cast<QCheckBox*>(w)) {
        text = c->text();
        // The size hint also counts the indicator beside the caption, which the plain text width
        // tested below does not.
        QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(w->objectName()));
      }
      if (!text.isEmpty()) {
        QVERIFY2(w->width() >= fm.horizontalAdvance(text) + chrome, qPrintable(w->objectName()));
        QVERIFY2(w->height() >= fm.height(), qPrintable(w->objectName()));
      }
      if (auto* b = qobject_cast<QSpinBox*>(w)) {
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(w->objectName()));
        QVERIFY2(b->height() >= b->minimumSizeHint().height(), qPrintable(w->objectName()));
      }
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QVERIFY2(e->height() >= e->minimumSizeHint().height(), qPrintable(w->objectName()));
        // The output folder box shows a path of the user's (the current
        // directory at first), which scrolls in it when long.
        if (e->objectName() != "eCarpetaSalida")
          QVERIFY2(e->width() > fm.horizontalAdvance(e->text()), qPrintable(w->objectName()));
      }
      // Every pair is compared, in both orders. Rectangles that merely touch do not intersect, so
      // neighbours without a gap pass.
      for (QWidget* other : kids) {
        if (other != w)
          QVERIFY2(!w->geometry().intersects(other->geometry()),
                   qPrintable(w->objectName() + " overlaps " + other->objectName()));
      }
    }
  }
  // The six analog-year lines show without scrolling; the radio group and
  // the group box hold their contents.
  QVERIFY(form.lstAniosAnalogos->height() >= 6 * fm.lineSpacing());
  QVERIFY(form.rbg_calculoB->height() >= form.rbg_calculoB->sizeHint().height());
  QVERIFY(form.rbg_calculoB->width() >= form.rbg_calculoB->sizeHint().width());
  // The arrangement keeps the reference order: left to right on a row.
  QVERIFY(form.LOrdenFiltro->geometry().right() < form.eOrdenDelFiltro->x());
  QVERIFY(form.eOrdenDelFiltro->geometry().right() < form.LPasosDeMemoria->x());
  // The members btHurst, btAutoco and btH2f are set in both configurations, although the earlier
  // one gives the buttons other object names.
  QVERIFY(form.BAnalizar->geometry().right() < form.btHurst->x());
  QVERIFY(form.btHurst->geometry().right() < form.btAutoco->x());
  QVERIFY(form.btAutoco->geometry().right() < form.btH2f->x());
  QVERIFY(form.LAniosAnalogos->geometry().right() < form.cbAniosAnalogos->x());
  // The deformer box and its label are missing in the earlier configuration, where the member is
  // null; without this test the checks below would follow a null pointer.
  if (form.eNP_Deformadores) {
    QVERIFY(form.eNP_DeformadoresLabel->geometry().right() < form.eNP_Deformadores->x());
    QVERIFY(form.eUmbralFiltro->geometry().right() < form.eNP_DeformadoresLabel->x());
  }

  // A picture of the window for review.
  // window.png offscreen, window-xcb.png on X11: both runs go at once.
  QString png = QString::fromUtf8(TAMBORIL_WINDOW_PNG);
  if (QGuiApplication::platformName() != "offscreen")
    png.insert(png.lastIndexOf('.'), "-" + QGuiApplication::platformName());
  // save() returns false when the picture cannot be written, so a wrong or read-only target path
  // fails the test.
  QVERIFY(form.grab().save(png));
}

// Puts a value into each control and checks that ReadIdentifyParams() returns it in the right
// field. The texts differ from the initial ones and from each other, so a box that is not read, or
// two fields that are swapped, shows up.
void TWindowTest::readsEveryControl() {
  TForm1 form;
  // Pairs a box with the field it must arrive in, through a pointer to member. The box may be null
  // where the configuration lacks it.
  struct TCase {
    QLineEdit* edit;
    const char* text;
    std::string tamboril::TIdentifyTexts::*field;
  };
  // The fields are strings and arrive unparsed: "-1E3" must come back as typed and not as -1000. A
  // new box needs a value that no other row uses, or a swap with that row would go unnoticed.
  const TCase cases[] = {
      {form.eArchiSeriesDeDatos, "dir/años.txt", &tamboril::TIdentifyTexts::SeriesFile},
      {form.eOrdenDelFiltro, "2", &tamboril::TIdentifyTexts::Order},
      {form.eOverlapping, "5", &tamboril::TIdentifyTexts::Overlapping},
      {form.eTraslapping, "6", &tamboril::TIdentifyTexts::Traslapping},
      {form.eNPuntosPorMiniCiclo, "7", &tamboril::TIdentifyTexts::PointsPerMiniCycle},
      {form.eNP_Deformadores, "150", &tamboril::TIdentifyTexts::DeformerPoints},
      {form.eHorasEntreMuestras, "24", &tamboril::TIdentifyTexts::HoursBetweenSamples},
      {form.eUmbralFiltro, "-1E3", &tamboril::TIdentifyTexts::Threshold},
      {form.eUmbralAlGaussianizar, "11", &tamboril::TIdentifyTexts::GaussThreshold},
      {form.eNDigitosDesformadores, "9", &tamboril::TIdentifyTexts::Width},
      {form.eNDecimalesDesformadores, "4", &tamboril::TIdentifyTexts::Decimals},
      {form.eSemanaInicioVentanaAnaloga, "30", &tamboril::TIdentifyTexts::AnalogStartWeek},
  };
  for (const TCase& c : cases)
    if (c.edit) c.edit->setText(QString::fromUtf8(c.text));
  form.cbFiltrarMenores->setChecked(false);
  if (form.cb_FiltrarAlGaussianizar) form.cb_FiltrarAlGaussianizar->setChecked(true);
  form.cbFiltroCiclico->setChecked(true);
  form.cbAniosAnalogos->setChecked(true);
  if (form.cbRepararCovarianza) form.cbRepararCovarianza->setChecked(true);
  form.lstAniosAnalogos->setPlainText("1950 1960");
  form.eHilos->setValue(3);
  const tamboril::TIdentifyTexts p = form.ReadIdentifyParams();
  // For a box that the configuration lacks, the field must keep the value of a default-constructed
  // TIdentifyTexts.
  const tamboril::TIdentifyTexts defaults;
  for (const TCase& c : cases)
    QCOMPARE(p.*c.field, c.edit ? std::string(c.text) : defaults.*c.field);
  QCOMPARE(p.FilterBelow, false);
  // In the earlier configuration the check box does not exist and was not set above, so the flag
  // has to be false; RepairCovariance follows the same rule.
  QCOMPARE(p.FilterAtGauss, !kConfiguration.Earlier);
  QCOMPARE(p.VariableFilter, true);
  QCOMPARE(p.AnalogYears, true);
  QCOMPARE(p.AnalogYearsList, std::string("1950 1960"));
  QCOMPARE(p.RepairCovariance, !kConfiguration.Earlier);
  // The thread count is read through ThreadsSetting() and is not compared as a field of p.
  QCOMPARE(form.ThreadsSetting(), 3);
}

// The "variable" column sets the cyclic filter box. The two kinds of filter write the model under
// different names, SintetizadorCEGH.txt and SintetizadorCEGH_mc.txt, and different matrix files
// beside it.
void TWindowTest::identifyWritesModel_data() {
  QTest::addColumn<bool>("variable");
  QTest::addColumn<QStringList>("files");
  QTest::newRow("fixed") << false
                         << QStringList{"SintetizadorCEGH.txt", "series_gaussianas.xlt", "Matriz_XXt.xlt", "btb.xlt"};
  QTest::newRow("variable") << true
                            << QStringList{"SintetizadorCEGH_mc.txt", "series_gaussianas.xlt", "mab.xlt",
                                           "matricesA.xlt", "matricesB.xlt"};
}

void TWindowTest::identifyWritesModel() {
  QFETCH(bool, variable);
  QFETCH(QStringList, files);
  TWorkDir dir;
  const QString series = WriteWeeklySeries(dir.file("semanal.txt"), 2);
  // The result shows the user's decimal separator.
  tamboril::TFormatSettings user;
  // Comma for decimals and point for thousands is the reverse of what the number parsing below
  // accepts, so a result formatted with fixed separators would be caught.
  user.DecimalSeparator = ',';
  user.ThousandSeparator = '.';
  tamboril::SaveUserFormats(user);
  TWindow w;
  w.form.eArchiSeriesDeDatos->setText(series);
  w.form.cbFiltroCiclico->setChecked(variable);
  w.click("BAnalizar");
  // The default formats come back right after the run and before the first comparison in this
  // method; a failing check leaves the method at once and would otherwise pass the comma on to the
  // tests that follow.
  tamboril::SaveUserFormats(tamboril::TFormatSettings{});
  QCOMPARE(w.errors, QStringList());
  for (const QString& f : files) QVERIFY2(dir.has(f), qPrintable(f));
  // Identification does not leave its series in the form; only after BLeerDatosBasicos do the
  // tests expect LoadedSeries to be set.
  QVERIFY(!w.form.LoadedSeries);
  // A wait cursor still on the stack would show here; the same check follows the failing and the
  // cancelled commands.
  QVERIFY(!QApplication::overrideCursor());
  QString shown = w.form.eVarianzaDeLoNoExplicado->text();
  // This comes before the replace() below, which edits the string in place. A text such as "0,35"
  // passes here and then becomes 0.35.
  QVERIFY2(!shown.contains('.'), qPrintable(shown));
  bool ok = false;
  const double v = shown.replace(',', '.').toDouble(&ok);
  QVERIFY2(ok, qPrintable(shown));
  // The mean residual variance of normalised series.
  QVERIFY(v > 0 && v < 1);
  // The summary box shows what the model holds and its stability.
  if (kConfiguration.Earlier) return;
  const QString summary = w.form.lstResumenValidacion->toPlainText();
  QVERIFY2(summary.contains("radio espectral: "), qPrintable(summary));
  // The line about the cycle's radius must be there with the variable filter and must be absent
  // with the fixed one, so the comparison works in both directions.
  QCOMPARE(summary.contains("radio espectral del ciclo: "), variable);
}

// Each row names a button, the number of series in the input, whether a model must exist first,
// and the files that must and must not be there afterwards. Output names such as
// "series.txtserie_LikeESHY_H_1.txt" contain the input's name, so they depend on the "series.txt"
// used in commandButtons().
void TWindowTest::commandButtons_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("nseries");
  QTest::addColumn<bool>("model");  // the dialog answers with an identified model
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QStringList>("notFiles");
  // This command writes no file, so both lists are empty; commandButtons() checks the loaded
  // series instead.
  QTest::newRow("Leer datos básicos") << "BLeerDatosBasicos" << 2 << false << QStringList{} << QStringList{};
  QTest::newRow("Hurst") << kHurst << 2 << false << QStringList{"hurst.xlt"} << QStringList{};
  QTest::newRow("Autoco") << kAutoco << 2 << false << QStringList{"autoco.xlt"} << QStringList{};
  QTest::newRow("H2(f)") << kH2f << 2 << false << QStringList{"h2f.xlt"} << QStringList{};
  QTest::newRow("promedios") << "BCalcularPromediosMensuales" << 2 << false
                             << QStringList{"promedios_mensuales.xlt"} << QStringList{};
  // commandButtons() sets the Eshy order to 2 while the file has three series. Files H_1 and H_2
  // with no H_3 show that the number of outputs follows the order and not the number of series.
  QTest::newRow("Generar Eshy") << "ESHY" << 3 << false
                                << QStringList{"series.txtserie_LikeESHY_H_1.txt", "series.txtserie_LikeESHY_H_2.txt",
                                               "CEGH_series.txt_LikeESHY_H_1.txt", "CEGH_series.txt_LikeESHY_H_2.txt"}
                                << QStringList{"series.txtserie_LikeESHY_H_3.txt"};
  if (!kConfiguration.Earlier)
    QTest::newRow("Weibull") << "Button2" << 2 << true << QStringList{"weibullizator.xlt"} << QStringList{};
  // No output file is listed. What this row checks is that the model dialog is asked once and that
  // no error appears; commandSummary() looks at the command's figures.
  QTest::newRow("Test varianza") << "BTestVarianza" << 2 << true << QStringList{} << QStringList{};
  QTest::newRow("Predictor Niño34") << "BPredictorNino34" << 2 << false
                                    << QStringList{"PronosticoNino34-0712.xlt"} << QStringList{};
  // The earlier configuration writes gamma.txt alone, so there the second file is listed as one
  // that must be absent.
  if (kConfiguration.Earlier)
    QTest::newRow("Test gaussiana") << "TestDistribucionGaussiana" << 2 << false << QStringList{"gamma.txt"}
                                    << QStringList{"serie_gaussiana_test.xlt"};
  else
    QTest::newRow("Test gaussiana") << "TestDistribucionGaussiana" << 2 << false
                                    << QStringList{"gamma.txt", "serie_gaussiana_test.xlt"} << QStringList{};
  QTest::newRow("Ruido rectificado") << "GenerarRuidoRectificado" << 2 << false
                                     << QStringList{"series_ruidorectificado.xls"} << QStringList{};
}

// Runs one command from start to finish in its own directory. Commands that need a model first get
// one identified from the same series in the same window, so these rows also cover two commands
// run one after the other.
void TWindowTest::commandButtons() {
  QFETCH(QString, button);
  QFETCH(int, nseries);
  QFETCH(bool, model);
  QFETCH(QStringList, files);
  QFETCH(QStringList, notFiles);
  TWorkDir dir;
  const QString series = WriteWeeklySeries(dir.file("series.txt"), nseries);
  TWindow w;
  w.form.eArchiSeriesDeDatos->setText(series);
  w.form.eOrdenESHY->setText("2");
  // The predictor's data directory comes from the settings file.
  qunsetenv("TAMBORIL_NINO34_DIR");
  QSettings("tamboril", "tamboril").setValue("Nino34DataDir", QString::fromUtf8(TAMBORIL_SOURCE_DIR "/examples/nino34"));
  int asked = 0;
  // The model is created before OpenDialog1 is replaced, because the replacement answers with the
  // file that this first run writes.
  if (model) {
    w.click("BAnalizar");
    QCOMPARE(w.errors, QStringList());
    w.form.OpenDialog1 = [&] {
      ++asked;
      return dir.file("SintetizadorCEGH.txt");
    };
  }
  w.click(button.toLatin1().constData());
  QCOMPARE(w.errors, QStringList());
  QVERIFY(!QApplication::overrideCursor());
  // Commands without a model must not open the dialog at all; the others must ask exactly once.
  QCOMPARE(asked, model ? 1 : 0);
  for (const QString& f : files) QVERIFY2(dir.has(f), qPrintable(f));
  for (const QString& f : notFiles) QVERIFY2(!dir.has(f), qPrintable(f));
  if (button == "BLeerDatosBasicos") {
    QVERIFY(w.form.LoadedSeries);
    // WriteWeeklySeries() was called with 2 series and the default 10 years, hence 52 * 10 = 520
    // points.
    QCOMPARE(w.form.LoadedSeries->NSeries, 2);
    QCOMPARE(w.form.LoadedSeries->NPoints, 520);
  }
  // The settings store is shared with the other tests, so the entry is taken out again.
  QSettings("tamboril", "tamboril").remove("Nino34DataDir");
}

void TWindowTest::failingCommandShowsMessage_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("fileName");  // "@" = a valid series file
  QTest::addColumn<QString>("order");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("loadedAfter");  // a series loaded before stays loaded
  // With "BAnalizar" and "ESHY" a bad name or order leaves the series loaded earlier in place.
  // "BLeerDatosBasicos" on an unreadable file, the last row, ends with none loaded and reports its
  // own message instead of "Nombre de Archivo Inválido".
  QTest::newRow("empty name") << "BAnalizar" << "" << "1" << QString::fromUtf8("Nombre de Archivo Inválido: ")
                              << true;
  QTest::newRow("missing file") << "BAnalizar" << "no/such.txt" << "1"
                                << QString::fromUtf8("Nombre de Archivo Inválido: no/such.txt") << true;
  QTest::newRow("eshy empty name") << "ESHY" << "" << "1" << QString::fromUtf8("Nombre de Archivo Inválido: ")
                                   << true;
  QTest::newRow("order not a number")
      << "BAnalizar" << "@" << "x"
      << QString::fromUtf8("«Orden del Filtro» debe tener un número entero de al menos 1; tiene «x».") << true;
  QTest::newRow("unreadable file") << "BLeerDatosBasicos" << "no_such.txt" << "1"
                                   << "No puedo abrir el archivo: no_such.txt" << false;
}

// Works in three steps: load a valid series, run the command that must fail, then load the series
// again. The first gives the loadedAfter column something to keep or lose, the last shows that the
// failure left nothing behind that blocks the next command.
void TWindowTest::failingCommandShowsMessage() {
  QFETCH(QString, button);
  QFETCH(QString, fileName);
  QFETCH(QString, order);
  QFETCH(QString, message);
  QFETCH(bool, loadedAfter);
  TWorkDir dir;
  const QString series = WriteWeeklySeries(dir.file("series.txt"), 2);
  TWindow w;
  w.form.eArchiSeriesDeDatos->setText(series);
  w.click("BLeerDatosBasicos");
  // Without a loaded series at this point, the later comparison with loadedAfter would say nothing
  // about the failing command.
  QVERIFY(w.form.LoadedSeries);

  w.form.eArchiSeriesDeDatos->setText(fileName == "@" ? series : fileName);
  w.form.eOrdenDelFiltro->setText(order);
  w.click(button.toLatin1().constData());
  // The whole list is compared, so a second message or a changed wording fails as well.
  QCOMPARE(w.errors, QStringList{message});
  QVERIFY(!QApplication::overrideCursor());
  QCOMPARE(bool(w.form.LoadedSeries), loadedAfter);
  QVERIFY(!dir.has("SintetizadorCEGH.txt"));
  // The result box must still show its initial text; a failed run may not leave a figure there.
  QCOMPARE(w.form.eVarianzaDeLoNoExplicado->text(), QString("????"));

  // The window stays usable.
  w.errors.clear();
  w.form.eArchiSeriesDeDatos->setText(series);
  w.click("BLeerDatosBasicos");
  QCOMPARE(w.errors, QStringList());
  QVERIFY(w.form.LoadedSeries);
}

// One replaceable dialog serves both uses. Its lambda returns the variable "answer" by reference,
// so the test changes the reply between presses without installing a new function.
void TWindowTest::fileDialogs() {
  TWorkDir dir;
  TWindow w;
  QString answer;
  int asked = 0;
  w.form.OpenDialog1 = [&] {
    ++asked;
    return answer;
  };
  w.form.eArchiSeriesDeDatos->setText("previo.txt");
  // Cancel changes nothing.
  w.click("BBuscar");
  QCOMPARE(w.form.eArchiSeriesDeDatos->text(), QString("previo.txt"));
  // A confirmed file puts its full name into the box.
  answer = dir.file("elegido ñ.txt");
  w.click("BBuscar");
  // The chosen file is never created, so this also shows that choosing a name does not require it
  // to exist and that blanks and "ñ" pass unchanged.
  QCOMPARE(w.form.eArchiSeriesDeDatos->text(), answer);
  QCOMPARE(asked, 2);

  // The model dialogs: cancel does nothing at all.
  answer.clear();
  // "Button2" is added only outside the earlier configuration, since there that name belongs to
  // Hurst, which asks for no model.
  std::vector<const char*> modelButtons = {"BTestVarianza"};
  if (!kConfiguration.Earlier) modelButtons.push_back("Button2");
  for (const char* b : modelButtons) {
    asked = 0;
    w.click(b);
    QCOMPARE(asked, 1);
  }
  QCOMPARE(w.errors, QStringList());
  // The test itself writes no file, so an empty directory proves that a cancelled command produced
  // no output.
  QVERIFY(QDir(dir.file("")).entryList(QDir::Files).isEmpty());
}

// The expected rules are those of a form parameter: a blank becomes "+", letters, digits and
// "+-._" stay, and other characters become "%" with two hexadecimal digits per UTF-8 byte. "ó"
// takes two bytes and so gives "%C3%B3"; "~" is escaped to "%7E".
void TWindowTest::urlEncodeParam_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("encoded");
  QTest::newRow("space plus slash and a two-byte letter") << QString::fromUtf8("a b+c/ó") << "a+b+c%2F%C3%B3";
  QTest::newRow("kept as is") << "AZaz09+-._" << "AZaz09+-._";
  QTest::newRow("escaped") << "&#%=?~" << "%26%23%25%3D%3F%7E";
  QTest::newRow("empty") << "" << "";
}

void TWindowTest::urlEncodeParam() {
  QFETCH(QString, text);
  QFETCH(QString, encoded);
  QCOMPARE(UrlEncodeParam(text), encoded);
}

void TWindowTest::helpButton() {
  QList<QUrl> opened;
  // UrlOpener() gives access to the function that opens addresses. Replacing it records each
  // address and keeps a browser from starting.
  UrlOpener() = [&](const QUrl& u) { opened << u; };
  // The part that every address opened by the button shares. The button passes no section, so
  // nothing follows the "#".
  const QString path = "/palmar/ayuda/ayuda.php?hid=tamboril-manualdeusuario&titulo=#";
  TWindow w;

  // The neutral default, then the settings file, then the environment.
  qunsetenv("TAMBORIL_HELP_BASE_URL");
  QSettings("tamboril", "tamboril").remove("HelpBaseURL");
  w.click("Button1");
  QSettings("tamboril", "tamboril").setValue("HelpBaseURL", "http://ayuda.example");
  w.click("Button1");
  // The settings entry is still there at this press, so the third address shows that the
  // environment wins over the settings.
  qputenv("TAMBORIL_HELP_BASE_URL", "https://env.example");
  w.click("Button1");
  // A base ending in "/" gives one slash before the path.
  qputenv("TAMBORIL_HELP_BASE_URL", "http://host/");
  w.click("Button1");
  // The variable has to go before the settings entry with the closing slash can take effect,
  // because the environment would hide it.
  qunsetenv("TAMBORIL_HELP_BASE_URL");
  QSettings("tamboril", "tamboril").setValue("HelpBaseURL", "http://ayuda.example/");
  w.click("Button1");
  QSettings("tamboril", "tamboril").remove("HelpBaseURL");

  // One address per press, in the order pressed: default, settings, environment, environment with
  // a closing slash, settings with a closing slash.
  QCOMPARE(opened.size(), 5);
  QCOMPARE(QString::fromLatin1(opened[0].toEncoded()), "https://ayuda.tamboril.invalid" + path);
  QCOMPARE(QString::fromLatin1(opened[1].toEncoded()), "http://ayuda.example" + path);
  QCOMPARE(QString::fromLatin1(opened[2].toEncoded()), "https://env.example" + path);
  QCOMPARE(QString::fromLatin1(opened[3].toEncoded()), "http://host" + path);
  QCOMPARE(QString::fromLatin1(opened[4].toEncoded()), "http://ayuda.example" + path);
  // Both sources are removed by now, so the default base applies. All three arguments are encoded:
  // "tópico" gives "t%C3%B3pico", "a b" gives "a+b" and "x/y" gives "x%2Fy", the last one after
  // the "#".
  QCOMPARE(HelpTopicURL(QString::fromUtf8("tópico"), "a b", "x/y"),
           QString("https://ayuda.tamboril.invalid/palmar/ayuda/ayuda.php?hid=t%C3%B3pico&titulo=a+b#x%2Fy"));
  QCOMPARE(w.errors, QStringList());
}

void TWindowTest::hooks() {
  TPlanillas bound;
  QVERIFY(bound.Bind(TAMBORIL_PLANILLAS_DIR));
  QVERIFY(bound.HasInicio());
  QVERIFY(bound.HasFinal());
  bound.CallInicio();
  bound.CallFinal();
  // A missing library does not stop the program: the hooks are skipped.
  TPlanillas missing;
  // The result is kept and not required to be false. Whatever Bind() reports, HasInicio() has to
  // agree with it, and both calls below have to return normally.
  const bool loaded = missing.Bind("/nonexistent-dir");
  QCOMPARE(missing.HasInicio(), loaded);
  missing.CallInicio();
  missing.CallFinal();
  QVERIFY(!tamboril::ExecutableDir().empty());
}

// On an X11 desktop the toolkit leaves floating-point flags raised while it
// shows the window; every command must still succeed on its first press.
void TWindowTest::firstPressOnShownWindow_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("file");  // "" = the series is loaded
  QTest::newRow("Crear modelo CEGH") << "BAnalizar" << "SintetizadorCEGH.txt";
  QTest::newRow("Generar Eshy") << "ESHY" << "CEGH_series.txt_LikeESHY_H_1.txt";
  QTest::newRow("Leer datos básicos") << "BLeerDatosBasicos" << "";
  if (!kConfiguration.Earlier) QTest::newRow("Elegir orden") << "BElegirOrden" << "seleccion_orden.xlt";
}

// Unlike commandButtons(), this shows the window and waits until it is exposed before the press.
// Each row has a fresh window, so the button under test is the first one pressed in it.
void TWindowTest::firstPressOnShownWindow() {
  QFETCH(QString, button);
  QFETCH(QString, file);
  TWorkDir dir;
  const QString series = WriteWeeklySeries(dir.file("series.txt"), 2);
  TWindow w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  w.form.eArchiSeriesDeDatos->setText(series);
  // With order 1 the Eshy row needs only its H_1 file.
  w.form.eOrdenESHY->setText("1");
  w.click(button.toLatin1().constData());
  QCOMPARE(w.errors, QStringList());
  if (file.isEmpty())
    QVERIFY(w.form.LoadedSeries);
  else
    QVERIFY2(dir.has(file), qPrintable(file));
}

namespace {
// Calls `step` every few milliseconds while a command runs (the window's
// event loop turns inside progress dialogs and message boxes); after
// `limit` ms it closes every dialog so that a faulty window cannot hang.
class TWatcher {
 public:
  // The limit counts from construction, so a watcher is created just before the command it
  // accompanies. The step runs on the GUI thread, between other events, and can therefore touch
  // widgets directly.
  TWatcher(std::function<void()> step, int limit = 20000) : step_(std::move(step)), limit_(limit) {
    clock_.start();
    timer_.setInterval(10);
    // The lambda uses this object, and the connection ends with timer_, which is a member; it
    // cannot fire after the watcher is gone.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // After the limit the step is no longer called, but the timer goes on, so a dialog that
      // opens later is rejected too at the next tick.
      if (clock_.elapsed() > limit_) {
        timedOut = true;
        for (QWidget* t : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QDialog*>(t); d && d->isVisible()) d->reject();
        return;
      }
      step_();
    });
    timer_.start();
  }
  // Set when the limit was passed. A test checks it after the run, because a run ended by force
  // could otherwise look like a normal end.
  bool timedOut = false;

 private:
  std::function<void()> step_;
  int limit_;
  QElapsedTimer clock_;
  // Declared last and so destroyed first, before the step and the clock that its handler uses.
  QTimer timer_;
};

// Looks through all top-level widgets and not only the active modal one, so a progress dialog
// lying beside or under a message box is found as well.
bool ProgressDialogVisible() {
  for (QWidget* t : QApplication::topLevelWidgets())
    if (qobject_cast<QProgressDialog*>(t) && t->isVisible()) return true;
  return false;
}
}  // namespace

// A model that cannot be read: the message box, with the window's real
// error display, is the active modal window, no progress dialog covers it
// (not even after the dialog's show delay) and its OK closes it.
void TWindowTest::failingLongCommandShowsMessageOnTop() {
  TWorkDir dir;
  // A file that opens normally but holds no model, so the failure comes from reading its content
  // and not from a missing file.
  QFile bad(dir.file("malo.txt"));
  QVERIFY(bad.open(QIODevice::WriteOnly));
  bad.write("esto no es un modelo\r\n");
  bad.close();
  const QString series = WriteWeeklySeries(dir.file("series.txt"), 2);
  // A plain TForm1 is used because TWindow replaces ShowError, and this test needs the message box
  // that the window shows by itself.
  TForm1 form;
  form.OpenDialog1 = [&] { return dir.file("malo.txt"); };
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  QString message;
  bool covered = false, answered = false;
  // An element timer is not valid until it is started, so isValid() also tells whether the message
  // box has been seen yet.
  QElapsedTimer shown;
  TWatcher watcher([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (shown.isValid()) covered = true;  // something else took the top
      return;
    }
    // The clock starts at the first tick that finds the box, so the 900 ms below count from its
    // appearance and not from the start of the command.
    if (!shown.isValid()) shown.start();
    // Longer than the progress dialog waits before it shows itself.
    if (shown.elapsed() < 900) return;
    // The text is read before the button is pressed, since the press closes the box.
    message = box->text();
    covered = covered || ProgressDialogVisible();
    box->buttons().first()->click();
    answered = true;
  });
  form.BTestVarianza->click();
  // The watcher's limit of 20 s is shorter than the 30 s here, so dialogs left open are closed
  // first and the test ends with a failed check instead of hanging.
  QTRY_VERIFY_WITH_TIMEOUT((answered && !form.CommandRunning()) || watcher.timedOut, 30000);
  QVERIFY(!watcher.timedOut);
  QVERIFY(answered);
  QVERIFY(!covered);
  QVERIFY2(!message.isEmpty(), qPrintable(message));
  QVERIFY(!form.findChild<QProgressDialog*>());
  QVERIFY(!QApplication::overrideCursor());

  // The window stays usable.
  QStringList errors;
  // From here on messages are collected, so an unexpected error in the next command fails the
  // comparison and does not open a box that nobody answers.
  form.ShowError = [&](const QString& m) { errors << m; };
  form.eArchiSeriesDeDatos->setText(series);
  QTest::mouseClick(form.BLeerDatosBasicos, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!form.CommandRunning(), 30000);
  QCOMPARE(errors, QStringList());
  QVERIFY(form.LoadedSeries);
}

// "Cancelar" in the window stops the predictor between two steps: while
// it runs the GUI thread's timers keep firing and the command buttons are
// disabled; then no message, no output, and the window usable.
void TWindowTest::cancelStopsLongCommand() {
  TWorkDir dir;
  const QString series = WriteWeeklySeries(dir.file("series.txt"), 2);
  qunsetenv("TAMBORIL_NINO34_DIR");
  QSettings("tamboril", "tamboril").setValue("Nino34DataDir", QString::fromUtf8(TAMBORIL_SOURCE_DIR "/examples/nino34"));
  TWindow w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  bool pressed = false;
  int ticks = 0;
  // Has to exist before click() below, which does not return until the run is over; everything
  // that happens during the run happens in this step.
  TWatcher watcher([&] {
    if (!w.form.CommandRunning() || pressed) return;
    // Ten turns of the GUI thread's event loop during the run, then Cancelar.
    if (++ticks < 10) return;
    // These checks run while the command is working: the command buttons are disabled, and
    // "Cancelar" is the one that must accept a press.
    QVERIFY(!w.form.BPredictorNino34->isEnabled());
    QVERIFY(!w.form.BAnalizar->isEnabled());
    QVERIFY(w.form.BCancelar->isEnabled());
    QCOMPARE(w.form.BCancelar->text().remove('&'), QString("Cancelar"));
    QTest::mouseClick(w.form.BCancelar, Qt::LeftButton);
    pressed = true;
  }, 60000);
  w.click("BPredictorNino34");
  QSettings("tamboril", "tamboril").remove("Nino34DataDir");
  QVERIFY(!watcher.timedOut);
  // Without this check a command that ended before the tenth tick would pass as cancelled although
  // the button was never pressed.
  QVERIFY(pressed);
  QCOMPARE(w.errors, QStringList());
  QVERIFY(!dir.has("PronosticoNino34-0712.xlt"));
  QVERIFY(!w.form.findChild<QProgressDialog*>());
  QVERIFY(!QApplication::overrideCursor());
  // The same window then has to read a series without error, which shows that the cancel request
  // does not carry over to the next command.
  w.form.eArchiSeriesDeDatos->setText(series);
  w.click("BLeerDatosBasicos");
  QCOMPARE(w.errors, QStringList());
  QVERIFY(w.form.LoadedSeries);
}

// The placement rule on the screens users have: 1366 x 768 and 1400 x 900
// with a desktop panel, and a large one where the reference position
// stays.
void TWindowTest::windowFitsScreen_data() {
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<QRect>("available");
  QTest::addColumn<QSize>("least");
  QTest::addColumn<QRect>("placed");
  // The areas left free by the panel: 740 of 768 rows on the first screen, and on the second 872
  // rows that begin at row 28.
  const QRect s1366(0, 0, 1366, 740), s1400(0, 28, 1400, 872), s1920(0, 0, 1920, 1050);
  QTest::newRow("fits: kept") << QRect(539, 125, 1358, 679) << s1920 << QSize(900, 600) << QRect(539, 125, 1358, 679);
  // The frame would end at 539 + 1358 = 1897, beyond 1400, so its left edge goes to 1400 - 1358 =
  // 42. Its lower edge, 125 + 679 = 804, is above 900, so the row stays 125.
  QTest::newRow("1400: moved left") << QRect(539, 125, 1358, 679) << s1400 << QSize(900, 600)
                                    << QRect(42, 125, 1358, 679);
  // Both directions are too long here: 1366 - 1358 = 8 for the left edge and 740 - 730 = 10 for
  // the upper one.
  QTest::newRow("1366: moved left and up") << QRect(539, 125, 1358, 730) << s1366 << QSize(900, 600)
                                           << QRect(8, 10, 1358, 730);
  // At 1500 x 800 the frame is larger than the area in both directions. It is cut to 1366 x 740,
  // which is still above the least size of 900 x 600.
  QTest::newRow("1366: shrunk") << QRect(539, 125, 1500, 800) << s1366 << QSize(900, 600)
                                << QRect(0, 0, 1366, 740);
  // Only the column changes, to 1400 - 903 = 497; the frame already has its least size.
  QTest::newRow("earlier on 1400") << QRect(539, 125, 903, 683) << s1400 << QSize(903, 683)
                                   << QRect(497, 125, 903, 683);
  // The least size of 1000 x 650 wins over an area of 800 x 600. The frame starts at the area's
  // corner and reaches beyond its right and lower edges.
  QTest::newRow("never below least") << QRect(539, 125, 1358, 679) << QRect(0, 0, 800, 600) << QSize(1000, 650)
                                     << QRect(0, 0, 1000, 650);
}

// The first comparison tests FitToScreen() alone with the row's numbers. What follows opens a real
// window and does not use those numbers, so it runs for the first row only.
void TWindowTest::windowFitsScreen() {
  QFETCH(QRect, frame);
  QFETCH(QRect, available);
  QFETCH(QSize, least);
  QFETCH(QRect, placed);
  QCOMPARE(FitToScreen(frame, available, least), placed);

  // The window itself on the screen it opens on (Xvfb runs these tests at
  // 1366 x 768, 1400 x 900 and 1920 x 1080).
  if (QTest::currentDataTag() != QByteArray("fits: kept")) return;
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // Whatever the screen, the checks are made against the area it reports as available, so the same
  // test serves several screen sizes.
  const QRect screen = form.screen()->availableGeometry();
  if (screen.width() < form.minimumWidth() || screen.height() < form.minimumHeight())
    QSKIP("screen smaller than the window's controls");
  // Once the window manager's frame is known the window is placed with it.
  QTRY_VERIFY_WITH_TIMEOUT(screen.contains(form.frameGeometry()), 3000);
  const QRect window = form.frameGeometry();
  QVERIFY2(screen.contains(window), qPrintable(QString("%1x%2+%3+%4 on %5x%6")
                                                   .arg(window.width())
                                                   .arg(window.height())
                                                   .arg(window.x())
                                                   .arg(window.y())
                                                   .arg(screen.width())
                                                   .arg(screen.height())));
  // The client area at its reference place when the frame around it fits.
  if (screen.contains(QRect(QPoint(539, 125), form.size()).marginsAdded(QMargins(8, 40, 8, 8))))
    QTRY_COMPARE(form.geometry().topLeft(), QPoint(539, 125));
  // Every control and the chart panel lie inside the client area.
  for (QWidget* c : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!c->isWindow() && !c->isHidden()) QVERIFY2(form.rect().contains(c->geometry()), qPrintable(c->objectName()));

  // Enlarged, the panel and the summary box take the room; the controls
  // stay where they are.
  if (form.ChartPanel) {
    // The geometries are taken before the resize and serve as the base for the differences below.
    const QRect button = form.BAnalizar->geometry(), panel = form.ChartPanel->geometry();
    const QRect summary = form.lstResumenValidacion->geometry();
    form.resize(form.width() + 120, form.height() + 80);
    QCOMPARE(form.BAnalizar->geometry(), button);
    QCOMPARE(form.ChartPanel->geometry().width(), panel.width() + 120);
    QCOMPARE(form.lstResumenValidacion->geometry().width(), summary.width() + 120);
    // How the extra 80 rows are divided between the panel and the summary is left open; only their
    // sum is fixed. The summary's lower edge must move by the full 80.
    QCOMPARE(form.ChartPanel->geometry().height() + form.lstResumenValidacion->geometry().height(),
             panel.height() + summary.height() + 80);
    QCOMPARE(form.lstResumenValidacion->geometry().bottom(), summary.bottom() + 80);
  }
}

void TWindowTest::threadsSetting() {
  // "Crear modelo CEGH" on the weekly example writes the same bytes with
  // one thread and with four.
  const QString example = QString::fromUtf8(TAMBORIL_SOURCE_DIR "/examples/co2_semanal.txt");
  const QStringList outputs{"SintetizadorCEGH.txt", "series_gaussianas.xlt"};
  // Entry 0 holds the outputs of the run with one thread, entry 1 those with four, each in the
  // order of "outputs".
  std::vector<QList<QByteArray>> written;
  for (int threads : {1, 4}) {
    // Each pass has its own directory, which is removed at the end of the pass. The files are
    // therefore read into memory and not compared on disk.
    TWorkDir dir;
    TWindow w;
    w.form.eArchiSeriesDeDatos->setText(example);
    w.form.eHilos->setValue(threads);
    w.click("BAnalizar");
    QCOMPARE(w.errors, QStringList());
    QList<QByteArray> bytes;
    for (const QString& name : outputs) {
      QFile f(dir.file(name));
      QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
      bytes << f.readAll();
      // Two empty files would be equal, so emptiness is ruled out before the comparison.
      QVERIFY2(!bytes.back().isEmpty(), qPrintable(name));
    }
    written.push_back(bytes);
  }
  for (qsizetype i = 0; i < outputs.size(); ++i)
    QVERIFY2(written[0][i] == written[1][i], qPrintable(outputs[i]));

  // The count is the one the window's context runs its commands on (its
  // error is shown inside the command), for commands that take no
  // identification parameters too.
  TWorkDir dir;
  TWindow w;
  // The value -1 remains if the error handler never runs, which would then fail the comparison
  // with 3.
  int32_t during = -1;
  w.form.ShowError = [&](const QString&) { during = w.form.Context().Threads; };
  w.form.eHilos->setValue(3);
  // A file that does not exist makes the command fail, and the failure is what calls the handler
  // that reads the thread count.
  w.form.eArchiSeriesDeDatos->setText(dir.file("no_such.txt"));
  w.click("BLeerDatosBasicos");
  QCOMPARE(during, 3);
  QCOMPARE(w.form.Context().Pool().Threads(), 3);
}


// A box holding a value the command line refuses: the message names the box
// by its caption, gives its text and the range it takes, and the command
// writes nothing.
void TWindowTest::badBoxValues_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("takes");
  const QString atLeast1 = QString::fromUtf8("un número entero de al menos 1");
  const QString atLeast0 = QString::fromUtf8("un número entero de al menos 0");
  const QString number = QString::fromUtf8("un número (o una expresión que lo dé)");
  // Plain C strings for what does not vary; "takes" is a QString because several rows share one of
  // the texts above.
  struct TRow {
    const char* tag;
    const char* box;
    const char* value;
    const char* button;
    const char* caption;
    QString takes;
  };
  // The values are mostly the nearest ones outside the range: 0 where at least 1 is needed, 101
  // where 100 is the limit. "99999999999" is beyond a 32-bit integer and must be refused, not cut.
  // That row also shows that "ESHY" checks the filter's order besides its own.
  std::vector<TRow> rows = {
      {"hours negative", "eHorasEntreMuestras", "-168", "BAnalizar", "Horas entre muestras", atLeast1},
      {"hours zero", "eHorasEntreMuestras", "0", "BAnalizar", "Horas entre muestras", atLeast1},
      {"order text", "eOrdenDelFiltro", "abc", "BAnalizar", "Orden del Filtro", atLeast1},
      {"overlapping negative", "eOverlapping", "-1", "BAnalizar", "Overlapping", atLeast0},
      {"width too large", "eNDigitosDesformadores", "101", "BAnalizar", "Formato: dígitos",
       QString::fromUtf8("un número entero de 0 a 100")},
      {"threshold text", "eUmbralFiltro", "abc", "BAnalizar", "Filtrar Valores Menores que", number},
      {"week zero", "eSemanaInicioVentanaAnaloga", "0", "BAnalizar", "Semana de inicio para la ventana análoga",
       atLeast1},
      {"eshy order zero", "eOrdenESHY", "0", "ESHY", "Orden de Eshy", atLeast1},
      {"order huge", "eOrdenDelFiltro", "99999999999", "ESHY", "Orden del Filtro", atLeast1},
  };
  // The value 1 is the highest one refused, since the box takes 2 or more. The row depends on the
  // box itself and not on the configuration's age.
  if (kConfiguration.DeformerPointsBox)
    rows.push_back({"deformer points one", "eNP_Deformadores", "1", "BAnalizar", "NP_Deformadores",
                    QString::fromUtf8("un número entero de al menos 2")});
  if (!kConfiguration.Earlier)
    rows.push_back({"order selection hours", "eHorasEntreMuestras", "x", "BElegirOrden", "Horas entre muestras",
                    atLeast1});
  for (const TRow& r : rows)
    QTest::newRow(r.tag) << r.box << r.value << r.button << QString::fromUtf8(r.caption) << r.takes;
}

void TWindowTest::badBoxValues() {
  QFETCH(QString, box);
  QFETCH(QString, value);
  QFETCH(QString, button);
  QFETCH(QString, caption);
  QFETCH(QString, takes);
  TWorkDir dir;
  const QString series = WriteWeeklySeries(dir.file("series.txt"), 2);
  TWindow w;
  w.form.eArchiSeriesDeDatos->setText(series);
  // Found by object name because the row carries a name; all boxes in the table are line edits.
  auto* edit = w.form.findChild<QLineEdit*>(box);
  QVERIFY(edit);
  edit->setText(value);
  w.click(button.toLatin1().constData());
  // The full sentence is rebuilt from the row, for example "«Horas entre muestras» debe tener un
  // número entero de al menos 1; tiene «0».". The three texts are put in by one call of arg(), so
  // a "%" in one of them is not taken for a place marker.
  QCOMPARE(w.errors, QStringList{QString::fromUtf8("«%1» debe tener %2; tiene «%3».").arg(caption, takes, value)});
  // The input must be the only file left: the refusal has to come before the command creates any
  // output.
  QCOMPARE(QDir(dir.file("")).entryList(QDir::Files), QStringList{"series.txt"});
}

// Choosing a series file puts its hours between samples into the box (a
// monthly file: 730) and, for a monthly file with the default pooling
// width, the advice on it; the user may still change the box.
void TWindowTest::seriesFileSetsHours() {
  TWorkDir dir;
  TWindow w;
  QString answer = QString::fromUtf8(TAMBORIL_SOURCE_DIR "/examples/nino_mensual.txt");
  // Captures "answer" by reference, so the later assignment changes what the next press of
  // "BBuscar" chooses.
  w.form.OpenDialog1 = [&] { return answer; };
  w.click("BBuscar");
  QCOMPARE(w.form.eArchiSeriesDeDatos->text(), answer);
  QCOMPARE(w.form.eHorasEntreMuestras->text(), QString("730"));
  if (w.form.lstResumenValidacion)
    QVERIFY(w.form.lstResumenValidacion->toPlainText().contains(QString::fromUtf8("cubre más de un cuarto del ciclo")));
  answer = WriteWeeklySeries(dir.file("semanal.txt"), 2);
  w.click("BBuscar");
  QCOMPARE(w.form.eHorasEntreMuestras->text(), QString("168"));
  // A file name typed into the box, then Enter, is chosen too; the user's
  // own hours stay while the file does not change.
  w.form.eArchiSeriesDeDatos->setText(QString::fromUtf8(TAMBORIL_SOURCE_DIR "/examples/nino_mensual.txt"));
  QTest::keyClick(w.form.eArchiSeriesDeDatos, Qt::Key_Return);
  QCOMPARE(w.form.eHorasEntreMuestras->text(), QString("730"));
  // The value differs from the file's 730, so the check after the second Enter can tell a kept
  // value from one read again.
  w.form.eHorasEntreMuestras->setText("720");
  QTest::keyClick(w.form.eArchiSeriesDeDatos, Qt::Key_Return);
  QCOMPARE(w.form.eHorasEntreMuestras->text(), QString("720"));
  // The dialog still answers with the weekly file. As that is a different file from the one in the
  // box, the user's 720 gives way to 168.
  w.click("BBuscar");
  QCOMPARE(w.form.eHorasEntreMuestras->text(), QString("168"));
  // The advice belongs to the monthly file and must be gone once the weekly one is chosen. The
  // summary box is null in the earlier configuration.
  if (w.form.lstResumenValidacion)
    QVERIFY(!w.form.lstResumenValidacion->toPlainText().contains("Aviso"));
}

// Tab leaves every box (its text unchanged); every box has an accessible
// name and every label a buddy; command buttons carry distinct mnemonics;
// Enter and Space press the focused button.
void TWindowTest::keyboardAndNames() {
  TWindow w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  // A widget can receive the keyboard focus only in the active window, so this comes before any
  // setFocus().
  QApplication::setActiveWindow(&w.form);
  QList<QWidget*> boxes;
  // A spin box contains a line edit of its own. It is left out here, and the spin box itself is
  // added below.
  for (QLineEdit* e : w.form.findChildren<QLineEdit*>())
    if (!e->parentWidget()->inherits("QAbstractSpinBox")) boxes << e;
  for (QPlainTextEdit* t : w.form.findChildren<QPlainTextEdit*>()) boxes << t;
  boxes << w.form.eHilos;
  for (QWidget* b : boxes) {
    QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
    // A box that is disabled or hidden still needs its accessible name, checked above, but cannot
    // take the focus.
    if (!b->isEnabled() || !b->isVisible()) continue;
    b->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY2(b->hasFocus(), qPrintable(b->objectName()));
    const QString before = qobject_cast<QLineEdit*>(b) ? qobject_cast<QLineEdit*>(b)->text()
                           : qobject_cast<QPlainTextEdit*>(b) ? qobject_cast<QPlainTextEdit*>(b)->toPlainText()
                                                              : QString();
    // The key goes to the widget that really has the focus, which need not be the box itself. A
    // text edit that took Tab as input would keep the focus and gain a tab character; both are
    // checked below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY2(!b->hasFocus(), qPrintable(b->objectName()));
    if (auto* t = qobject_cast<QPlainTextEdit*>(b)) QCOMPARE(t->toPlainText(), before);
    if (auto* e = qobject_cast<QLineEdit*>(b)) QCOMPARE(e->text(), before);
  }
  for (QLabel* l : w.form.findChildren<QLabel*>()) {
    // A note beside the order box, and the chart panel's own captions.
    if (l->objectName() == "Label2" || (w.form.ChartPanel && w.form.ChartPanel->isAncestorOf(l))) continue;
    QVERIFY2(l->buddy(), qPrintable(l->objectName()));
  }
  // Letters are stored in lower case because a mnemonic does not distinguish case. A repeated
  // letter is stored once, so the set is then smaller than the count and the comparison below
  // fails.
  QSet<QChar> keys;
  int mnemonics = 0;
  for (QPushButton* b : w.form.findChildren<QPushButton*>()) {
    // The help button shows only "?" and has no letter to mark.
    if (b == w.form.BAyuda) continue;
    const int amp = b->text().indexOf('&');
    // There must be an "&" with a character after it; the next line reads that character.
    QVERIFY2(amp >= 0 && amp + 1 < b->text().size(), qPrintable(b->objectName()));
    keys << b->text().at(amp + 1).toLower();
    ++mnemonics;
  }
  QCOMPARE(int(keys.size()), mnemonics);
  // Enter and Space on the focused "Buscar" button open the file dialog.
  int asked = 0;
  w.form.OpenDialog1 = [&] {
    ++asked;
    return QString();
  };
  w.form.BBuscar->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(w.form.BBuscar->hasFocus());
  QTest::keyClick(w.form.BBuscar, Qt::Key_Return);
  QCOMPARE(asked, 1);
  QTest::keyClick(w.form.BBuscar, Qt::Key_Space);
  QCOMPARE(asked, 2);
}

// Each command clears the summary and shows what it did: Test varianza's
// figures, the files written with the output folder; an analysis with no
// series file is a message, not silence.
void TWindowTest::commandSummary() {
  TWorkDir dir;
  const QString series = WriteWeeklySeries(dir.file("series.txt"), 2);
  TWindow w;
  w.form.eArchiSeriesDeDatos->setText(series);
  // For each analysis an empty name gives the first message and a missing file adds the second, so
  // the list has two entries. It is cleared at the start of each turn.
  for (const char* analysis : {kHurst, kAutoco, kH2f}) {
    w.errors.clear();
    w.form.eArchiSeriesDeDatos->setText("");
    w.click(analysis);
    QCOMPARE(w.errors, QStringList{QString::fromUtf8("Nombre de Archivo Inválido: ")});
    w.form.eArchiSeriesDeDatos->setText(dir.file("falta.txt"));
    w.click(analysis);
    QCOMPARE(w.errors.size(), 2);
    QVERIFY(w.errors.back().endsWith("falta.txt"));
  }
  if (kConfiguration.Earlier) return;
  // The loop above leaves two messages in the list, which would fail the comparisons that follow.
  w.errors.clear();
  w.form.eArchiSeriesDeDatos->setText(series);
  w.form.eOrdenESHY->setText("1");
  // Commands that showed no sign of having run.
  const struct {
    // "name" is the caption as the summary shows it, and "file" one output to look for, or null
    // where no name is checked.
    const char* button;
    const char* name;
    const char* file;
  } quiet[] = {{"ESHY", "Generar Eshy", "series.txtserie_LikeESHY_H_1.txt"},
               {"GenerarRuidoRectificado", "Genera Ruido Rectificado y Filtrado  (para analizar)",
                "series_ruidorectificado.xls"},
               {"TestDistribucionGaussiana", "Test Distribución Gaussiana (Gamma en un archivo, para verificaci",
                nullptr}};
  for (const auto& q : quiet) {
    w.click(q.button);
    QCOMPARE(w.errors, QStringList());
    const QString text = w.form.lstResumenValidacion->toPlainText();
    QVERIFY2(text.contains(QString::fromUtf8(q.name) + ": terminado."), qPrintable(text));
    QVERIFY2(text.contains(QString::fromUtf8("Archivos escritos en ")) || text.contains("Archivo"), qPrintable(text));
    // The summary lists each file on its own line after two blanks; searching with the line break
    // and the blanks keeps a mention elsewhere in the text from passing.
    if (q.file) QVERIFY2(text.contains(QString("\n  ") + q.file), qPrintable(text));
  }
  w.click("BAnalizar");
  QCOMPARE(w.errors, QStringList());
  QString summary = w.form.lstResumenValidacion->toPlainText();
  QVERIFY2(summary.contains("Crear modelo CEGH: terminado."), qPrintable(summary));
  QVERIFY2(summary.contains(QString::fromUtf8("Archivos escritos en %1:").arg(QDir::currentPath())),
           qPrintable(summary));
  QVERIFY(summary.contains("\n  SintetizadorCEGH.txt"));
  w.form.OpenDialog1 = [&] { return dir.file("SintetizadorCEGH.txt"); };
  w.click("BTestVarianza");
  QCOMPARE(w.errors, QStringList());
  summary = w.form.lstResumenValidacion->toPlainText();
  // The text has to begin with this command's line, which it could not do if the summary of
  // "BAnalizar" were still there. The last check below looks for a remainder of it as well.
  QVERIFY2(summary.startsWith("Test varianza Ax+Br: terminado."), qPrintable(summary));
  QVERIFY2(summary.contains(QString::fromUtf8("#Varianza de las series sintéticas.")), qPrintable(summary));
  QVERIFY(!summary.contains("SintetizadorCEGH.txt"));
}

// "Crear modelo CEGH" on five hourly series of 30 years: while it runs a
// timer of the GUI thread keeps firing; Cancelar stops it, with no message,
// no model and no temporary file left.
void TWindowTest::cancelIdentifyLeavesNoTemporary() {
  TWorkDir dir;
  // 30 years of 8760 hours make 262800 rows.
  const int ns = 5, n = 262800;
  {
    // The block closes the file at its end, so all data is on disk before the window opens it.
    QFile f(dir.file("horaria.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray t = "VERSION_FORMATO_SERIES:\t2\r\n5\r\n1980\t1\t1\t0\t0\t0\r\n 1.00000000000000E+000\r\n";
    t += QByteArray::number(n) + "\r\n8760\r\nxxxxx\r\nA\tB\tC\tD\tE\r\n";
    uint32_t seed = 7;
    for (int j = 1; j <= n; ++j) {
      t += QByteArray::number(j);
      for (int i = 0; i < ns; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The factor 0.000717 is about 2 * pi / 8760, so the first series has a period of one year
        // and the next ones half a year, a third and so on. The noise uses the upper 12 bits of
        // the seed: divided by 4096 they lie in [0, 1).
        t += '\t' + QByteArray::number(50 + 10 * std::sin(j * 0.000717 * (i + 1)) + (seed >> 20) / 4096.0, 'f', 3);
      }
      t += "\r\n";
    }
    f.write(t);
  }
  TWindow w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  w.form.eArchiSeriesDeDatos->setText(dir.file("horaria.txt"));
  // The text is put into the file box by program, so the hours are set here to match the header's
  // one hour.
  w.form.eHorasEntreMuestras->setText("1");
  w.form.eOverlapping->setText("1");
  w.form.eHilos->setValue(1);
  int ticks = 0;
  QTimer tick;
  tick.setInterval(20);
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start();
  // TWindow::click() is not used because it would wait for the end of the run, and the checks
  // below need it in progress.
  QTest::mouseClick(w.form.BAnalizar, Qt::LeftButton);
  QVERIFY(w.form.CommandRunning());
  QVERIFY(!w.form.BAnalizar->isEnabled());
  // Three ticks show that the GUI thread keeps handling events; the next check makes sure that the
  // run was still going by then.
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 20000);
  QVERIFY(w.form.CommandRunning());
  QTest::mouseClick(w.form.BCancelar, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!w.form.CommandRunning(), 120000);
  QCOMPARE(w.errors, QStringList());
  QVERIFY(w.form.BAnalizar->isEnabled());
  QVERIFY(!dir.has("SintetizadorCEGH.txt"));
  // The input file is still in the directory, so the names are tested one by one instead of
  // expecting an empty list.
  for (const QString& f : QDir(dir.file("")).entryList(QDir::Files))
    QVERIFY2(!tamboril::IsTemporaryFileName(f.toStdString()), qPrintable(f));
  QVERIFY(w.form.lstResumenValidacion == nullptr ||
          w.form.lstResumenValidacion->toPlainText().contains("Crear modelo CEGH: cancelado."));

  // Closing the window during a run stops it: the window goes once the
  // run has ended, leaving neither the model nor a temporary file.
  QTest::mouseClick(w.form.BAnalizar, Qt::LeftButton);
  QVERIFY(w.form.CommandRunning());
  // The window disappears at once, while the run may take a while to notice; form must stay alive
  // until CommandRunning() is false.
  w.form.close();
  QVERIFY(!w.form.isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!w.form.CommandRunning(), 120000);
  QVERIFY(!w.form.isVisible());
  QCOMPARE(w.errors, QStringList());
  QVERIFY(!dir.has("SintetizadorCEGH.txt"));
  for (const QString& f : QDir(dir.file("")).entryList(QDir::Files))
    QVERIFY2(!tamboril::IsTemporaryFileName(f.toStdString()), qPrintable(f));
}

// What the window keeps: the series file, every box, the output folder
// and the geometry come back in the next window of this configuration.
void TWindowTest::settingsRestored() {
  TWorkDir dir;
  QDir().mkdir(dir.file("salida"));
  // Declared outside the block because the second window is compared with the size given to the
  // first.
  QRect placed;
  {
    // The inner block ends the first window before the second is created, so the values can reach
    // the second one only through the stored settings.
    TWindow w;
    w.form.RestoreSettings();
    w.form.eArchiSeriesDeDatos->setText(dir.file("serie.txt"));
    w.form.eHorasEntreMuestras->setText("730");
    w.form.eOrdenESHY->setText("3");
    w.form.cbFiltroCiclico->setChecked(true);
    w.form.cbFiltrarMenores->setChecked(false);
    w.form.lstAniosAnalogos->setPlainText("1950 1960");
    w.form.eHilos->setValue(3);
    w.form.FolderDialog = [&] { return dir.file("salida"); };
    w.click("BCarpetaSalida");
    // Somewhat larger than the least the controls need (it fits 1400 x 900).
    placed = QRect(QPoint(20, 40), w.form.minimumSize() + QSize(30, 20));
    w.form.setGeometry(placed);
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.form.close();  // keeps them
  }
  TWindow w;
  QCOMPARE(w.form.eHorasEntreMuestras->text(), QString("168"));  // not before RestoreSettings
  w.form.RestoreSettings();
  QCOMPARE(w.form.eArchiSeriesDeDatos->text(), dir.file("serie.txt"));
  QCOMPARE(w.form.eHorasEntreMuestras->text(), QString("730"));
  QCOMPARE(w.form.eOrdenESHY->text(), QString("3"));
  QVERIFY(w.form.cbFiltroCiclico->isChecked());
  QVERIFY(!w.form.cbFiltrarMenores->isChecked());
  QCOMPARE(w.form.lstAniosAnalogos->toPlainText(), QString("1950 1960"));
  QCOMPARE(w.form.eHilos->value(), 3);
  QCOMPARE(w.form.eCarpetaSalida->text(), dir.file("salida"));
  // The folder must reach the context that the commands use, not just the box that shows it.
  QCOMPARE(QString::fromStdString(w.form.Context().OutputDir), dir.file("salida"));
  QCOMPARE(w.form.eVarianzaDeLoNoExplicado->text(), QString("????"));  // a result, not kept
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  // The kept size where it fits the screen (with a frame around it).
  if (w.form.screen()->availableGeometry().contains(placed.marginsAdded(QMargins(8, 40, 8, 8))))
    QTRY_COMPARE(w.form.size(), placed.size());
}

// The output folder chosen in the window receives the outputs; the window
// shows it, and the summary names it.
void TWindowTest::outputFolder() {
  TWorkDir dir;
  const QString series = WriteWeeklySeries(dir.file("series.txt"), 2);
  QDir().mkdir(dir.file("salida"));
  TWindow w;
  // TWorkDir made the temporary directory current before the window was built, so that is the
  // folder shown at first.
  QCOMPARE(w.form.eCarpetaSalida->text(), QDir::currentPath());
  int asked = 0;
  QString answer;
  w.form.FolderDialog = [&] {
    ++asked;
    return answer;
  };
  w.click("BCarpetaSalida");  // cancelled: unchanged
  QCOMPARE(w.form.eCarpetaSalida->text(), QDir::currentPath());
  answer = dir.file("salida");
  w.click("BCarpetaSalida");
  QCOMPARE(asked, 2);
  QCOMPARE(w.form.eCarpetaSalida->text(), answer);
  w.form.eArchiSeriesDeDatos->setText(series);
  w.click(kHurst);
  QCOMPARE(w.errors, QStringList());
  // Both checks are needed: the file must be in the chosen folder, and no copy may appear in the
  // current directory.
  QVERIFY(QFileInfo::exists(dir.file("salida/hurst.xlt")));
  QVERIFY(!dir.has("hurst.xlt"));
  if (w.form.lstResumenValidacion)
    QVERIFY(w.form.lstResumenValidacion->toPlainText().contains(QString::fromUtf8("Archivos escritos en %1:").arg(answer)));
}

// The file dialogs are titled in Spanish and filtered for what they ask.
void TWindowTest::dialogTitles() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QStringList seen;
  // Each dialog runs its own event loop inside click(), so only a timer that fires within that
  // loop can close it.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) {
        // The title and the filters are joined into one string, so one comparison below covers
        // both. After reject() the dialog is no longer visible and the next tick does not record
        // it again.
        seen << d->windowTitle() + " | " + d->nameFilters().join(";;");
        d->reject();
      }
  });
  closer.start();
  // The default dialogs, each cancelled as soon as it shows.
  form.BBuscar->click();
  // A cancelled model dialog must not start the command, which the last check confirms.
  form.BTestVarianza->click();
  QCOMPARE(seen.size(), 2);
  QVERIFY2(seen[0].startsWith(QString::fromUtf8("Abrir archivo de series de datos | Archivos de series (*.txt)")),
           qPrintable(seen[0]));
  QVERIFY2(seen[1].startsWith(QString::fromUtf8("Abrir modelo CEGH | Modelos CEGH (*.txt)")), qPrintable(seen[1]));
  QVERIFY(!form.CommandRunning());
}

// An output folder that cannot be written: the message says so and names
// the folder, before the file the command could not open.
void TWindowTest::readOnlyOutputFolder() {
  TWorkDir dir;
  const QString series = WriteWeeklySeries(dir.file("series.txt"), 2);
  QDir().mkdir(dir.file("solo_lectura"));
  // Read and execute permission let the owner enter and list the folder but not create files in
  // it.
  QFile::setPermissions(dir.file("solo_lectura"), QFile::ReadOwner | QFile::ExeOwner);
  // A superuser is not held back by these permissions, so the command would succeed and there
  // would be no message to test.
  if (QFileInfo(dir.file("solo_lectura")).isWritable()) QSKIP("a superuser writes in every folder");
  TWindow w;
  w.form.SetOutputFolder(dir.file("solo_lectura"));
  w.form.eArchiSeriesDeDatos->setText(series);
  w.click("BAnalizar");
  QCOMPARE(w.errors.size(), 1);
  QVERIFY2(w.errors[0].startsWith(QString::fromUtf8("No puedo escribir en la carpeta de salida %1").arg(dir.file("solo_lectura"))),
           qPrintable(w.errors[0]));
  // The write permission comes back before TWorkDir is destroyed and removes the directory with
  // its contents.
  QFile::setPermissions(dir.file("solo_lectura"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Supplies main(), which creates the application object and runs the test class. The include after
// it brings in the meta-object code, needed here because a class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_MAIN(TWindowTest)
#include "window_test.moc"
