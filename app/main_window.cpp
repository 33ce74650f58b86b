#include "app/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QGuiApplication>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "commands/model_summary.h"
#include "text/report.h"
#include "app/chart_panel.h"
#include "app/help.h"
#include "core/configuration.h"
#include "core/gap_threshold.h"
#include "core/errors.h"
#include "core/thread_pool.h"
#include "text/number_format.h"
#include "text/encoding.h"
#include "text/expression.h"
#include "text/report.h"
#include "text/text_file.h"

using tamboril::kConfiguration;

const char* const kTForm1Caption =
    "Tamboril - Identificador de modelos CEGH -  ( Palmar )( Quebracho ) ";

namespace {

// Reference client area; the earlier configuration's window is narrower.
constexpr int kClientWidth = kConfiguration.WindowClientWidth;
constexpr int kClientHeight = 649;
constexpr int kClientLeft = 539;
constexpr int kClientTop = 125;
// Gap kept between a label and the control on its right, and between the
// edit box eNP_Deformadores and its own label (reference pixels).
constexpr int kLabelGap = 4;
constexpr int kLabeledEditSpacing = 3;
// Height of a label's text line in the reference layout.
constexpr int kReferenceLabelHeight = 15;
// The largest client area that fits a 1366 x 768 screen with the window's
// frame, title bar and a desktop panel.
constexpr int kMaxClientWidth = 1350;
constexpr int kMaxClientHeight = 700;
// The chart panel is at least this wide, and the summary box under it this
// high (pixels); the font is not reduced below kMinFontFactor of the
// user's.
constexpr int kMinPanelWidth = 440;
constexpr int kSummaryHeight = 120;
constexpr int kPanelGap = 8;
constexpr double kMinFontFactor = 0.7;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Restores the cursor also when the command fails.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { Release(); }
  void Release() {
    if (active_) QApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = true;
};

}  // namespace

