// Every command starts clean: floating-point flags left raised before it
// (by the window toolkit's X11 code, a library, an earlier command) do not
// end it, and what a progress callback does to the flags does not reach
// it. A callback that throws ECancelled stops a long command before it
// writes anything.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/csv_files.h"
#include "commands/forecast.h"
#include "commands/model_summary.h"
#include "commands/commands.h"
#include "commands/command_support.h"
#include "model/series_file.h"
#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;
using testutil::Exists;
using testutil::TempDir;

namespace {

constexpr int kAllErrors = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// Two weekly series of six years: a seasonal cycle plus autoregressive
// noise from a fixed LCG.
void WriteWeeklySeries(const std::string& name) {
  TSeriesDeDatos s;
  s.FormatVersion = 2;
  s.NSeries = 2;
  s.StartDate = {1990, 1, 7, 0, 0, 0};
  s.HoursBetweenSamples = 168;
  s.NPoints = 52 * 6;
  s.PointsPerCycle = 52;
  s.Names = {"S1", "S2"};
  s.SeriesTypes = {TIPO_SERIE::SALIDA, TIPO_SERIE::SALIDA};
  uint32_t seed = 12345;
  auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  TVectR a(s.NPoints), b(s.NPoints);
  double x = 0, y = 0;
  for (int32_t t = 1; t <= s.NPoints; ++t) {
    const double season = std::sin(2 * M_PI * ((t - 1) % 52) / 52.0);
    x = 0.6 * x + uniform() - 0.5;
    y = 0.5 * y + 0.5 * x + uniform() - 0.5;
    a[t] = 100 + 20 * season + 10 * x;
    b[t] = 50 - 10 * season + 5 * y;
  }
  s.Series = {a, b};
  s.WriteToFile(name);
}

class CommandEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    series_ = dir_.file("semanal.txt");
    WriteWeeklySeries(series_);
    TIdentifyTexts p;
    p.SeriesFile = series_;
    model_ = CrearModeloCEGH(p, testutil::InDir(dir_.path())).ModelFile;
    nino_ = dir_.file("nino34");
    std::filesystem::create_directory(nino_);
    for (const char* f : {"serieNino34.txt", "SintCEGH-mensual-nino34-fo1.txt"})
      testutil::WriteFile(nino_ + "/" + f, testutil::ReadFile(testutil::SourcePath(std::string("examples/nino34/") + f)));
  }

  TempDir dir_;
  std::string series_, model_, nino_;
};

