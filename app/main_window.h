// main_window: the program's single window, TForm1.
//
// The window holds every parameter of the commands as a control, one
// button per command and the result box. Each handler reads the controls
// it needs when it runs, fills the parameter struct of commands/commands.h
// and calls the Qt-free command, so the window holds no logic that the
// command line lacks. Outputs go to the context's output directory
// (the current one unless chosen).
//
// Geometry: every control has a reference position and size (left, top,
// width, height in pixels) drawn for a narrow font. The window keeps that
// arrangement and scales it by one horizontal and one vertical factor,
// computed from the font metrics so that every caption and initial text
// shows whole (never below 1).
//
// Commands run on a worker thread (TCommandWorker) with the window's
// context; the window stays live, with a progress bar and "Cancelar".
// Beside the controls, the chart panel shows the result of the last
// command, read from the file it wrote, and under it the read-only box
// lstResumenValidacion shows what each command did: its warnings first,
// its summary (validation, order choice, the model) and its files. The window with its panel fits a 1366 x 768 screen: when the
// panel would be narrower than it needs to be readable, the window's font
// is made smaller (down to a floor) and the controls scaled to it.
// The earlier configuration has neither the panel nor the controls added
// with it.
#pragma once

#include <QFont>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/chart_panel.h"
#include "commands/commands.h"
#include "charts/chart_data.h"
#include "model/series_file.h"

class QButtonGroup;
class QCloseEvent;
class QProgressBar;
class QTimer;
class TCommandWorker;
struct TCommandOutcome;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

/// The window's caption (UTF-8 as stored).
extern const char* const kTForm1Caption;

/// Where a window whose frame (title bar and borders included) is `frame`
/// goes on a screen whose available geometry is `available`: unchanged when
/// it fits; else moved onto it, and shrunk to it where it is still larger,
/// but never below `least` (then its top left corner is on the screen).
QRect FitToScreen(const QRect& frame, const QRect& available, const QSize& least);