QIcon TamborilIcon() {
  // A drum seen from slightly above: body, red hoops, skin, two sticks.
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    QPainterPath body;
    body.moveTo(10, 24);
    body.lineTo(10, 48);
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
    p.drawEllipse(QRectF(10, 16, 44, 16));
    p.setPen(QPen(QColor(0x3a, 0x24, 0x10), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 22), QPointF(6, 4));
    p.drawLine(QPointF(42, 22), QPointF(58, 4));
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ownContext_(std::make_unique<tamboril::TCommandContext>()), context_(*ownContext_) {
  Init();
}

TForm1::TForm1(tamboril::TCommandContext& context, QWidget* parent) : QWidget(parent), context_(context) { Init(); }

void TForm1::Init() {
  setObjectName("Form1");
  setWindowTitle(U(kTForm1Caption));
  setWindowIcon(TamborilIcon());
  ShowError = [this](const QString& message) {
    QMessageBox::critical(this, QApplication::applicationName(), message);
  };
  OpenDialog1 = [this]() { return QFileDialog::getOpenFileName(this); };
  userFont_ = font();
  CreateControls();
  LayoutControls();
  PlaceOnScreen();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  auto label = [](QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(U(text), parent);
    l->setObjectName(name);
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
    b->setAutoDefault(false);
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
  BBuscar = button(this, "BBuscar", "Buscar Archivo de Series de Datos", &TForm1::BBuscarClick);
  LArchiSeries = label(this, "LArchiSeries", "Archivo de series:");
  eArchiSeriesDeDatos = edit(this, "eArchiSeriesDeDatos", "");
  Button1 = button(this, "Button1", "?", &TForm1::Button1Click);
  LOrdenFiltro = label(this, "LOrdenFiltro", "Orden del Filtro:");
  eOrdenDelFiltro = edit(this, "eOrdenDelFiltro", "1");
  Label2 = label(this, "Label2", "(Cantidad de pasos de memoria del Filtro Linea)");
  Label3 = label(this, "Label3", "Overlapping");
  eOverlapping = edit(this, "eOverlapping", kConfiguration.DefaultOverlapping);
  Label7 = label(this, "Label7", "Traslapping:");
  eTraslapping = edit(this, "eTraslapping", "0");
  Label8 = label(this, "Label8", "NPuntosPorMiniciclo:");
  eNPuntosPorMiniCiclo = edit(this, "eNPuntosPorMiniCiclo", "0");
  if constexpr (kConfiguration.DeformerPointsBox) {
    eNP_DeformadoresLabel = label(this, "eNP_DeformadoresLabel", "NP_Deformadores:");
    eNP_Deformadores = edit(this, "eNP_Deformadores", "200");
    eNP_DeformadoresLabel->setBuddy(eNP_Deformadores);
  }
  Label1 = label(this, "Label1", "Horas entre muestras:");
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
  Label9 = label(this, "Label9", "Formato:");
  eNDigitosDesformadores = edit(this, "eNDigitosDesformadores", "8");
  Label10 = label(this, "Label10", ":");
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
  BAnalizar = button(this, "BAnalizar", "Crear modelo CEGH", &TForm1::BAnalizarClick);
  if constexpr (kConfiguration.NumberedAnalysisButtons) {
    btHurst = button(this, "Button2", "Hurst", &TForm1::Button2Click);
    btAutoco = button(this, "Button3", "Autoco", &TForm1::Button3Click);
    btH2f = button(this, "Button4", "H2(f)", &TForm1::Button4Click);
  } else {
    btHurst = button(this, "btHurst", "Hurst", &TForm1::btHurstClick);
    btAutoco = button(this, "btAutoco", "Autoco", &TForm1::btAutocoClick);
    btH2f = button(this, "btH2f", "H2(f)", &TForm1::btH2fClick);
  }

  rbg_calculoB = new QGroupBox(U("Cálculo de B"), this);
  rbg_calculoB->setObjectName("rbg_calculoB");
  rbg_calculoBItems = new QButtonGroup(rbg_calculoB);
  auto* rbgLayout = new QVBoxLayout(rbg_calculoB);
  const char* const items[] = {"Algebraica + Cholesky", "Rudio + Grand Smith", "Ruido + Cholesky"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(U(items[i]), rbg_calculoB);
    r->setObjectName(QString("rbg_calculoB_%1").arg(i));
    rbg_calculoBItems->addButton(r, i);
    rbgLayout->addWidget(r);
  }
  rbgLayout->addStretch(1);
  rbg_calculoBItems->button(0)->setChecked(true);
  // Nothing in the program enables it: the window always passes item 0.
  rbg_calculoB->setEnabled(false);

  Label4 = label(this, "Label4", "Varianza de lo no expllicado: ");
  eVarianzaDeLoNoExplicado = edit(this, "eVarianzaDeLoNoExplicado", "????");
  Label5 = label(this, "Label5", "Lista de años análogos separados por coma  o espacio.");
  cbAniosAnalogos = check(this, "cbAniosAnalogos", "Usaro sólo los años análgos", false);
  lstAniosAnalogos = new QPlainTextEdit(this);
  lstAniosAnalogos->setObjectName("lstAniosAnalogos");
  lstAniosAnalogos->setPlainText(U(tamboril::kDefaultAnalogYears));
  lstAniosAnalogos->setTabChangesFocus(false);
  Label6 = label(this, "Label6", "Semana de inicio para la ventana análoga:");
  eSemanaInicioVentanaAnaloga = edit(this, "eSemanaInicioVentanaAnaloga", "27");
  if constexpr (kConfiguration.WeibullCommand)
    Button2 = button(this, "Button2", "Leer_CEGH_y_Weibullizar", &TForm1::Button2Click);

  GroupBox1 = new QGroupBox(U("Experimental/Auxiliares - (para uso de desarrolladores)-"), this);
  GroupBox1->setObjectName("GroupBox1");
  QWidget* g = GroupBox1;
  BCalcularPromediosMensuales = button(g, "BCalcularPromediosMensuales", "Calcular promedios mensuales",
                                       &TForm1::BCalcularPromediosMensualesClick);
  BTestVarianza = button(g, "BTestVarianza", "Test varianza Ax+Br", &TForm1::BTestVarianzaClick);
  BPredictorNino34 = button(g, "BPredictorNino34", "Predictor Niño34", &TForm1::BPredictorNino34Click);
  GenerarRuidoRectificado = button(g, "GenerarRuidoRectificado",
                                   "Genera Ruido Rectificado y Filtrado  (para analizar)",
                                   &TForm1::GenerarRuidoRectificadoClick);
  TestDistribucionGaussiana =
      button(g, "TestDistribucionGaussiana",
             "Test Distribución Gaussiana (Gamma en un archivo, para verificaci",
             &TForm1::TestDistribucionGaussianaClick);
  BLeerDatosBasicos = button(g, "BLeerDatosBasicos", "Leer datos básicos", &TForm1::BLeerDatosBasicosClick);
  ESHY = button(g, "ESHY", "Generar Eshy", &TForm1::ESHYClick);
  eOrdenESHY = edit(g, "eOrdenESHY", "4");
  if constexpr (kConfiguration.SynthesisAndOrderButtons) {
    BSintetizarValidar =
        button(g, "BSintetizarValidar", "Sintetizar y validar", &TForm1::BSintetizarValidarClick);
    BElegirOrden = button(g, "BElegirOrden", "Elegir orden", &TForm1::BElegirOrdenClick);
  }
  if constexpr (kConfiguration.ChartPanel) {
    ChartPanel = new TChartPanel(this);
    ChartPanel->ShowError = [this](const QString& m) {
      if (ShowError) ShowError(m);
    };
    lstResumenValidacion = new QPlainTextEdit(this);
    lstResumenValidacion->setObjectName("lstResumenValidacion");
    lstResumenValidacion->setReadOnly(true);
    lstResumenValidacion->setLineWrapMode(QPlainTextEdit::NoWrap);
    lstResumenValidacion->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  }
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange && !layingOut_) userFont_ = font();
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) LayoutControls();
}