TEST_F(CommandEntry, EveryCommandSucceedsWithTheFlagsRaisedBeforeIt) {
  const std::string out = dir_.path();
  TIdentifyTexts id;
  id.SeriesFile = series_;
  const std::vector<std::pair<const char*, std::function<void()>>> commands = {
      {"CrearModeloCEGH", [&] { CrearModeloCEGH(id, testutil::InDir(out)); }},
      {"CrearModeloCEGH variable",
       [&] {
         TIdentifyTexts v = id;
         v.VariableFilter = true;
         CrearModeloCEGH(v, testutil::InDir(out));
       }},
      {"GenerarEshy",
       [&] {
         TEshyParams e;
         e.Identify = id;
         e.EshyOrder = "1";
         GenerarEshy(e, testutil::InDir(out));
       }},
      {"LeerDatosBasicos", [&] { EXPECT_EQ(LeerDatosBasicos(series_, testutil::InDir(""))->NSeries, 2); }},
      {"Hurst", [&] { EXPECT_FALSE(Hurst(series_, testutil::InDir(out)).empty()); }},
      {"Autoco", [&] { EXPECT_FALSE(Autoco(series_, testutil::InDir(out)).empty()); }},
      {"H2f", [&] { EXPECT_FALSE(H2f(series_, testutil::InDir(out)).empty()); }},
      {"PromediosMensuales",
       [&] {
         TMonthlyMeansParams m;
         m.SeriesFile = series_;
         PromediosMensuales(m, testutil::InDir(out));
       }},
      {"Weibullizar", [&] { Weibullizar(model_, testutil::InDir(out)); }},
      {"TestVarianza", [&] { TestVarianza(model_, testutil::InDir("")); }},
      {"PredictorNino34", [&] { PredictorNino34(nino_, testutil::InDir(out)); }},
      {"TestDistribucionGaussiana", [&] { TestDistribucionGaussiana(testutil::InDir(out)); }},
      {"GenerarRuidoRectificado", [&] { GenerarRuidoRectificado(testutil::InDir(out)); }},
      {"Sintetizar",
       [&] {
         TSynthesizeParams s;
         s.ModelFile = model_;
         s.Cycles = 2;
         Sintetizar(s, testutil::InDir(out));
       }},
      {"SintetizarYValidar",
       [&] {
         TValidateParams v;
         v.Synthesis.ModelFile = model_;
         v.Synthesis.Cycles = 6;
         v.SeriesFile = series_;
         SintetizarYValidar(v, testutil::InDir(out));
       }},
      {"ElegirOrden",
       [&] {
         TSelectOrderParams o;
         o.Identify = id;
         o.MaxOrder = "2";
         EXPECT_EQ(ElegirOrden(o, testutil::InDir(out)).Rows.size(), 2u);
       }},
      {"ExportarCsv / ImportarCsv",
       [&] {
         TCsvExportParams e;
         e.SeriesFile = series_;
         e.Output = "semanal.csv";
         ExportarCsv(e, testutil::InDir(out));
         TCsvImportParams i;
         i.CsvFile = dir_.file("semanal.csv");
         i.Output = "semanal_csv.txt";
         ImportarCsv(i, testutil::InDir(out));
       }},
      {"ResumenModelo", [&] { EXPECT_FALSE(ResumenModelo(model_, testutil::InDir("")).Unstable); }},
      {"Pronosticar",
       [&] {
         TForecastParams f;
         f.ModelFile = model_;
         f.HistoryFile = series_;
         f.Horizon = 4;
         f.Scenarios = 50;
         Pronosticar(f, testutil::InDir(out));
       }},
  };
  for (const auto& [name, run] : commands) {
    SCOPED_TRACE(name);
    std::feraiseexcept(kAllErrors);
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    EXPECT_NO_THROW(run());
    capturedOut.Take();
  }
}

