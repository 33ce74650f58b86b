// main_window: the window's construction: its caption and icon, and the
// controls with their captions, initial texts and handlers.
#include "app/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/box_checks.h"
#include "app/chart_panel.h"
#include "app/command_worker.h"
#include "core/configuration.h"
#include "core/gap_threshold.h"
#include "text/number_format.h"

#include <algorithm>
#include <cmath>

using tamboril::kConfiguration;

const char* const kTForm1Caption =
    "Tamboril - Identificador de modelos CEGH -  ( Palmar )( Quebracho ) ";

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// Draws the same picture once per size instead of shrinking one bitmap, so outlines stay sharp at
// small sizes. Later shapes cover earlier ones, so the order of the drawing calls matters.
QIcon TamborilIcon() {
  // A drum seen from slightly above: body, red hoops, skin, two sticks.
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates below are on a 64 x 64 grid. At size 16 the factor is 0.25, so the body's
    // sides at x = 10 and 54 land on 2.5 and 13.5, and a pen of width 3 becomes 0.75 wide.
    p.scale(size / 64.0, size / 64.0);
    QPainterPath body;
    body.moveTo(10, 24);
    body.lineTo(10, 48);
    // Qt measures angles counter-clockwise from three o'clock. Starting at 180 the arc begins at
    // (10, 48), where the line above ended, and sweeps through the bottom to (54, 48).
    body.arcTo(QRectF(10, 40, 44, 16), 180, 180);
    body.lineTo(54, 24);
    body.closeSubpath();
    p.setPen(QPen(QColor(0x5a, 0x32, 0x14), 2));
    p.setBrush(QColor(0xc8, 0x8a, 0x4a));
    p.drawPath(body);
    p.setPen(QPen(QColor(0x8a, 0x1c, 0x1c), 3));
    p.drawLine(QPointF(12, 30), QPointF(24, 50));
    p.drawLine(QPointF(24, 31), QPointF(38, 51));
    p.drawLine(QPointF(38, 31), QPointF(52, 49));
    p.setPen(QPen(QColor(0x5a, 0x32, 0x14), 2));
    p.setBrush(QColor(0xf4, 0xe9, 0xd0));
    // The ellipse is centred on y = 24, the height of the body's upper corners, and hides the
    // straight top edge of the body.
    p.drawEllipse(QRectF(10, 16, 44, 16));
    p.setPen(QPen(QColor(0x3a, 0x24, 0x10), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 22), QPointF(6, 4));
    p.drawLine(QPointF(42, 22), QPointF(58, 4));
    // p lives until the end of the loop body, so painting is ended by hand before the icon takes
    // the pixmap.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

// context_ is a reference bound to *ownContext_, which works only because ownContext_ is declared
// before context_ in the class: members are initialised in declaration order. Swapping the
// declarations would bind the reference through a null pointer.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ownContext_(std::make_unique<tamboril::TCommandContext>()), context_(*ownContext_) {
  // The commands run on a worker thread: the user's formats of this one
  // go with them.
  ownContext_->Formats = tamboril::FormatSettings();
  Init();
}

// Here ownContext_ stays null and the caller keeps ownership of the context.
TForm1::TForm1(tamboril::TCommandContext& context, QWidget* parent) : QWidget(parent), context_(context) { Init(); }