// Reference geometry of one control. A label has no width or height: it
// takes its text's size, and `right` is the left edge of the control that
// follows it on its row, which bounds the label. A width or height of 0
// means "the control's own".
namespace {
struct TPlace {
  QWidget* widget;
  int left, top, width, height;
  int right;  // labels only
};
}  // namespace

void TForm1::LayoutControls() {
  if (layingOut_) return;
  layingOut_ = true;
  if (ChartPanel) {
    // The user's font first; smaller ones while the panel would be too
    // narrow or the window too high for the screen.
    for (double factor = 1.0;; factor -= 0.05) {
      QFont f = userFont_;
      if (factor < 1.0) {
        if (f.pointSizeF() > 0)
          f.setPointSizeF(userFont_.pointSizeF() * factor);
        else
          f.setPixelSize(std::max(6, int(std::lround(userFont_.pixelSize() * factor))));
      }
      setFont(f);
      PlaceControls();
      const bool fits = width() <= kMaxClientWidth && height() <= kMaxClientHeight;
      if (fits || factor - 0.05 < kMinFontFactor - 1e-9) break;
    }
  } else {
    PlaceControls();
  }
  layingOut_ = false;
}

void TForm1::PlaceControls() {
  const QFontMetrics fm(font());
  QStyle* st = style();
  const int frame = st->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const int buttonChrome = st->pixelMetric(QStyle::PM_ButtonMargin) + 2 * frame + 4;

  // Two heights differ from the reference: the check boxes take the height
  // of an edit box (their 29 is a design height that the reference toolkit
  // shrinks to the text), and BBuscar ends where eArchiSeriesDeDatos
  // begins; with the reference heights they would overlap their neighbours.
  // The thread count's spin box, in the free room right of the format
  // boxes, is two pixels higher than an edit box: its arrows need them, and
  // the other controls keep their scale.
  std::vector<TPlace> top = {
      {BBuscar, 94, 0, 375, 19, 0},
      {LArchiSeries, 2, 22, 0, 0, 94},
      {eArchiSeriesDeDatos, 94, 19, 375, 21, 0},
      {Button1, 640, 38, 25, 25, 0},
      {LOrdenFiltro, 29, 50, 0, 0, 109},
      {eOrdenDelFiltro, 109, 46, 36, 21, 0},
      {Label2, 151, 51, 0, 0, 640},
      {Label3, 46, 73, 0, 0, 109},
      {eOverlapping, 109, 69, 36, 21, 0},
      {Label7, 164, 70, 0, 0, 223},
      {eTraslapping, 223, 68, 34, 21, 0},
      {Label8, 274, 70, 0, 0, 379},
      {eNPuntosPorMiniCiclo, 379, 70, 33, 21, 0},
      {eNP_Deformadores, 576, 88, 40, 21, 0},
      {Label1, 0, 96, 0, 0, 109},
      {eHorasEntreMuestras, 109, 93, 36, 21, 0},
      {cbFiltrarMenores, 208, 93, 161, 21, 0},
      {eUmbralFiltro, 390, 93, 71, 21, 0},
      {cb_FiltrarAlGaussianizar, 209, 120, 190, 21, 0},
      {eUmbralAlGaussianizar, 400, 120, 64, 21, 0},
      {cbFiltroCiclico, 40, 152, 138, 21, 0},
      {Label9, 344, 152, 0, 0, 391},
      {eNDigitosDesformadores, 391, 152, 22, 21, 0},
      {Label10, 419, 155, 0, 0, 431},
      {eNDecimalesDesformadores, 431, 152, 25, 21, 0},
      {LHilos, 480, 155, 0, 0, 520},
      {eHilos, 520, 152, 60, 23, 0},
      {cbRepararCovarianza, 472, 120, 300, 21, 0},
      {BAnalizar, 40, 184, 125, 25, 0},
      {btHurst, 171, 184, 75, 25, 0},
      {btAutoco, 252, 184, 69, 25, 0},
      {btH2f, 327, 184, 75, 25, 0},
      {rbg_calculoB, 472, 176, 169, 112, 0},
      {Label4, 8, 227, 0, 0, 153},
      {eVarianzaDeLoNoExplicado, 153, 224, 257, 21, 0},
      {Label5, 20, 280, 0, 0, 296},
      {cbAniosAnalogos, 296, 272, 162, 21, 0},
      {lstAniosAnalogos, 24, 300, 557, 95, 0},
      {Label6, 24, 402, 0, 0, 232},
      {eSemanaInicioVentanaAnaloga, 232, 401, 36, 21, 0},
      {Button2, 632, 312, 168, 33, 0},
      {GroupBox1, 20, 432, 609, 208, 0},
  };
  std::vector<TPlace> inGroup = {
      {BCalcularPromediosMensuales, 16, 12, 197, 25, 0},
      {BTestVarianza, 16, 50, 146, 25, 0},
      {BPredictorNino34, 16, 81, 146, 25, 0},
      {GenerarRuidoRectificado, 16, 112, 279, 25, 0},
      {TestDistribucionGaussiana, 16, 149, 375, 25, 0},
      {BLeerDatosBasicos, 404, 24, 133, 25, 0},
      {ESHY, 417, 71, 98, 28, 0},
      {eOrdenESHY, 537, 74, 55, 21, 0},
      {BSintetizarValidar, 404, 112, 190, 25, 0},
      {BElegirOrden, 404, 149, 190, 25, 0},
  };
  auto present = [](std::vector<TPlace>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const TPlace& p) { return p.widget == nullptr; }), v.end());
  };
  present(top);
  present(inGroup);

  // What each control needs, in pixels of the current font and style.
  auto neededWidth = [&](QWidget* w) -> int {
    if (auto* l = qobject_cast<QLabel*>(w)) return fm.horizontalAdvance(l->text()) + 1;
    if (auto* b = qobject_cast<QPushButton*>(w)) return fm.horizontalAdvance(b->text()) + buttonChrome;
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->sizeHint().width();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return fm.horizontalAdvance(e->text()) + 2 * frame + 8;
    // A spin box's hint is wide enough for its longest value and its arrows.
    if (auto* b = qobject_cast<QSpinBox*>(w)) return b->sizeHint().width();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w))
      return int(std::ceil(t->document()->idealWidth())) + 2 * frame +
             st->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    if (w == rbg_calculoB) return rbg_calculoB->sizeHint().width();
    if (w == GroupBox1) return fm.horizontalAdvance(GroupBox1->title()) + 24;
    return 0;
  };
  auto neededHeight = [&](QWidget* w) -> int {
    if (qobject_cast<QLabel*>(w)) return 0;
    if (qobject_cast<QPushButton*>(w)) return fm.height() + 2 * frame + 2;
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->sizeHint().height();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->minimumSizeHint().height();
    if (auto* b = qobject_cast<QSpinBox*>(w)) return b->minimumSizeHint().height();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
      const int lines = std::max(1, t->document()->blockCount());
      return lines * fm.lineSpacing() + 2 * frame + 2 * int(std::ceil(t->document()->documentMargin())) + 2;
    }
    if (w == rbg_calculoB) return rbg_calculoB->sizeHint().height();
    return 0;
  };

  // The factors: the largest ratio of need to room over all controls.
  double sx = 1, sy = 1;
  auto fit = [&](const TPlace& p) {
    const int room = p.width > 0 ? p.width : p.right - p.left - kLabelGap;
    if (room > 0) sx = std::max(sx, double(neededWidth(p.widget)) / room);
    if (p.height > 0) sy = std::max(sy, double(neededHeight(p.widget)) / p.height);
  };
  for (const TPlace& p : top) fit(p);
  for (const TPlace& p : inGroup) fit(p);
  if (eNP_DeformadoresLabel) {
    // The edit box's own label sits on its left, after eUmbralFiltro, whose
    // row it shares.
    const int room = 576 - kLabeledEditSpacing - (390 + 71) - kLabelGap;
    sx = std::max(sx, double(fm.horizontalAdvance(eNP_DeformadoresLabel->text()) + 1) / room);
  }
  scaleX_ = sx;
  scaleY_ = sy;

  auto X = [sx](int v) { return int(std::lround(v * sx)); };
  auto Y = [sy](int v) { return int(std::lround(v * sy)); };
  // Two pixels more than the font's height: at small sizes an underscore
  // is drawn below the font's descent.
  const int labelHeight = fm.height() + 2;
  auto place = [&](const TPlace& p, int dy) {
    if (p.width == 0) {
      // A label's reference top is that of a 15-pixel text line: keep its
      // middle where the reference has it.
      const int top = int(std::lround((p.top + kReferenceLabelHeight / 2.0) * sy - labelHeight / 2.0));
      p.widget->setGeometry(X(p.left), dy + std::max(0, top), neededWidth(p.widget), labelHeight);
    } else {
      p.widget->setGeometry(X(p.left), dy + Y(p.top), X(p.left + p.width) - X(p.left),
                            Y(p.top + p.height) - Y(p.top));
    }
  };
  for (const TPlace& p : top) place(p, 0);
  rbg_calculoB->layout()->activate();
  if (eNP_DeformadoresLabel) {
    const int w = fm.horizontalAdvance(eNP_DeformadoresLabel->text()) + 1;
    const QRect e = eNP_Deformadores->geometry();
    eNP_DeformadoresLabel->setGeometry(e.left() - X(kLabeledEditSpacing) - w,
                                       e.top() + (e.height() - labelHeight) / 2, w, labelHeight);
  }
  // Members of the group box are placed in its client area, below its title.
  const int titleOffset = std::max(GroupBox1->contentsMargins().top(), fm.height());
  int groupRight = 0, groupBottom = 0;
  for (const TPlace& p : inGroup) {
    place(p, titleOffset);
    groupRight = std::max(groupRight, p.widget->geometry().right() + 1);
    groupBottom = std::max(groupBottom, p.widget->geometry().bottom() + 1);
  }
  QRect gr = GroupBox1->geometry();
  gr.setWidth(std::max(gr.width(), groupRight + X(8)));
  gr.setHeight(std::max(gr.height(), groupBottom + Y(8)));
  GroupBox1->setGeometry(gr);

  // The client area grows to fit its controls.
  int width = X(kClientWidth), height = Y(kClientHeight);
  int controlsRight = 0;
  for (QObject* o : children()) {
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w != ChartPanel && w != lstResumenValidacion) {
      controlsRight = std::max(controlsRight, w->geometry().right() + 1);
      width = std::max(width, w->geometry().right() + 1);
      height = std::max(height, w->geometry().bottom() + 1);
    }
  }
  controlsRight_ = controlsRight;
  controlsHeight_ = height;
  if (ChartPanel) {
    // The panel takes the rest of a screen-wide window right of the
    // controls (at least kMinPanelWidth), the summary box below it.
    const int left = controlsRight + kPanelGap;
    const int panelWidth = std::max(kMinPanelWidth, kMaxClientWidth - kPanelGap - left);
    width = std::max(width, left + panelWidth + kPanelGap);
  }
  // Smaller than this, a control or the panel's least width would be cut.
  setMinimumSize(ChartPanel ? controlsRight + 2 * kPanelGap + kMinPanelWidth : controlsRight, height);
  if (size() == QSize(width, height))
    PlacePanel();
  else
    resize(width, height);  // resizeEvent places the panel
}