/// The program's icon, drawn in code (the same drum as app/tamboril.svg).
QIcon TamborilIcon();

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  /// A window with a command context of its own (outputs into the current
  /// directory), or running its commands on `context`, which outlives it.
  explicit TForm1(QWidget* parent = nullptr);
  explicit TForm1(tamboril::TCommandContext& context, QWidget* parent = nullptr);
  ~TForm1() override;

  /// The context the window's commands run on.
  tamboril::TCommandContext& Context() { return context_; }

  /// The series file loaded by the last command that loaded one.
  std::unique_ptr<tamboril::TSeriesDeDatos> LoadedSeries;

  /// Shows the message of an error that left a handler (UTF-8). The
  /// default is a modal message box; tests replace it.
  std::function<void(const QString& message)> ShowError;

  /// The file-open dialog: returns the chosen file's full name, or an
  /// empty text when the user cancels. The default one is titled and
  /// filtered for what is asked (a series file, a model). Tests replace it.
  std::function<QString()> OpenDialog1;
  /// The dialog choosing the output folder ("" when cancelled). Tests
  /// replace it.
  std::function<QString()> FolderDialog;

  /// Restores the boxes, the series file, the output folder and the
  /// geometry kept by the last window of this configuration, and keeps
  /// them again when this one closes.
  void RestoreSettings();
  /// Keeps them now (QSettings, one group per configuration).
  void SaveSettings() const;
  /// Makes `dir` ("" = the current directory) the output folder.
  void SetOutputFolder(const QString& dir);

  // Controls, named as their objectName except for the buttons, labels
  // and group box whose objectName is only a number: BAyuda is "Button1",
  // BWeibullizar "Button2", gbAuxiliares "GroupBox1", and each label L<what
  // it labels> is "Label1" to "Label10" (its objectName is in CreateControls).
  // In the earlier configuration the controls it lacks are null, and the
  // buttons btHurst, btAutoco, btH2f carry the objectNames Button2, Button3,
  // Button4.
  QPushButton* BBuscar = nullptr;
  QLabel* LArchiSeries = nullptr;
  QLineEdit* eArchiSeriesDeDatos = nullptr;
  QPushButton* BAyuda = nullptr;
  QLabel* LOrdenFiltro = nullptr;
  QLineEdit* eOrdenDelFiltro = nullptr;
  QLabel* LPasosDeMemoria = nullptr;
  QLabel* LOverlapping = nullptr;
  QLineEdit* eOverlapping = nullptr;
  QLabel* LTraslapping = nullptr;
  QLineEdit* eTraslapping = nullptr;
  QLabel* LNPuntosPorMiniCiclo = nullptr;
  QLineEdit* eNPuntosPorMiniCiclo = nullptr;
  QLineEdit* eNP_Deformadores = nullptr;
  QLabel* eNP_DeformadoresLabel = nullptr;  // the edit box's own label
  QLabel* LHorasEntreMuestras = nullptr;
  QLineEdit* eHorasEntreMuestras = nullptr;
  QCheckBox* cbFiltrarMenores = nullptr;
  QLineEdit* eUmbralFiltro = nullptr;
  QCheckBox* cb_FiltrarAlGaussianizar = nullptr;
  QLineEdit* eUmbralAlGaussianizar = nullptr;
  QCheckBox* cbFiltroCiclico = nullptr;
  QLabel* LFormato = nullptr;
  QLineEdit* eNDigitosDesformadores = nullptr;
  QLabel* LSeparadorFormato = nullptr;
  QLineEdit* eNDecimalesDesformadores = nullptr;
  QLabel* LHilos = nullptr;
  QSpinBox* eHilos = nullptr;  // threads of every command, 0 ("todos") for every core
  QPushButton* BAnalizar = nullptr;
  QPushButton* btHurst = nullptr;
  QPushButton* btAutoco = nullptr;
  QPushButton* btH2f = nullptr;
  QGroupBox* rbg_calculoB = nullptr;
  QButtonGroup* rbg_calculoBItems = nullptr;  // ids 0, 1, 2 = ItemIndex
  QLabel* LVarianzaDeLoNoExplicado = nullptr;
  QLineEdit* eVarianzaDeLoNoExplicado = nullptr;
  QLabel* LAniosAnalogos = nullptr;
  QCheckBox* cbAniosAnalogos = nullptr;
  QPlainTextEdit* lstAniosAnalogos = nullptr;
  QLabel* LSemanaInicioVentanaAnaloga = nullptr;
  QLineEdit* eSemanaInicioVentanaAnaloga = nullptr;
  QPushButton* BWeibullizar = nullptr;  // "Leer_CEGH_y_Weibullizar"
  QGroupBox* gbAuxiliares = nullptr;
  QPushButton* BCalcularPromediosMensuales = nullptr;
  QPushButton* BTestVarianza = nullptr;
  QPushButton* BPredictorNino34 = nullptr;
  QPushButton* GenerarRuidoRectificado = nullptr;
  QPushButton* TestDistribucionGaussiana = nullptr;
  QPushButton* BLeerDatosBasicos = nullptr;
  QPushButton* ESHY = nullptr;
  QLineEdit* eOrdenESHY = nullptr;
  // Added with the chart panel (null in the earlier configuration).
  QCheckBox* cbRepararCovarianza = nullptr;         // "Reparar covarianza no definida positiva"
  QPushButton* BSintetizarValidar = nullptr;        // in gbAuxiliares
  QPushButton* BElegirOrden = nullptr;              // in gbAuxiliares
  TChartPanel* ChartPanel = nullptr;
  QPlainTextEdit* lstResumenValidacion = nullptr;   // read-only summaries
  // The running command's progress and its "Cancelar" (both configurations).
  QProgressBar* pbProgreso = nullptr;
  QPushButton* BCancelar = nullptr;
  // The output folder, shown in eCarpetaSalida and chosen with BCarpetaSalida.
  QPushButton* BCarpetaSalida = nullptr;
  QLineEdit* eCarpetaSalida = nullptr;

  /// The model file written by the last "Crear modelo CEGH" of this window
  /// ("" before the first); "Sintetizar y validar" draws from it.
  std::string LastModelFile;

  /// The scale factors of the last layout (reference pixels to pixels).
  double ScaleX() const { return scaleX_; }
  double ScaleY() const { return scaleY_; }

  /// The identification parameters as the controls hold them now.
  tamboril::TIdentifyTexts ReadIdentifyParams() const;
  /// The threads the commands use, from eHilos (0: every core).
  int32_t ThreadsSetting() const;

  /// True while a command runs on the worker thread.
  bool CommandRunning() const;

 signals:
  /// A command ended and its outcome is shown.
  void CommandFinished();

 public slots:
  void BBuscarClick();
  void BLeerDatosBasicosClick();
  void BAnalizarClick();
  void ESHYClick();
  void Button1Click();
  /// Current configuration: "Leer_CEGH_y_Weibullizar". Earlier
  /// configuration: the "Hurst" button, whose objectName is Button2 there.
  void Button2Click();
  /// Earlier configuration's names of the "Autoco" and "H2(f)" handlers.
  void Button3Click();
  void Button4Click();
  void btHurstClick();
  void btAutocoClick();
  void btH2fClick();
  void BCalcularPromediosMensualesClick();
  void BTestVarianzaClick();
  void BPredictorNino34Click();
  void TestDistribucionGaussianaClick();
  void GenerarRuidoRectificadoClick();
  /// "Sintetizar y validar": the model of the last "Crear modelo CEGH"
  /// (asked through OpenDialog1 when there is none) against the window's
  /// series file; the summary goes to lstResumenValidacion.
  void BSintetizarValidarClick();
  /// "Elegir orden": the order table in lstResumenValidacion, the
  /// criteria in the chart panel.
  void BElegirOrdenClick();

 protected:
  void changeEvent(QEvent* event) override;
  /// While a command runs, closing asks it to stop and the window closes
  /// once it has (its temporary files are then gone).
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void CreateControls();
  /// Places every control at its reference geometry scaled to the font.
  void LayoutControls();
  /// One layout pass with the current font (LayoutControls repeats it with
  /// smaller fonts while the window with its panel does not fit).
  void PlaceControls();
  /// Lays the chart panel and the summary box into the room right of the
  /// controls (no-op without panel).
  void PlacePanel();
  /// The reference position when the window fits the screen it opens on;
  /// else moved and, if still needed, shrunk onto that screen.
  void PlaceOnScreen();
  /// The largest client area that fits the window's screen with its frame.
  QSize MaxClientSize() const;
  /// The window manager's frame around the client area (a usual one until
  /// it is known).
  QMargins FrameMargins() const;
  /// The charts of the kinds `kinds` among the files a command wrote, read
  /// with the gap options `gap` (on the worker thread; nothing when none
  /// was written).
  static TChartPanel::TChartSet ReadPlots(const tamboril::TWrittenFiles& written,
                                          const std::vector<tamboril::TPlotFileKind>& kinds,
                                          const tamboril::TPlotOptions& gap);
  /// Shows them (no-op without panel or when nothing was read: a command
  /// that did nothing leaves the charts shown).
  void ShowPlotSet(TChartPanel::TChartSet set);
  /// The gap options of the charts, from cbFiltrarMenores and eUmbralFiltro.
  tamboril::TPlotOptions PlotGapOptions() const;
  /// The gap threshold text the analyses warn with ("" when the gap filter is off).
  std::string GapThresholdText() const;
  /// The gap options of the charts of series files, from cbFiltrarMenores
  /// and eUmbralFiltro.
  void GapOptions(bool& filterBelow, double& threshold) const;
  /// Checks the boxes of the option tables `commands` (ShowError with the
  /// message naming the first bad box); true when every one holds a value
  /// the command takes.
  bool BoxesValid(std::initializer_list<const char*> commands);
  /// Runs `work` (which must not touch a widget) on the worker thread with
  /// the window's context, the command buttons disabled and the progress
  /// bar and "Cancelar" shown. When it ends the summary box is cleared and
  /// shows, in this order, the warnings, what the command `what` did,
  /// whatever `show` adds (run on the GUI thread, only when the command
  /// finished) and the files it wrote; an error goes to ShowError. False
  /// when another command runs.
  bool StartCommand(const QString& what, std::function<void()> work, std::function<void()> show = nullptr);
  void CommandEnded(const QString& what, const std::function<void()>& show, const TCommandOutcome& outcome);
  /// Appends a line (UTF-8 as stored in the program's encoding) to the summary box.
  void AppendSummary(const std::string& stored);
  void BCancelarClick();
  void BCarpetaSalidaClick();
  /// OpenDialog1 with the title and filter of a series file or of a model.
  QString AskFile(bool model);
  /// Hurst, Autoco or H2(f) (`analysis`) on the window's series file.
  void StartAnalysis(QPushButton* button, tamboril::TPlotFileKind kind,
                     tamboril::TWrittenFiles (*analysis)(const std::string&, tamboril::TCommandContext&,
                                                         std::unique_ptr<tamboril::TSeriesDeDatos>*,
                                                         const std::string&));
  /// A series file was chosen: the hours box takes the file's hours
  /// between samples.
  void SeriesFileChosen(const QString& name);
  std::string SeriesFileName() const;
  void Weibullizar();

  void Init();
  std::unique_ptr<tamboril::TCommandContext> ownContext_;
  tamboril::TCommandContext& context_;
  double scaleX_ = 1;
  double scaleY_ = 1;
  bool layingOut_ = false;
  bool placed_ = false;      // placed on its screen at the first show
  bool frameKnown_ = false;  // the window manager's frame is known (painted once)
  int controlsRight_ = 0;    // right edge of the controls (pixels)
  int controlsHeight_ = 0;   // height the controls need
  QFont userFont_;  // the font before any reduction to fit the panel
  TCommandWorker* worker_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  bool closeWhenEnded_ = false;
  bool remember_ = false;          // keeps its settings when it closes
  bool geometryRestored_ = false;  // placed from the settings, not the reference
  QString dialogTitle_, dialogFilter_;
  QString lastChosenFile_;  // the series file whose hours the box took
};
