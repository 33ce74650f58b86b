// main_window_commands: the window's command handlers. Each reads the
// controls it needs, runs its command under RunCommand (busy cursor,
// threads, the command's files and warnings, errors to ShowError) and shows
// what the command wrote.
#include "app/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "commands/model_summary.h"
#include "app/chart_panel.h"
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

namespace {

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
  auto dialog = std::make_unique<QProgressDialog>(label, QString::fromUtf8("Cancelar"), 0, kSteps, this);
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
