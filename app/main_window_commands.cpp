// main_window_commands: the window's command handlers. Each checks the
// boxes its command takes, reads the controls it needs on the GUI thread,
// runs its command on the worker thread (StartCommand) and, back on the GUI
// thread, shows what the command did and wrote.
#include "app/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QTextCursor>
#include <QTimer>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "commands/model_summary.h"
#include "app/box_checks.h"
#include "app/chart_panel.h"
#include "app/command_worker.h"
#include "app/help.h"
#include "core/configuration.h"
#include "core/errors.h"
#include "core/thread_pool.h"
#include "text/number_format.h"
#include "text/encoding.h"
#include "text/expression.h"
#include "text/report.h"
#include "text/text_file.h"

using tamboril::kConfiguration;

// Turns the contents of the window's controls into parameter structs and runs the chosen model,
// analysis or plot command with them. A click handler copies what it needs into lambdas and passes
// them to StartCommand; the first runs on the worker, the second is kept until CommandEnded calls
// it after a successful run. Results cross between the two through a shared_ptr that the worker
// fills and the GUI reads afterwards. LoadedSeries and context_ are members that both threads use,
// so the handlers rely on the buttons being disabled while a run is in progress. LastModelFile
// carries the model written by one command over to a later validation.
std::string TForm1::SeriesFileName() const {
  return QFile::encodeName(eArchiSeriesDeDatos->text()).toStdString();
}

// Copies the boxes as text, without parsing numbers, so a malformed value passes through here
// unchanged; callers run BoxesValid first. Controls tested for null exist only in some window
// configurations, and without them the matching fields keep the defaults of TIdentifyTexts. Shared
// by BAnalizarClick, ESHYClick and BElegirOrdenClick.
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
  // QButtonGroup gives -1 here when no button of the group is checked.
  p.BMethod = rbg_calculoBItems->checkedId();
  p.AnalogYears = cbAniosAnalogos->isChecked();
  p.AnalogYearsList = lstAniosAnalogos->toPlainText().toStdString();
  p.AnalogStartWeek = eSemanaInicioVentanaAnaloga->text().toStdString();
  if (cbRepararCovarianza) p.RepairCovariance = cbRepararCovarianza->isChecked();
  return p;
}

int32_t TForm1::ThreadsSetting() const { return static_cast<int32_t>(eHilos->value()); }

// False as well while no worker exists, so it can be called at any point of the window's life.
bool TForm1::CommandRunning() const { return worker_ && worker_->Running(); }

// An empty message from CheckCommandBoxes means that the boxes are acceptable. ShowError is a
// replaceable callback: when it is unset the method still returns false, only without telling the
// user.
bool TForm1::BoxesValid(std::initializer_list<const char*> commands) {
  const QString message = CheckCommandBoxes(*this, commands);
  if (message.isEmpty()) return true;
  if (ShowError) ShowError(message);
  return false;
}

// Returns false and changes nothing while another command runs. Otherwise it locks the buttons,
// puts the progress bar in its busy state and starts `work` on the worker; CommandEnded undoes all
// of this. `work` must not touch widgets, so whatever it needs from them has to be captured
// beforehand.
bool TForm1::StartCommand(const QString& what, std::function<void()> work, std::function<void()> show) {
  if (CommandRunning()) return false;
  // Every pass of the command, reading the series file included, runs on
  // the threads the window asks for.
  context_.Threads = ThreadsSetting();
  // The search covers nested children too, so the buttons inside group boxes are locked as well.
  // Cancel and help stay usable during a run.
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b != BCancelar && b != BAyuda) b->setEnabled(false);
  pbProgreso->setRange(0, 0);  // busy until the command reports a fraction
  pbProgreso->setEnabled(true);
  BCancelar->setEnabled(true);
  // Set before Start, so that even a command that ends at once finds its handler. The lambda owns
  // `what` and `show`, which therefore outlive the click handler that made them.
  worker_->OnFinished = [this, what, show = std::move(show)](const TCommandOutcome& o) { CommandEnded(what, show, o); };
  worker_->Start(std::move(work));
  progressTimer_->start();
  return true;
}