void TForm1::PlacePanel() {
  if (!ChartPanel) return;
  // The panel and the summary box take whatever room the window has right
  // of the controls; the controls keep their places.
  const int left = controlsRight_ + kPanelGap;
  const int panelWidth = std::max(kMinPanelWidth, width() - kPanelGap - left);
  const int summaryHeight = std::max(kSummaryHeight, 6 * lstResumenValidacion->fontMetrics().lineSpacing());
  const int bottom = std::max(height(), controlsHeight_);
  const int panelHeight = std::max(bottom - summaryHeight - 3 * kPanelGap / 2 - kPanelGap / 2, 100);
  ChartPanel->setGeometry(left, kPanelGap / 2, panelWidth, panelHeight);
  lstResumenValidacion->setGeometry(left, ChartPanel->geometry().bottom() + 1 + kPanelGap / 2, panelWidth,
                                    summaryHeight);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlacePanel();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!placed_) {
    placed_ = true;
    PlaceOnScreen();
  }
}

void TForm1::PlaceOnScreen() {
  // The screen the window opens on: the one under its reference position.
  QScreen* screen = QGuiApplication::screenAt(QPoint(kClientLeft, kClientTop));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The window manager's frame, once known; before that a usual title bar
  // and border, so that a window that fits only without them is moved.
  QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                 frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  if (frame.isNull()) frame = QMargins(4, 30, 4, 4);
  const QRect wanted(QPoint(kClientLeft, kClientTop), size());
  const QSize least = minimumSize().grownBy(frame);
  const QRect placed =
      FitToScreen(wanted.marginsAdded(frame), screen->availableGeometry(), least).marginsRemoved(frame);
  if (placed.size() != size()) resize(placed.size());
  move(placed.topLeft());
}

