// main_window_layout: the window's geometry. The controls at their
// reference places scaled to the font, the chart panel and the summary box
// in the room right of them, and the window placed on its screen.
#include "app/main_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/chart_panel.h"
#include "core/configuration.h"

using tamboril::kConfiguration;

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
// The largest client area the window takes, on a screen large enough; on a
// smaller one (or a scaled one) the screen's available geometry without the
// frame bounds it.
constexpr int kMaxClientWidth = 1350;
constexpr int kMaxClientHeight = 700;
// The frame a window manager usually adds (borders and title bar), assumed
// until the real one is known.
const QMargins kUsualFrame(4, 30, 4, 4);
// The chart panel is at least this wide, and the summary box under it this
// high (pixels); the font is not reduced below kMinFontFactor of the
// user's.
constexpr int kMinPanelWidth = 440;
constexpr int kSummaryHeight = 120;
constexpr int kPanelGap = 8;
constexpr double kMinFontFactor = 0.7;

// The screen a window at `at` opens on.
QScreen* ScreenAt(QPoint at) {
  QScreen* screen = QGuiApplication::screenAt(at);
  return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

QSize TForm1::MaxClientSize() const {
  QSize most(kMaxClientWidth, kMaxClientHeight);
  QScreen* screen = ScreenAt(geometryRestored_ ? geometry().topLeft() : QPoint(kClientLeft, kClientTop));
  if (!screen) return most;
  // Device-independent pixels: a scaled screen is smaller in them.
  const QSize room = screen->availableGeometry().size().shrunkBy(FrameMargins());
  return most.boundedTo(room);
}

QMargins TForm1::FrameMargins() const {
  const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  return frame.isNull() && !frameKnown_ ? kUsualFrame : frame;
}

void TForm1::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (frameKnown_ || !placed_) return;
  // Painted, the window is mapped and its frame (none without a window
  // manager) is known: placed again with it, so that the client area lands
  // where it should and the frame stays on the screen.
  frameKnown_ = true;
  QTimer::singleShot(0, this, [this] { PlaceOnScreen(); });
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
      const QSize most = MaxClientSize();
      const bool fits = width() <= most.width() && height() <= most.height();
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
      {BAyuda, 640, 38, 25, 25, 0},
      {BCarpetaSalida, 480, 0, 155, 19, 0},
      {eCarpetaSalida, 480, 19, 155, 21, 0},
      {LOrdenFiltro, 29, 50, 0, 0, 109},
      {eOrdenDelFiltro, 109, 46, 36, 21, 0},
      {LPasosDeMemoria, 151, 51, 0, 0, 640},
      {LOverlapping, 46, 73, 0, 0, 109},
      {eOverlapping, 109, 69, 36, 21, 0},
      {LTraslapping, 164, 70, 0, 0, 223},
      {eTraslapping, 223, 68, 34, 21, 0},
      {LNPuntosPorMiniCiclo, 274, 70, 0, 0, 379},
      {eNPuntosPorMiniCiclo, 379, 70, 33, 21, 0},
      {eNP_Deformadores, 576, 88, 40, 21, 0},
      {LHorasEntreMuestras, 0, 96, 0, 0, 109},
      {eHorasEntreMuestras, 109, 93, 36, 21, 0},
      {cbFiltrarMenores, 208, 93, 161, 21, 0},
      {eUmbralFiltro, 390, 93, 71, 21, 0},
      {cb_FiltrarAlGaussianizar, 209, 120, 190, 21, 0},
      {eUmbralAlGaussianizar, 400, 120, 64, 21, 0},
      {cbFiltroCiclico, 40, 152, 138, 21, 0},
      {LFormato, 344, 152, 0, 0, 391},
      {eNDigitosDesformadores, 391, 152, 22, 21, 0},
      {LSeparadorFormato, 419, 155, 0, 0, 431},
      {eNDecimalesDesformadores, 431, 152, 25, 21, 0},
      {LHilos, 480, 155, 0, 0, 520},
      {eHilos, 520, 152, 60, 23, 0},
      {cbRepararCovarianza, 472, 120, 300, 21, 0},
      {BAnalizar, 40, 184, 125, 25, 0},
      {btHurst, 171, 184, 75, 25, 0},
      {btAutoco, 252, 184, 69, 25, 0},
      {btH2f, 327, 184, 75, 25, 0},
      {rbg_calculoB, 472, 176, 169, 112, 0},
      {LVarianzaDeLoNoExplicado, 8, 227, 0, 0, 153},
      {pbProgreso, 8, 249, 300, 21, 0},
      {BCancelar, 316, 249, 94, 21, 0},
      {eVarianzaDeLoNoExplicado, 153, 224, 257, 21, 0},
      {LAniosAnalogos, 20, 280, 0, 0, 296},
      {cbAniosAnalogos, 296, 272, 162, 21, 0},
      {lstAniosAnalogos, 24, 300, 557, 95, 0},
      {LSemanaInicioVentanaAnaloga, 24, 402, 0, 0, 232},
      {eSemanaInicioVentanaAnaloga, 232, 401, 36, 21, 0},
      {BWeibullizar, 632, 312, 168, 33, 0},
      {gbAuxiliares, 20, 432, 609, 208, 0},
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
    // The output folder's box shows as much of a long path as it can.
    if (w == eCarpetaSalida) return 0;
    if (auto* e = qobject_cast<QLineEdit*>(w)) return fm.horizontalAdvance(e->text()) + 2 * frame + 8;
    // A spin box's hint is wide enough for its longest value and its arrows.
    if (auto* b = qobject_cast<QSpinBox*>(w)) return b->sizeHint().width();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w))
      return int(std::ceil(t->document()->idealWidth())) + 2 * frame +
             st->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    if (w == rbg_calculoB) return rbg_calculoB->sizeHint().width();
    if (w == gbAuxiliares) return fm.horizontalAdvance(gbAuxiliares->title()) + 24;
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
  const int titleOffset = std::max(gbAuxiliares->contentsMargins().top(), fm.height());
  int groupRight = 0, groupBottom = 0;
  for (const TPlace& p : inGroup) {
    place(p, titleOffset);
    groupRight = std::max(groupRight, p.widget->geometry().right() + 1);
    groupBottom = std::max(groupBottom, p.widget->geometry().bottom() + 1);
  }
  QRect gr = gbAuxiliares->geometry();
  gr.setWidth(std::max(gr.width(), groupRight + X(8)));
  gr.setHeight(std::max(gr.height(), groupBottom + Y(8)));
  gbAuxiliares->setGeometry(gr);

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
    const int panelWidth = std::max(kMinPanelWidth, MaxClientSize().width() - kPanelGap - left);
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
  // The screen the window opens on: the one under its position (the
  // reference one, or the one kept from the last run).
  const QPoint at = geometryRestored_ ? geometry().topLeft() : QPoint(kClientLeft, kClientTop);
  QScreen* screen = ScreenAt(at);
  if (!screen) return;
  // The window manager's frame, once known; before that a usual title bar
  // and border, so that a window that fits only without them is moved.
  const QMargins frame = FrameMargins();
  const QRect wanted(at, size());
  const QSize least = minimumSize().grownBy(frame);
  const QRect placed = FitToScreen(wanted.marginsAdded(frame), screen->availableGeometry(), least);
  // The client area is placed: the window manager puts the frame around it
  // (a frame position would be taken with the title bar counted twice by
  // some window managers).
  setGeometry(placed.marginsRemoved(frame));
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