// Shared by both constructors. The order matters: the worker and timer exist before the controls,
// the controls must exist before LayoutControls places them, and PlaceOnScreen comes last because
// it works on the laid-out window. The dialog functions capture only this and read the members
// when called, so they may be set before the controls are created.
void TForm1::Init() {
  setObjectName("Form1");
  setWindowTitle(U(kTForm1Caption));
  setWindowIcon(TamborilIcon());
  ShowError = [this](const QString& message) {
    QMessageBox::critical(this, QApplication::applicationName(), message);
  };
  // The title and filter are read when the dialog opens, so they have to be set before each call.
  OpenDialog1 = [this]() { return QFileDialog::getOpenFileName(this, dialogTitle_, QString(), dialogFilter_); };
  FolderDialog = [this]() {
    return QFileDialog::getExistingDirectory(this, U("Carpeta de salida"), eCarpetaSalida->text());
  };
  // Kept before LayoutControls runs, since that may reduce the window's font; later layouts can
  // start again from the user's own size.
  userFont_ = font();
  worker_ = new TCommandWorker(context_, this);
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(100);
  // Polls the worker ten times a second while the timer runs; the timer is only prepared here, not
  // started.
  connect(progressTimer_, &QTimer::timeout, this, [this] {
    // The fraction the command last reported (busy until the first).
    const double f = worker_->Progress();
    if (f < 0) return;
    // A maximum of 0 is Qt's busy indicator. The first real fraction switches the bar to
    // thousandths, after which 0.4567 shows as 457 and anything above 1 stays at 1000.
    if (pbProgreso->maximum() == 0) pbProgreso->setRange(0, 1000);
    pbProgreso->setValue(int(std::lround(std::clamp(f, 0.0, 1.0) * 1000)));
  });
  CreateControls();
  LayoutControls();
  PlaceOnScreen();
}

// The worker is also a child of the window, so Qt would delete it anyway, but only in the base
// class destructor, when TForm1's own members are already gone. Deleting it here takes it off the
// child list, so it is not deleted twice.
TForm1::~TForm1() {
  // A command still running is stopped before the members it uses go.
  delete worker_;
  worker_ = nullptr;
}