QRect FitToScreen(const QRect& frame, const QRect& available, const QSize& least) {
  if (available.isEmpty() || available.contains(frame)) return frame;
  QRect r = frame;
  r.setWidth(std::max(std::min(r.width(), available.width()), std::min(least.width(), r.width())));
  r.setHeight(std::max(std::min(r.height(), available.height()), std::min(least.height(), r.height())));
  // Larger than the screen even so: its top left corner stays visible.
  r.moveLeft(std::max(available.left(), std::min(r.left(), available.right() + 1 - r.width())));
  r.moveTop(std::max(available.top(), std::min(r.top(), available.bottom() + 1 - r.height())));
  return r;
}

std::string TForm1::SeriesFileName() const {
  return QFile::encodeName(eArchiSeriesDeDatos->text()).toStdString();
}

tamboril::TIdentifyTexts TForm1::ReadIdentifyParams() const {
  tamboril::TIdentifyTexts p;
  p.SeriesFile = SeriesFileName();
  p.Order = eOrdenDelFiltro->text().toStdString();
  p.Overlapping = eOverlapping->text().toStdString();
  p.Traslapping = eTraslapping->text().toStdString();
  p.PointsPerMiniCycle = eNPuntosPorMiniCiclo->text().toStdString();
  if (eNP_Deformadores) p.DeformerPoints = eNP_Deformadores->text().toStdString();
  p.HoursBetweenSamples = eHorasEntreMuestras->text().toStdString();
  p.FilterBelow = cbFiltrarMenores->isChecked();
  p.Threshold = eUmbralFiltro->text().toStdString();
  if (cb_FiltrarAlGaussianizar) p.FilterAtGauss = cb_FiltrarAlGaussianizar->isChecked();
  if (eUmbralAlGaussianizar) p.GaussThreshold = eUmbralAlGaussianizar->text().toStdString();
  p.VariableFilter = cbFiltroCiclico->isChecked();
  p.Width = eNDigitosDesformadores->text().toStdString();
  p.Decimals = eNDecimalesDesformadores->text().toStdString();
  p.BMethod = rbg_calculoBItems->checkedId();
  p.AnalogYears = cbAniosAnalogos->isChecked();
  p.AnalogYearsList = lstAniosAnalogos->toPlainText().toStdString();
  p.AnalogStartWeek = eSemanaInicioVentanaAnaloga->text().toStdString();
  if (cbRepararCovarianza) p.RepairCovariance = cbRepararCovarianza->isChecked();
  return p;
}