// Text from the commands goes through ToDisplayText before it becomes a QString. Without a summary
// box the call does nothing.
void TForm1::AppendSummary(const std::string& stored) {
  if (lstResumenValidacion)
    lstResumenValidacion->appendPlainText(QString::fromStdString(tamboril::ToDisplayText(stored)));
}

// Takes the window out of its running state first, whatever the outcome, and only then reports. A
// finished run gets its results and file list, a failed one an error message, and a cancelled one
// just the status line.
void TForm1::CommandEnded(const QString& what, const std::function<void()>& show, const TCommandOutcome& o) {
  progressTimer_->stop();
  pbProgreso->setRange(0, 1000);
  pbProgreso->setValue(0);
  pbProgreso->setEnabled(false);
  BCancelar->setEnabled(false);
  // Cancel is left out because it was disabled just above and has nothing to act on until the next
  // StartCommand.
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b != BCancelar) b->setEnabled(true);
  if (closeWhenEnded_) {
    // The window was closed during the run: it goes now.
    emit CommandFinished();
    close();
    return;
  }
  if (lstResumenValidacion) {
    // Warnings first, so that none is missed below a long summary.
    lstResumenValidacion->clear();
    for (const std::string& w : o.Warnings) {
      // rfind with position 0 can match only at the start, so this is a prefix test: a warning
      // that already begins with "Aviso" is kept as it is, any other gets "Aviso: " in front.
      std::string line = tamboril::ToDisplayText(w);
      if (line.rfind("Aviso", 0) != 0) line = "Aviso: " + line;
      lstResumenValidacion->appendPlainText(QString::fromStdString(line));
    }
    // Done is tested before Cancelled, so a run that completed counts as finished even if a cancel
    // was also requested.
    const char* how = o.Done ? "terminado" : o.Cancelled ? "cancelado" : "falló";
    lstResumenValidacion->appendPlainText(what + QString::fromUtf8(": ") + QString::fromUtf8(how) + ".");
  }
  if (o.Done) {
    // The command's own results come first, then its report lines, then the list of files. `show`
    // may be empty, as for commands that only write files.
    if (show) show();
    for (const std::string& line : o.Reports) AppendSummary(line);
    if (lstResumenValidacion) {
      QString dir = QString::fromStdString(context_.OutputDir);
      // An empty output folder stands for the current directory. The path is made absolute so that
      // the files below can be listed relative to it: with /a/out, the file /a/out/x.txt appears
      // as x.txt.
      dir = QDir(dir.isEmpty() ? QDir::currentPath() : dir).absolutePath();
      if (o.Written.empty()) {
        lstResumenValidacion->appendPlainText(QString::fromUtf8("Ningún archivo escrito."));
      } else {
        lstResumenValidacion->appendPlainText(QString::fromUtf8("Archivos escritos en %1:").arg(dir));
        for (const std::string& f : o.Written)
          lstResumenValidacion->appendPlainText("  " + QDir(dir).relativeFilePath(QFile::decodeName(f.c_str())));
      }
    }
  } else if (!o.Cancelled && ShowError) {
    QString message = QString::fromStdString(tamboril::ToDisplayText(o.Error));
    // An output that cannot be opened in a folder that cannot be written:
    // the folder is what the user must change.
    const QString dir = eCarpetaSalida->text();
    // Both conditions are needed: an unwritable folder alone does not explain other errors. The
    // original message is kept after the added advice. The test matches the start of the displayed
    // text, so rewording that error elsewhere would silently switch the advice off.
    if (message.startsWith(QString::fromUtf8("No puedo abrir el archivo: ")) && !QFileInfo(dir).isWritable())
      message = QString::fromUtf8("No puedo escribir en la carpeta de salida %1 (elija otra con «Carpeta de "
                                  "salida...»).\n")
                    .arg(dir) +
                message;
    ShowError(message);
  }
  // Appending leaves the view at the end; moving the cursor back brings the warnings at the top
  // into sight.
  if (lstResumenValidacion) lstResumenValidacion->moveCursor(QTextCursor::Start);
  emit CommandFinished();
}