// Builds the controls through small helpers that set the text and the objectName, and for buttons
// connect the handler. Positions are left to LayoutControls. Controls that the configuration
// leaves out keep their null pointers, so code that uses them must test the pointer or the same
// configuration flag.
void TForm1::CreateControls() {
  auto label = [](QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(U(text), parent);
    l->setObjectName(name);
    // Without this QLabel guesses the format and could treat a text that looks like markup as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  auto edit = [](QWidget* parent, const char* name, const char* text) {
    auto* e = new QLineEdit(U(text), parent);
    e->setObjectName(name);
    return e;
  };
  auto button = [this](QWidget* parent, const char* name, const char* text, void (TForm1::*handler)()) {
    auto* b = new QPushButton(U(text), parent);
    b->setObjectName(name);
    // Enter, like Space, presses the focused button.
    b->setAutoDefault(true);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  auto check = [](QWidget* parent, const char* name, const char* text, bool checked) {
    auto* c = new QCheckBox(U(text), parent);
    c->setObjectName(name);
    c->setChecked(checked);
    return c;
  };

  // Creation order is the tab order, the order of the reference layout.
  BBuscar = button(this, "BBuscar", "&Buscar Archivo de Series de Datos", &TForm1::BBuscarClick);
  LArchiSeries = label(this, "LArchiSeries", "Archivo de series:");
  eArchiSeriesDeDatos = edit(this, "eArchiSeriesDeDatos", "");
  BAyuda = button(this, "Button1", "?", &TForm1::Button1Click);
  LOrdenFiltro = label(this, "LOrdenFiltro", "Orden del Filtro:");
  eOrdenDelFiltro = edit(this, "eOrdenDelFiltro", "1");
  LPasosDeMemoria = label(this, "Label2", "(Cantidad de pasos de memoria del Filtro Linea)");
  LOverlapping = label(this, "Label3", "Overlapping");
  eOverlapping = edit(this, "eOverlapping", kConfiguration.DefaultOverlapping);
  LTraslapping = label(this, "Label7", "Traslapping:");
  eTraslapping = edit(this, "eTraslapping", "0");
  LNPuntosPorMiniCiclo = label(this, "Label8", "NPuntosPorMiniciclo:");
  eNPuntosPorMiniCiclo = edit(this, "eNPuntosPorMiniCiclo", "0");
  if constexpr (kConfiguration.DeformerPointsBox) {
    eNP_DeformadoresLabel = label(this, "eNP_DeformadoresLabel", "NP_Deformadores:");
    eNP_Deformadores = edit(this, "eNP_Deformadores", "200");
    eNP_DeformadoresLabel->setBuddy(eNP_Deformadores);
  }
  LHorasEntreMuestras = label(this, "Label1", "Horas entre muestras:");
  eHorasEntreMuestras = edit(this, "eHorasEntreMuestras", "168");
  cbFiltrarMenores = check(this, "cbFiltrarMenores", "Filtrar Valores Menores que:", true);
  eUmbralFiltro = edit(this, "eUmbralFiltro", tamboril::kDefaultGapThresholdText);
  if constexpr (kConfiguration.GaussThresholdBox) {
    cb_FiltrarAlGaussianizar =
        check(this, "cb_FiltrarAlGaussianizar", "Filtrar al Gaussinizar menores que:", false);
    eUmbralAlGaussianizar = edit(this, "eUmbralAlGaussianizar", "10");
  }
  if constexpr (kConfiguration.RepairCovarianceBox)
    cbRepararCovarianza = check(this, "cbRepararCovarianza", "Reparar covarianza no definida positiva", false);
  cbFiltroCiclico = check(this, "cbFiltroCiclico", "Filtro Lineal VARIABLE", false);
  LFormato = label(this, "Label9", "Formato:");
  eNDigitosDesformadores = edit(this, "eNDigitosDesformadores", "8");
  LSeparadorFormato = label(this, "Label10", ":");
  eNDecimalesDesformadores = edit(this, "eNDecimalesDesformadores", "3");
  LHilos = label(this, "LHilos", "Hilos:");
  eHilos = new QSpinBox(this);
  eHilos->setObjectName("eHilos");
  eHilos->setRange(0, 4096);
  eHilos->setValue(0);
  eHilos->setSpecialValueText(U("todos"));
  eHilos->setToolTip(U("Hilos que usan los comandos; «todos» usa todos los núcleos de la máquina. "
                       "Los resultados son los mismos con cualquier número de hilos."));
  LHilos->setBuddy(eHilos);
  BAnalizar = button(this, "BAnalizar", "&Crear modelo CEGH", &TForm1::BAnalizarClick);
  // Both branches fill the same three pointers, so the rest of the window need not know which one
  // ran. "Button2" is also the objectName of BWeibullizar below, so this flag and WeibullCommand
  // must not both be on if lookups by name are to stay unique.
  if constexpr (kConfiguration.NumberedAnalysisButtons) {
    btHurst = button(this, "Button2", "H&urst", &TForm1::Button2Click);
    btAutoco = button(this, "Button3", "&Autoco", &TForm1::Button3Click);
    btH2f = button(this, "Button4", "H&2(f)", &TForm1::Button4Click);
  } else {
    btHurst = button(this, "btHurst", "H&urst", &TForm1::btHurstClick);
    btAutoco = button(this, "btAutoco", "&Autoco", &TForm1::btAutocoClick);
    btH2f = button(this, "btH2f", "H&2(f)", &TForm1::btH2fClick);
  }

  // Where the outputs go; the current directory unless the user chose.
  BCarpetaSalida = button(this, "BCarpetaSalida", "Carpeta &de salida...", &TForm1::BCarpetaSalidaClick);
  eCarpetaSalida = edit(this, "eCarpetaSalida", "");
  // The folder cannot be typed, only shown and copied; it changes through the button's dialog or
  // from code.
  eCarpetaSalida->setReadOnly(true);
  eCarpetaSalida->setAccessibleName(U("Carpeta de salida"));
  eCarpetaSalida->setText(QDir::currentPath());

  // The running command's progress and its Cancelar (Escape too).
  pbProgreso = new QProgressBar(this);
  pbProgreso->setObjectName("pbProgreso");
  pbProgreso->setRange(0, 1000);
  pbProgreso->setValue(0);
  pbProgreso->setEnabled(false);
  pbProgreso->setAccessibleName(U("Progreso"));
  BCancelar = button(this, "BCancelar", "Ca&ncelar", &TForm1::BCancelarClick);
  BCancelar->setEnabled(false);
  // The shortcut calls the handler directly and not through the button, so it fires even while
  // BCancelar is disabled. BCancelarClick must therefore accept being called with no command
  // running.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TForm1::BCancelarClick);

  rbg_calculoB = new QGroupBox(U("Cálculo de B"), this);
  rbg_calculoB->setObjectName("rbg_calculoB");
  rbg_calculoBItems = new QButtonGroup(rbg_calculoB);
  auto* rbgLayout = new QVBoxLayout(rbg_calculoB);
  const char* const items[] = {"Algebraica + Cholesky", "Rudio + Grand Smith", "Ruido + Cholesky"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(U(items[i]), rbg_calculoB);
    r->setObjectName(QString("rbg_calculoB_%1").arg(i));
    // The id is the item's index, which lets button(0) below and any later checkedId() work with
    // the positions in items.
    rbg_calculoBItems->addButton(r, i);
    rbgLayout->addWidget(r);
  }
  rbgLayout->addStretch(1);
  rbg_calculoBItems->button(0)->setChecked(true);
  // Nothing in the program enables it: the window always passes item 0.
  rbg_calculoB->setEnabled(false);

  LVarianzaDeLoNoExplicado = label(this, "Label4", "Varianza de lo no expllicado: ");
  eVarianzaDeLoNoExplicado = edit(this, "eVarianzaDeLoNoExplicado", "????");
  LAniosAnalogos = label(this, "Label5", "Lista de años análogos separados por coma  o espacio.");
  cbAniosAnalogos = check(this, "cbAniosAnalogos", "Usaro sólo los años análgos", false);
  lstAniosAnalogos = new QPlainTextEdit(this);
  lstAniosAnalogos->setObjectName("lstAniosAnalogos");
  lstAniosAnalogos->setPlainText(U(tamboril::kDefaultAnalogYears));
  // Tab moves on to the next control, as from every other box.
  lstAniosAnalogos->setTabChangesFocus(true);
  LSemanaInicioVentanaAnaloga = label(this, "Label6", "Semana de inicio para la ventana análoga:");
  eSemanaInicioVentanaAnaloga = edit(this, "eSemanaInicioVentanaAnaloga", "27");
  if constexpr (kConfiguration.WeibullCommand)
    BWeibullizar = button(this, "Button2", "Leer_CEGH_y_&Weibullizar", &TForm1::Button2Click);

  gbAuxiliares = new QGroupBox(U("Experimental/Auxiliares - (para uso de desarrolladores)-"), this);
  gbAuxiliares->setObjectName("GroupBox1");
  // The auxiliary controls are children of the group box, not of the window: their positions are
  // relative to it, and hiding or disabling the box affects them all.
  QWidget* g = gbAuxiliares;
  BCalcularPromediosMensuales = button(g, "BCalcularPromediosMensuales", "Calcular &promedios mensuales",
                                       &TForm1::BCalcularPromediosMensualesClick);
  BTestVarianza = button(g, "BTestVarianza", "&Test varianza Ax+Br", &TForm1::BTestVarianzaClick);
  BPredictorNino34 = button(g, "BPredictorNino34", "Predictor Niño&34", &TForm1::BPredictorNino34Click);
  GenerarRuidoRectificado = button(g, "GenerarRuidoRectificado",
                                   "Genera &Ruido Rectificado y Filtrado  (para analizar)",
                                   &TForm1::GenerarRuidoRectificadoClick);
  TestDistribucionGaussiana =
      button(g, "TestDistribucionGaussiana",
             "Test Distribución &Gaussiana (Gamma en un archivo, para verificaci",
             &TForm1::TestDistribucionGaussianaClick);
  BLeerDatosBasicos = button(g, "BLeerDatosBasicos", "&Leer datos básicos", &TForm1::BLeerDatosBasicosClick);
  ESHY = button(g, "ESHY", "Generar &Eshy", &TForm1::ESHYClick);
  eOrdenESHY = edit(g, "eOrdenESHY", "4");
  if constexpr (kConfiguration.SynthesisAndOrderButtons) {
    BSintetizarValidar =
        button(g, "BSintetizarValidar", "&Sintetizar y validar", &TForm1::BSintetizarValidarClick);
    BElegirOrden = button(g, "BElegirOrden", "Elegir &orden", &TForm1::BElegirOrdenClick);
  }
  // A series file typed into the box is chosen as one from the dialog is.
  connect(eArchiSeriesDeDatos, &QLineEdit::editingFinished, this, [this] {
    // editingFinished is emitted on Enter and also when the box loses focus, even if nothing was
    // typed. The comparison skips a file already handled, so merely tabbing through the box does
    // not overwrite hours the user has since edited.
    if (eArchiSeriesDeDatos->text() != lastChosenFile_) SeriesFileChosen(eArchiSeriesDeDatos->text());
  });
  // Every box has its caption as buddy and accessible name; a box switched
  // by a check box is named by it.
  auto caption = [](QLabel* l, QWidget* box) {
    l->setBuddy(box);
    box->setAccessibleName(BoxCaption(*l));
  };
  caption(LArchiSeries, eArchiSeriesDeDatos);
  caption(LOrdenFiltro, eOrdenDelFiltro);
  caption(LOverlapping, eOverlapping);
  caption(LTraslapping, eTraslapping);
  caption(LNPuntosPorMiniCiclo, eNPuntosPorMiniCiclo);
  // These boxes exist only in some configurations, and the caption helper dereferences both
  // pointers, hence the test.
  if (eNP_DeformadoresLabel) caption(eNP_DeformadoresLabel, eNP_Deformadores);
  caption(LHorasEntreMuestras, eHorasEntreMuestras);
  // This box has no label of its own, so a screen reader announces it with the text of the check
  // box that switches it.
  eUmbralFiltro->setAccessibleName(BoxCaption(*cbFiltrarMenores));
  if (eUmbralAlGaussianizar) eUmbralAlGaussianizar->setAccessibleName(BoxCaption(*cb_FiltrarAlGaussianizar));
  caption(LFormato, eNDigitosDesformadores);
  // Replaces the name the caption call just gave: one label serves two boxes, and "Formato" alone
  // would not tell the digits from the decimals.
  eNDigitosDesformadores->setAccessibleName(U("Formato: dígitos"));
  // The label between the two boxes holds only a colon, which is no use as a name, so the buddy
  // and the name are set separately instead of through caption.
  LSeparadorFormato->setBuddy(eNDecimalesDesformadores);
  eNDecimalesDesformadores->setAccessibleName(U("Formato: decimales"));
  caption(LHilos, eHilos);
  caption(LVarianzaDeLoNoExplicado, eVarianzaDeLoNoExplicado);
  caption(LAniosAnalogos, lstAniosAnalogos);
  caption(LSemanaInicioVentanaAnaloga, eSemanaInicioVentanaAnaloga);
  eOrdenESHY->setAccessibleName(U("Orden de Eshy"));

  if constexpr (kConfiguration.ChartPanel) {
    ChartPanel = new TChartPanel(this);
    // Forwards to the window's ShowError as it is at the time of the error. Copying the function
    // here would keep the default message box even after a test replaces it.
    ChartPanel->ShowError = [this](const QString& m) {
      if (ShowError) ShowError(m);
    };
    lstResumenValidacion = new QPlainTextEdit(this);
    lstResumenValidacion->setObjectName("lstResumenValidacion");
    lstResumenValidacion->setReadOnly(true);
    // Unwrapped lines in a fixed-width font keep the columns of tables, such as the one from
    // "Elegir orden", aligned; long lines scroll sideways.
    lstResumenValidacion->setLineWrapMode(QPlainTextEdit::NoWrap);
    lstResumenValidacion->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lstResumenValidacion->setAccessibleName(U("Resumen"));
    lstResumenValidacion->setTabChangesFocus(true);
  }
}