int32_t TForm1::ThreadsSetting() const { return static_cast<int32_t>(eHilos->value()); }

bool TForm1::RunCommand(const std::function<void()>& command, const std::function<void()>& beforeMessage) {
  TBusyCursor busy;
  tamboril::TCommandContext& ctx = context_;
  // Every pass of the command, reading the series file included, runs on
  // the threads the window asks for. The context records the command's
  // inputs, so that none is overwritten by one of its outputs.
  ctx.Threads = ThreadsSetting();
  ctx.CancelRequested = false;
  // The warnings of the commands run here (also on standard error) go
  // below the summary.
  std::vector<std::string> warnings;
  ctx.OnWarning = [&warnings](std::string_view w) {
    tamboril::ShowLine(stderr, w);
    warnings.emplace_back(w);
  };
  struct TRestore {
    tamboril::TCommandContext& c;
    ~TRestore() { c.OnWarning = nullptr; }
  } restore{ctx};
  auto showWarnings = [&] {
    if (!lstResumenValidacion) return;
    for (const std::string& w : warnings)
      lstResumenValidacion->appendPlainText(QString::fromStdString(tamboril::ToDisplayText(w)));
  };
  try {
    command();
    showWarnings();
    return true;
  } catch (const tamboril::ECancelled&) {
    // The user stopped the command: nothing to report.
    if (beforeMessage) beforeMessage();
    showWarnings();
  } catch (const std::exception& e) {
    // Whatever covers the window (the progress dialog) goes first, so the
    // message box is on top and its OK answers.
    if (beforeMessage) beforeMessage();
    busy.Release();
    showWarnings();
    const std::string text = tamboril::ToDisplayText(e.what());
    if (ShowError) ShowError(QString::fromStdString(text));
  }
  return false;
}