// Each command returns the files it wrote (the window draws its charts from
// them): every one of them, in its absolute form, and nothing else, as a
// fresh output directory shows. A series file that does not exist writes
// and returns nothing.
TEST_F(CommandEntry, EveryCommandReturnsTheFilesItWrote) {
  TIdentifyTexts id;
  id.SeriesFile = series_;
  const std::vector<std::pair<const char*, std::function<TWrittenFiles(const std::string&)>>> commands = {
      {"CrearModeloCEGH", [&](const std::string& out) { return CrearModeloCEGH(id, testutil::InDir(out)).Written; }},
      {"CrearModeloCEGH variable",
       [&](const std::string& out) {
         TIdentifyTexts v = id;
         v.VariableFilter = true;
         return CrearModeloCEGH(v, testutil::InDir(out)).Written;
       }},
      {"GenerarEshy",
       [&](const std::string& out) {
         TEshyParams e;
         e.Identify = id;
         e.EshyOrder = "2";
         return GenerarEshy(e, testutil::InDir(out));
       }},
      {"Hurst", [&](const std::string& out) { return Hurst(series_, testutil::InDir(out)); }},
      {"Autoco", [&](const std::string& out) { return Autoco(series_, testutil::InDir(out)); }},
      {"H2f", [&](const std::string& out) { return H2f(series_, testutil::InDir(out)); }},
      {"Hurst without series", [&](const std::string& out) { return Hurst(dir_.file("no-existe.txt"), testutil::InDir(out)); }},
      {"PromediosMensuales",
       [&](const std::string& out) {
         TMonthlyMeansParams m;
         m.SeriesFile = series_;
         return PromediosMensuales(m, testutil::InDir(out));
       }},
      {"Weibullizar", [&](const std::string& out) { return Weibullizar(model_, testutil::InDir(out)); }},
      {"PredictorNino34", [&](const std::string& out) { return PredictorNino34(nino_, testutil::InDir(out)); }},
      {"TestDistribucionGaussiana", [&](const std::string& out) { return TestDistribucionGaussiana(testutil::InDir(out)); }},
      {"GenerarRuidoRectificado", [&](const std::string& out) { return GenerarRuidoRectificado(testutil::InDir(out)); }},
      {"Sintetizar",
       [&](const std::string& out) {
         TSynthesizeParams s;
         s.ModelFile = model_;
         s.Cycles = 2;
         TCommandContext ctx(out);
         EXPECT_EQ(Sintetizar(s, ctx), out + "/series_sinteticas.txt");
         return ctx.Files().Written();
       }},
      {"SintetizarYValidar",
       [&](const std::string& out) {
         TValidateParams v;
         v.Synthesis.ModelFile = model_;
         v.Synthesis.Cycles = 6;
         v.SeriesFile = series_;
         TCommandContext ctx(out);
         SintetizarYValidar(v, ctx);
         return ctx.Files().Written();
       }},
      {"ElegirOrden",
       [&](const std::string& out) {
         TSelectOrderParams o;
         o.Identify = id;
         o.MaxOrder = "2";
         return ElegirOrden(o, testutil::InDir(out)).Written;
       }},
  };
  for (const auto& [name, run] : commands) {
    SCOPED_TRACE(name);
    TempDir out;
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    const TWrittenFiles written = run(out.path());
    capturedOut.Take();
    std::vector<std::string> inDir;
    for (const auto& e : std::filesystem::directory_iterator(out.path())) inDir.push_back(e.path().string());
    std::vector<std::string> sorted = written;
    std::sort(sorted.begin(), sorted.end());
    std::sort(inDir.begin(), inDir.end());
    EXPECT_EQ(sorted, inDir);
    EXPECT_EQ(written.empty(), std::string(name) == "Hurst without series");
  }
}

// The window's progress callback redraws its dialog, which may raise flags
// (X11 code) or clear them; neither may change the command's result.
TEST_F(CommandEntry, ProgressCallbackDoesNotTouchTheCommandsFlags) {
  for (const bool raise : {true, false}) {
    SCOPED_TRACE(raise ? "callback raises" : "callback clears");
    int calls = 0;
    TCommandContext ctx(dir_.path());
    ctx.Progress = [&](double) {
      ++calls;
      if (raise)
        std::feraiseexcept(kAllErrors);
      else
        std::feclearexcept(FE_ALL_EXCEPT);
    };
    EXPECT_NO_THROW(PredictorNino34(nino_, ctx));
    EXPECT_GT(calls, 1);
  }
  // A flag the command itself raised before the callback still counts.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_INVALID);
  TCommandContext clearing;
  clearing.Progress = [](double) { std::feclearexcept(FE_ALL_EXCEPT); };
  clearing.ReportProgress(0.5);
  EXPECT_THROW_MSG(CheckFloatingPoint(), EMathError, "Invalid floating point operation");
}

TEST_F(CommandEntry, CancelStopsBeforeAnyOutput) {
  TCommandContext ctx(dir_.path());
  ctx.Progress = [](double fraction) {
    if (fraction > 0.1) throw ECancelled();
  };
  EXPECT_THROW(PredictorNino34(nino_, ctx), ECancelled);
  EXPECT_FALSE(Exists(dir_.file("PronosticoNino34-0712.xlt")));

  testutil::Capture capturedOut(testutil::Capture::kStdout);
  EXPECT_THROW(TestVarianza(model_, ctx), ECancelled);
  EXPECT_EQ(capturedOut.Take(), "");

  // A cancellation asked for from outside (another thread) stops the
  // command at its next step the same way.
  TCommandContext asked(dir_.path());
  asked.CancelRequested = true;
  EXPECT_THROW(PredictorNino34(nino_, asked), ECancelled);
  EXPECT_FALSE(Exists(dir_.file("PronosticoNino34-0712.xlt")));
}

}  // namespace