// Only asks the worker to stop. The controls return to normal later, in CommandEnded, once the run
// has really ended.
void TForm1::BCancelarClick() {
  if (worker_) worker_->Cancel();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing during a run brings this handler up twice: once for the user and once from
  // CommandEnded. The flag is still false the first time, so the settings are saved then and not
  // again.
  if (remember_ && !closeWhenEnded_) SaveSettings();
  if (CommandRunning()) {
    // The run stops at its next step; its temporary files are removed as
    // it unwinds, and the window closes when it has ended.
    closeWhenEnded_ = true;
    // The window is hidden and the event refused, so the window object stays alive for the worker,
    // whose lambdas hold `this`. CommandEnded later calls close(), and that second event goes
    // through once the worker no longer reports a run.
    worker_->Cancel();
    hide();
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// Takes over a newly chosen series file and reads just its header, directly on the GUI thread, to
// fill in the sampling interval and describe the file. The name is stored before the read, so it
// stays in the box even when the header cannot be read; the hours box and the summary are then
// left untouched.
void TForm1::SeriesFileChosen(const QString& name) {
  eArchiSeriesDeDatos->setText(name);
  lastChosenFile_ = name;
  const std::string file = QFile::encodeName(name).toStdString();
  double h = 0;
  int perCycle = 0;
  try {
    const tamboril::TSeriesDeDatos header = tamboril::TSeriesDeDatos::LoadHeaderFromFile(file);
    h = header.HoursBetweenSamples;
    perCycle = header.PointsPerCycle;
  } catch (const std::exception&) {
    return;  // the command that reads it will say what is wrong
  }
  // The box is filled only with whole hours that fit in 32 bits: 24.0 gives "24", while 0.5 or 1.5
  // leaves the previous text. A NaN fails the comparisons and is skipped too.
  if (h >= 1 && h <= INT32_MAX && h == std::floor(h)) eHorasEntreMuestras->setText(QString::number(qint64(h)));
  if (lstResumenValidacion) {
    lstResumenValidacion->clear();
    lstResumenValidacion->appendPlainText(QString::fromUtf8("%1: %2 horas entre muestras, %3 puntos por ciclo.")
                                              .arg(QFileInfo(name).fileName())
                                              .arg(h)
                                              .arg(perCycle));
    // The identification's own advice, given now: a pooling window over
    // more than a quarter of the cycle (a monthly file with the default
    // Overlapping) mixes neighbouring seasons.
    const int w = eOverlapping->text().toInt();
    // The window spans w points on both sides plus the centre one. With 12 points per cycle, w = 2
    // gives 5 points and 4 * 5 = 20 > 12, so the advice appears; w = 1 gives 3 points and 12 > 12
    // is false. Text that is not an integer reads as 0 and gives no advice.
    if (perCycle > 0 && w > 0 && 4 * (2 * w + 1) > perCycle)
      lstResumenValidacion->appendPlainText(
          QString::fromUtf8("Aviso: con Overlapping %1 la ventana de cada estación (%2 puntos) cubre más de un "
                            "cuarto del ciclo (%3 puntos): cada deformador mezcla estaciones vecinas. Pruebe un "
                            "Overlapping menor.")
              .arg(w)
              .arg(2 * w + 1)
              .arg(perCycle));
  }
}

// An empty name means that no file was chosen, and the current one is kept.
void TForm1::BBuscarClick() {
  const QString name = AskFile(false);
  if (!name.isEmpty()) SeriesFileChosen(name);
}

namespace {
// "&Crear modelo CEGH" as the summary names the command.
QString CommandName(const QPushButton* b) { return b->text().remove('&'); }
}  // namespace

// Loads the series into LoadedSeries, where later commands can find it, and shows its summary and
// chart. The box check is tied to the chart panel because only the chart uses the gap options.
void TForm1::BLeerDatosBasicosClick() {
  const std::string file = SeriesFileName();
  bool filter = false;
  double threshold = 0;
  if (ChartPanel) {
    if (!BoxesValid({"monthly-means"})) return;
    // GapOptions evaluates the threshold expression and may throw, so it comes after the box check
    // and runs here, outside the worker, where widgets may be read.
    GapOptions(filter, threshold);
  }
  // A failed read leaves no series loaded.
  LoadedSeries.reset();
  // A shared_ptr because std::function needs copyable lambdas and both of them must reach the same
  // string.
  auto summary = std::make_shared<std::string>();
  StartCommand(
      CommandName(BLeerDatosBasicos),
      [this, file, summary] {
        // Assigned on the worker thread. The GUI part reads it only after the run has ended.
        LoadedSeries = tamboril::LeerDatosBasicos(file, context_);
        *summary = tamboril::SeriesSummary(*LoadedSeries);
      },
      [this, file, filter, threshold, summary] {
        if (lstResumenValidacion) lstResumenValidacion->appendPlainText(QString::fromStdString(*summary));
        // The series as read (the command writes no file).
        if (ChartPanel && LoadedSeries)
          ChartPanel->ShowCharts({tamboril::SeriesChart(*LoadedSeries, filter, threshold, tamboril::BaseName(file))});
      });
}

void TForm1::BAnalizarClick() {
  if (!BoxesValid({"identify"})) return;
  const tamboril::TIdentifyTexts p = ReadIdentifyParams();
  // Everything the worker hands to the GUI part of this command. It is filled completely before
  // `show` runs, and `show` is skipped if the work throws, so a half-filled one is not displayed.
  struct TOut {
    tamboril::TIdentifyResult r;
    tamboril::TModelSummary summary;
    std::string unexplained;
    TChartPanel::TChartSet charts;
  };
  const tamboril::TPlotOptions gap = PlotGapOptions();
  auto out = std::make_shared<TOut>();
  // Decided here so that the worker tests a captured bool and not a widget pointer.
  const bool summaryBox = lstResumenValidacion != nullptr;
  StartCommand(
      CommandName(BAnalizar),
      [this, p, out, summaryBox, gap] {
        out->r = tamboril::CrearModeloCEGH(p, context_, &LoadedSeries);
        // The model refers to the series only while it is written.
        LoadedSeries.reset();
        // Under the command's run: the user's decimal separator.
        out->unexplained = tamboril::FormatGeneral(out->r.Unexplained, 15);
        // What the model holds and whether its filter is stable (the
        // earlier window has no summary box).
        if (summaryBox) {
          // Uses the model file just written, within the same run, so cancelling and errors are
          // handled as for the identification itself.
          out->summary = tamboril::ResumenModelo(out->r.ModelFile, context_);
          out->charts = ReadPlots(out->r.Written, {tamboril::TPlotFileKind::Model, tamboril::TPlotFileKind::Series}, gap);
        }
      },
      [this, out] {
        // This part runs only after success, so a failed or cancelled identification leaves the
        // earlier variance text and LastModelFile in place. BSintetizarValidarClick picks up
        // LastModelFile from here.
        eVarianzaDeLoNoExplicado->setText(QString::fromStdString(out->unexplained));
        LastModelFile = out->r.ModelFile;
        if (lstResumenValidacion) {
          if (!out->summary.Warning.empty()) AppendSummary(out->summary.Warning);
          AppendSummary(out->summary.Text);
        }
        ShowPlotSet(std::move(out->charts));
      });
}

// Needs the identification parameters plus an order of its own. It passes no `show`, so the user
// sees just the status, the report lines and the file list from CommandEnded.
void TForm1::ESHYClick() {
  if (!BoxesValid({"eshy"})) return;
  tamboril::TEshyParams p;
  p.Identify = ReadIdentifyParams();
  p.EshyOrder = eOrdenESHY->text().toStdString();
  StartCommand(CommandName(ESHY), [this, p] {
    tamboril::GenerarEshy(p, context_, &LoadedSeries);
    LoadedSeries.reset();
  });
}

void TForm1::Button1Click() { OpenHelpTopic(this, "tamboril-manualdeusuario", QString(), QString()); }

// The configuration decides at compile time what this button means: the Hurst analysis where the
// analysis buttons are numbered, otherwise Weibullizar.
void TForm1::Button2Click() {
  if constexpr (kConfiguration.NumberedAnalysisButtons)
    btHurstClick();
  else
    Weibullizar();
}

void TForm1::Button3Click() { btAutocoClick(); }
void TForm1::Button4Click() { btH2fClick(); }

// Works on a model file the user picks, not on LastModelFile; an empty choice ends it before
// anything starts.
void TForm1::Weibullizar() {
  const QString model = AskFile(true);
  if (model.isEmpty()) return;
  const std::string name = QFile::encodeName(model).toStdString();
  StartCommand(CommandName(BWeibullizar), [this, name] { tamboril::Weibullizar(name, context_); });
}

namespace {
// The analyses do nothing for a series file that does not exist: the
// window says so, as every other command does.
bool SeriesFileExists(const std::string& name) { return !name.empty() && tamboril::FileExists(name); }
}  // namespace

// Common path of the Hurst, Autoco and H2f buttons, which differ only in the button naming the
// run, the kind of plot file to read back and the function called. The function pointer fixes one
// signature for all three. The box check uses the "hurst" entry for each of them.
void TForm1::StartAnalysis(QPushButton* button, tamboril::TPlotFileKind kind,
                           tamboril::TWrittenFiles (*analysis)(const std::string&, tamboril::TCommandContext&,
                                                               std::unique_ptr<tamboril::TSeriesDeDatos>*,
                                                               const std::string&)) {
  if (!BoxesValid({"hurst"})) return;
  const std::string file = SeriesFileName();
  if (!SeriesFileExists(file)) {
    if (ShowError) ShowError(QString::fromUtf8("Nombre de Archivo Inválido: ") + eArchiSeriesDeDatos->text());
    return;
  }
  // Two forms of the same setting: the analysis gets the threshold as text, empty when gap
  // filtering is off, and the charts get it evaluated.
  const std::string threshold = GapThresholdText();
  const tamboril::TPlotOptions gap = PlotGapOptions();
  auto charts = std::make_shared<TChartPanel::TChartSet>();
  StartCommand(
      CommandName(button),
      [this, file, threshold, charts, analysis, kind, gap] {
        *charts = ReadPlots(analysis(file, context_, &LoadedSeries, threshold), {kind}, gap);
      },
      [this, charts] { ShowPlotSet(std::move(*charts)); });
}

void TForm1::btHurstClick() {
  // The cast spells out the signature StartAnalysis expects, which selects the right function even
  // where the name Hurst is overloaded.
  StartAnalysis(btHurst, tamboril::TPlotFileKind::Hurst,
                static_cast<tamboril::TWrittenFiles (*)(const std::string&, tamboril::TCommandContext&,
                                                        std::unique_ptr<tamboril::TSeriesDeDatos>*,
                                                        const std::string&)>(&tamboril::Hurst));
}

void TForm1::btAutocoClick() { StartAnalysis(btAutoco, tamboril::TPlotFileKind::Autoco, &tamboril::Autoco); }

void TForm1::btH2fClick() { StartAnalysis(btH2f, tamboril::TPlotFileKind::H2f, &tamboril::H2f); }

void TForm1::BCalcularPromediosMensualesClick() {
  if (!BoxesValid({"monthly-means"})) return;
  tamboril::TMonthlyMeansParams p;
  p.SeriesFile = SeriesFileName();
  // The threshold text is passed even when the box is unchecked; this flag tells the command
  // whether filtering was asked for.
  p.FilterBelow = cbFiltrarMenores->isChecked();
  p.Threshold = eUmbralFiltro->text().toStdString();
  const tamboril::TPlotOptions gap = PlotGapOptions();
  auto charts = std::make_shared<TChartPanel::TChartSet>();
  StartCommand(
      CommandName(BCalcularPromediosMensuales),
      [this, p, charts, gap] {
        *charts = ReadPlots(tamboril::PromediosMensuales(p, context_), {tamboril::TPlotFileKind::MonthlyMeans}, gap);
      },
      [this, charts] { ShowPlotSet(std::move(*charts)); });
}

void TForm1::BTestVarianzaClick() {
  const QString model = AskFile(true);
  if (model.isEmpty()) return;
  const std::string name = QFile::encodeName(model).toStdString();
  StartCommand(CommandName(BTestVarianza), [this, name] { tamboril::TestVarianza(name, context_); });
}

void TForm1::BPredictorNino34Click() {
  const std::string dir = tamboril::Nino34DataDir(Nino34DataDirSetting());
  const tamboril::TPlotOptions gap = PlotGapOptions();
  auto charts = std::make_shared<TChartPanel::TChartSet>();
  StartCommand(
      CommandName(BPredictorNino34),
      [this, dir, charts, gap] {
        const tamboril::TWrittenFiles written = tamboril::PredictorNino34(dir, context_);
        // The forecast's times are the points of the series it was made
        // from: drawn at their dates.
        tamboril::TPlotOptions dated = gap;
        // Reads the header of the series to obtain its start date and sampling. The directory gets
        // a slash only when it needs one: "data" and "data/" both give "data/serieNino34.txt", and
        // an empty directory gives "/serieNino34.txt".
        const tamboril::TSeriesDeDatos header =
            tamboril::TSeriesDeDatos::LoadHeaderFromFile(
                (dir.empty() || dir.back() == '/' ? dir : dir + "/") + "serieNino34.txt", context_);
        // These settings go into a copy, since the captured `gap` is const inside the lambda.
        dated.Dated = true;
        dated.Start = header.StartDate;
        dated.PointsPerCycle = header.PointsPerCycle;
        dated.HoursBetweenSamples = header.HoursBetweenSamples;
        *charts = ReadPlots(written, {tamboril::TPlotFileKind::Forecast}, dated);
      },
      [this, charts] { ShowPlotSet(std::move(*charts)); });
}

void TForm1::TestDistribucionGaussianaClick() {
  StartCommand(CommandName(TestDistribucionGaussiana), [this] { tamboril::TestDistribucionGaussiana(context_); });
}

void TForm1::GenerarRuidoRectificadoClick() {
  StartCommand(CommandName(GenerarRuidoRectificado), [this] { tamboril::GenerarRuidoRectificado(context_); });
}

// Validates a model against the series in the window. The boxes are checked only when gap
// filtering is on, because the threshold box is not used otherwise.
void TForm1::BSintetizarValidarClick() {
  if (cbFiltrarMenores->isChecked() && !BoxesValid({"monthly-means"})) return;
  // The model from the last identification is preferred; the user is asked only if there is none
  // or its file has gone. A file chosen here is used for this run alone and does not replace
  // LastModelFile. Giving up in the dialog returns before LoadedSeries is released.
  std::string model = LastModelFile;
  if (model.empty() || !tamboril::FileExists(model)) {
    const QString chosen = AskFile(true);
    if (chosen.isEmpty()) return;
    model = QFile::encodeName(chosen).toStdString();
  }
  // The command reads the series file named in the window.
  LoadedSeries.reset();
  tamboril::TValidateParams p;
  p.Synthesis.ModelFile = model;
  p.SeriesFile = SeriesFileName();
  // Without gap filtering every historical value counts.
  p.Threshold = cbFiltrarMenores->isChecked() ? eUmbralFiltro->text().toStdString() : "-1E308";
  auto summary = std::make_shared<std::string>();
  const tamboril::TPlotOptions gap = PlotGapOptions();
  auto charts = std::make_shared<TChartPanel::TChartSet>();
  StartCommand(
      CommandName(BSintetizarValidar),
      [this, p, summary, charts, gap] {
        *summary = tamboril::SintetizarYValidar(p, context_);
        *charts = ReadPlots(context_.Files().Written(),
                           {tamboril::TPlotFileKind::Validation, tamboril::TPlotFileKind::PlannerValidation}, gap);
      },
      [this, summary, charts] {
        AppendSummary(*summary);
        ShowPlotSet(std::move(*charts));
      });
}

// Compares orders using the same parameters as the identification and shows the resulting table
// and chart. It releases LoadedSeries first and passes the command only the parameters.
void TForm1::BElegirOrdenClick() {
  if (!BoxesValid({"select-order"})) return;
  LoadedSeries.reset();
  tamboril::TSelectOrderParams p;
  p.Identify = ReadIdentifyParams();
  auto r = std::make_shared<tamboril::TSelectOrderResult>();
  const tamboril::TPlotOptions gap = PlotGapOptions();
  auto charts = std::make_shared<TChartPanel::TChartSet>();
  StartCommand(
      CommandName(BElegirOrden),
      [this, p, r, charts, gap] {
        *r = tamboril::ElegirOrden(p, context_);
        *charts = ReadPlots(r->Written, {tamboril::TPlotFileKind::OrderSelection}, gap);
      },
      [this, r, charts] {
        AppendSummary(r->Table);
        ShowPlotSet(std::move(*charts));
      });
}

std::string TForm1::GapThresholdText() const {
  return cbFiltrarMenores->isChecked() ? eUmbralFiltro->text().toStdString() : std::string();
}

// Gives the threshold as a number; the box may hold an expression, which EvalToReal evaluates.
// With filtering off the box is not evaluated at all, so bad text there does no harm and the
// threshold is 0.
void TForm1::GapOptions(bool& filterBelow, double& threshold) const {
  filterBelow = cbFiltrarMenores->isChecked();
  threshold = filterBelow ? tamboril::EvalToReal(eUmbralFiltro->text().toStdString()) : 0;
}

// Version of GapOptions that does not fail on a bad threshold, for handlers that have not checked
// that box. FilterBelow is assigned before the evaluation, so after an exception it keeps the
// user's choice and only the number falls back to the default.
tamboril::TPlotOptions TForm1::PlotGapOptions() const {
  tamboril::TPlotOptions o;
  try {
    GapOptions(o.FilterBelow, o.Threshold);
  } catch (const std::exception&) {
    // A threshold the commands would refuse: they say so; the charts of the
    // others take the default.
    o.Threshold = tamboril::kDefaultGapThreshold;
  }
  return o;
}

// Called from the worker lambdas, so reading the plot files does not block the window. Only
// written files matching one of `kinds` become sources, all with the same options; an empty list
// of files gives an empty set.
TChartPanel::TChartSet TForm1::ReadPlots(const tamboril::TWrittenFiles& written,
                                         const std::vector<tamboril::TPlotFileKind>& kinds,
                                         const tamboril::TPlotOptions& gap) {
  if (written.empty()) return {};
  std::vector<TChartPanel::TSource> sources;
  for (const auto& [name, kind] : tamboril::ChartFilesAmong(written, kinds)) {
    TChartPanel::TSource s;
    s.FileName = name;
    s.Kind = kind;
    s.Options = gap;
    sources.push_back(std::move(s));
  }
  return TChartPanel::ReadSources(sources);
}

// Runs on the GUI thread with the set ReadPlots prepared. An empty set leaves the charts already
// on the panel as they are.
void TForm1::ShowPlotSet(TChartPanel::TChartSet set) {
  if (!ChartPanel || set.ByChoice.empty()) return;
  ChartPanel->ShowSet(std::move(set));
}