bool TForm1::RunWithProgress(const QString& label, const std::function<void()>& command) {
  constexpr int kSteps = 1000;
  auto dialog = std::make_unique<QProgressDialog>(label, U("Cancelar"), 0, kSteps, this);
  dialog->setObjectName("ProgressDialog");
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setMinimumDuration(500);
  dialog->setAutoReset(false);
  dialog->setAutoClose(false);
  dialog->setValue(0);
  // The command calls this between its steps; Cancel stops it there.
  context_.Progress = [&dialog](double fraction) {
    const int v = int(std::lround(std::clamp(fraction, 0.0, 1.0) * kSteps));
    if (v != dialog->value()) dialog->setValue(v);
    QCoreApplication::processEvents();
    if (dialog->wasCanceled()) throw tamboril::ECancelled();
  };
  const auto closeDialog = [&dialog] { dialog.reset(); };
  const bool done = RunCommand(command, closeDialog);
  context_.Progress = nullptr;
  dialog.reset();
  return done;
}

void TForm1::BBuscarClick() {
  const QString name = OpenDialog1 ? OpenDialog1() : QString();
  if (!name.isEmpty()) eArchiSeriesDeDatos->setText(name);
}

void TForm1::BLeerDatosBasicosClick() {
  RunCommand([this] {
    // A failed read leaves no series loaded.
    LoadedSeries.reset();
    LoadedSeries = tamboril::LeerDatosBasicos(SeriesFileName(), context_);
    if (ChartPanel) {
      // The series as read (the command writes no file).
      bool filter = false;
      double threshold = 0;
      GapOptions(filter, threshold);
      ChartPanel->ShowCharts({tamboril::SeriesChart(*LoadedSeries, filter, threshold,
                                                    tamboril::BaseName(SeriesFileName()))});
    }
  });
}

void TForm1::BAnalizarClick() {
  RunCommand([this] {
    const tamboril::TIdentifyResult r = tamboril::CrearModeloCEGH(ReadIdentifyParams(), context_, &LoadedSeries);
    // The model refers to the series only while it is written.
    LoadedSeries.reset();
    // Outside the standard-formats scope: the user's decimal separator.
    eVarianzaDeLoNoExplicado->setText(QString::fromStdString(tamboril::FormatGeneral(r.Unexplained, 15)));
    LastModelFile = r.ModelFile;
    if (lstResumenValidacion) {
      // What the model holds and whether its filter is stable, with the
      // instability warning, in the summary box (the earlier window has none).
      const tamboril::TModelSummary summary = tamboril::ResumenModelo(r.ModelFile, context_);
      std::string text = summary.Text;
      if (!summary.Warning.empty()) text += summary.Warning + "\n";
      lstResumenValidacion->setPlainText(QString::fromStdString(tamboril::ToDisplayText(text)));
    }
    ShowPlots(r.Written, {tamboril::TPlotFileKind::Model, tamboril::TPlotFileKind::Series});
  });
}

void TForm1::ESHYClick() {
  RunCommand([this] {
    tamboril::TEshyParams p;
    p.Identify = ReadIdentifyParams();
    p.EshyOrder = eOrdenESHY->text().toStdString();
    tamboril::GenerarEshy(p, context_, &LoadedSeries);
    LoadedSeries.reset();
  });
}

void TForm1::Button1Click() { OpenHelpTopic(this, "tamboril-manualdeusuario", QString(), QString()); }

void TForm1::Button2Click() {
  if constexpr (kConfiguration.NumberedAnalysisButtons)
    btHurstClick();
  else
    Weibullizar();
}

void TForm1::Button3Click() { btAutocoClick(); }
void TForm1::Button4Click() { btH2fClick(); }

void TForm1::Weibullizar() {
  const QString model = OpenDialog1 ? OpenDialog1() : QString();
  if (model.isEmpty()) return;
  RunCommand([&] { tamboril::Weibullizar(QFile::encodeName(model).toStdString(), context_); });
}

void TForm1::btHurstClick() {
  RunCommand([this] {
    ShowPlots(tamboril::Hurst(SeriesFileName(), context_, &LoadedSeries, GapThresholdText()), {tamboril::TPlotFileKind::Hurst});
  });
}

void TForm1::btAutocoClick() {
  RunCommand([this] {
    ShowPlots(tamboril::Autoco(SeriesFileName(), context_, &LoadedSeries, GapThresholdText()), {tamboril::TPlotFileKind::Autoco});
  });
}

void TForm1::btH2fClick() {
  RunCommand([this] {
    ShowPlots(tamboril::H2f(SeriesFileName(), context_, &LoadedSeries, GapThresholdText()), {tamboril::TPlotFileKind::H2f});
  });
}

void TForm1::BCalcularPromediosMensualesClick() {
  RunCommand([this] {
    tamboril::TMonthlyMeansParams p;
    p.SeriesFile = SeriesFileName();
    p.FilterBelow = cbFiltrarMenores->isChecked();
    p.Threshold = eUmbralFiltro->text().toStdString();
    ShowPlots(tamboril::PromediosMensuales(p, context_), {tamboril::TPlotFileKind::MonthlyMeans});
  });
}

void TForm1::BTestVarianzaClick() {
  const QString model = OpenDialog1 ? OpenDialog1() : QString();
  if (model.isEmpty()) return;
  const std::string name = QFile::encodeName(model).toStdString();
  RunWithProgress(BTestVarianza->text(), [&] { tamboril::TestVarianza(name, context_); });
}

void TForm1::BPredictorNino34Click() {
  tamboril::TWrittenFiles written;
  const bool done = RunWithProgress(BPredictorNino34->text(), [&] {
    written = tamboril::PredictorNino34(tamboril::Nino34DataDir(Nino34DataDirSetting()), context_);
  });
  if (done) RunCommand([&] { ShowPlots(written, {tamboril::TPlotFileKind::Forecast}); });
}

void TForm1::TestDistribucionGaussianaClick() {
  RunCommand([this] { tamboril::TestDistribucionGaussiana(context_); });
}

void TForm1::GenerarRuidoRectificadoClick() {
  RunCommand([this] { tamboril::GenerarRuidoRectificado(context_); });
}

void TForm1::BSintetizarValidarClick() {
  std::string model = LastModelFile;
  if (model.empty() || !tamboril::FileExists(model)) {
    const QString chosen = OpenDialog1 ? OpenDialog1() : QString();
    if (chosen.isEmpty()) return;
    model = QFile::encodeName(chosen).toStdString();
  }
  RunCommand([&] {
    // The command reads the series file named in the window.
    LoadedSeries.reset();
    tamboril::TValidateParams p;
    p.Synthesis.ModelFile = model;
    p.SeriesFile = SeriesFileName();
    // Without gap filtering every historical value counts.
    p.Threshold = cbFiltrarMenores->isChecked() ? eUmbralFiltro->text().toStdString() : "-1E308";
    const std::string summary = tamboril::SintetizarYValidar(p, context_);
    lstResumenValidacion->setPlainText(QString::fromStdString(tamboril::ToDisplayText(summary)));
    ShowPlots(context_.Files().Written(), {tamboril::TPlotFileKind::Validation});
  });
}

void TForm1::BElegirOrdenClick() {
  RunCommand([this] {
    LoadedSeries.reset();
    tamboril::TSelectOrderParams p;
    p.Identify = ReadIdentifyParams();
    const tamboril::TSelectOrderResult r = tamboril::ElegirOrden(p, context_);
    lstResumenValidacion->setPlainText(QString::fromStdString(tamboril::ToDisplayText(r.Table)));
    ShowPlots(r.Written, {tamboril::TPlotFileKind::OrderSelection});
  });
}

std::string TForm1::GapThresholdText() const {
  return cbFiltrarMenores->isChecked() ? eUmbralFiltro->text().toStdString() : std::string();
}

void TForm1::GapOptions(bool& filterBelow, double& threshold) const {
  filterBelow = cbFiltrarMenores->isChecked();
  threshold = filterBelow ? tamboril::EvalToReal(eUmbralFiltro->text().toStdString()) : 0;
}

void TForm1::ShowPlots(const tamboril::TWrittenFiles& written, const std::vector<tamboril::TPlotFileKind>& kinds) {
  // A command that did nothing (no series file) leaves the charts shown.
  if (!ChartPanel || written.empty()) return;
  std::vector<TChartPanel::TSource> sources;
  for (const auto& [name, kind] : tamboril::ChartFilesAmong(written, kinds)) {
    TChartPanel::TSource s;
    s.FileName = name;
    s.Kind = kind;
    GapOptions(s.Options.FilterBelow, s.Options.Threshold);
    sources.push_back(std::move(s));
  }
  ChartPanel->ShowSources(std::move(sources));
}
