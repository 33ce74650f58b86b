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

// What a command's return tells of the files it wrote.
enum class TReturned {
  Files,    // every file it wrote, and at least one
  Nothing,  // it writes nothing and returns no file
  Other,    // it returns something else (a path, a summary)
};

struct TCommandCase {
  const char* name;
  TReturned returned;
  std::function<TWrittenFiles(const std::string& out)> run;  // writes into `out`
};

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

  // Every command of commands.h on the weekly series, its model and the
  // Nino 3.4 data.
  std::vector<TCommandCase> Commands() const {
    TIdentifyTexts id;
    id.SeriesFile = series_;
    using R = TReturned;
    return {
        {"CrearModeloCEGH", R::Files, [=](const std::string& out) { return CrearModeloCEGH(id, testutil::InDir(out)).Written; }},
        {"CrearModeloCEGH variable", R::Files,
         [=](const std::string& out) {
           TIdentifyTexts v = id;
           v.VariableFilter = true;
           return CrearModeloCEGH(v, testutil::InDir(out)).Written;
         }},
        {"GenerarEshy", R::Files,
         [=](const std::string& out) {
           TEshyParams e;
           e.Identify = id;
           e.EshyOrder = "2";
           return GenerarEshy(e, testutil::InDir(out));
         }},
        {"LeerDatosBasicos", R::Nothing,
         [this](const std::string&) {
           EXPECT_EQ(LeerDatosBasicos(series_, testutil::InDir(""))->NSeries, 2);
           return TWrittenFiles{};
         }},
        {"Hurst", R::Files, [this](const std::string& out) { return Hurst(series_, testutil::InDir(out)); }},
        {"Autoco", R::Files, [this](const std::string& out) { return Autoco(series_, testutil::InDir(out)); }},
        {"H2f", R::Files, [this](const std::string& out) { return H2f(series_, testutil::InDir(out)); }},
        {"Hurst without series", R::Nothing,
         [this](const std::string& out) { return Hurst(dir_.file("no-existe.txt"), testutil::InDir(out)); }},
        {"PromediosMensuales", R::Files,
         [this](const std::string& out) {
           TMonthlyMeansParams m;
           m.SeriesFile = series_;
           return PromediosMensuales(m, testutil::InDir(out));
         }},
        {"Weibullizar", R::Files, [this](const std::string& out) { return Weibullizar(model_, testutil::InDir(out)); }},
        {"TestVarianza", R::Nothing,
         [this](const std::string&) {
           TestVarianza(model_, testutil::InDir(""));
           return TWrittenFiles{};
         }},
        {"PredictorNino34", R::Files, [this](const std::string& out) { return PredictorNino34(nino_, testutil::InDir(out)); }},
        {"TestDistribucionGaussiana", R::Files, [](const std::string& out) { return TestDistribucionGaussiana(testutil::InDir(out)); }},
        {"GenerarRuidoRectificado", R::Files, [](const std::string& out) { return GenerarRuidoRectificado(testutil::InDir(out)); }},
        {"Sintetizar", R::Files,
         [this](const std::string& out) {
           TSynthesizeParams s;
           s.ModelFile = model_;
           s.Cycles = 2;
           TCommandContext ctx(out);
           EXPECT_EQ(Sintetizar(s, ctx), out + "/series_sinteticas.txt");
           return ctx.Files().Written();
         }},
        {"SintetizarYValidar", R::Files,
         [this](const std::string& out) {
           TValidateParams v;
           v.Synthesis.ModelFile = model_;
           v.Synthesis.Cycles = 6;
           v.SeriesFile = series_;
           TCommandContext ctx(out);
           SintetizarYValidar(v, ctx);
           return ctx.Files().Written();
         }},
        {"ElegirOrden", R::Files,
         [=](const std::string& out) {
           TSelectOrderParams o;
           o.Identify = id;
           o.MaxOrder = "2";
           const TSelectOrderResult r = ElegirOrden(o, testutil::InDir(out));
           EXPECT_EQ(r.Rows.size(), 2u);
           return r.Written;
         }},
        {"ExportarCsv / ImportarCsv", R::Other,
         [this](const std::string& out) {
           TCsvExportParams e;
           e.SeriesFile = series_;
           e.Output = "semanal.csv";
           ExportarCsv(e, testutil::InDir(out));
           TCsvImportParams i;
           i.CsvFile = out + "/semanal.csv";
           i.Output = "semanal_csv.txt";
           ImportarCsv(i, testutil::InDir(out));
           return TWrittenFiles{};
         }},
        {"ResumenModelo", R::Nothing,
         [this](const std::string&) {
           EXPECT_FALSE(ResumenModelo(model_, testutil::InDir("")).Unstable);
           return TWrittenFiles{};
         }},
        {"Pronosticar", R::Other,
         [this](const std::string& out) {
           TForecastParams f;
           f.ModelFile = model_;
           f.HistoryFile = series_;
           f.Horizon = 4;
           f.Scenarios = 50;
           Pronosticar(f, testutil::InDir(out));
           return TWrittenFiles{};
         }},
    };
  }

  TempDir dir_;
  std::string series_, model_, nino_;
};

TEST_F(CommandEntry, EveryCommandSucceedsWithTheFlagsRaisedBeforeIt) {
  for (const TCommandCase& c : Commands()) {
    SCOPED_TRACE(c.name);
    std::feraiseexcept(kAllErrors);
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    EXPECT_NO_THROW(c.run(dir_.path()));
    capturedOut.Take();
  }
}

// Each command returns the files it wrote (the window draws its charts from
// them): every one of them, in its absolute form, and nothing else, as a
// fresh output directory shows. A command that writes nothing (a series
// file that does not exist, a read) returns nothing.
TEST_F(CommandEntry, EveryCommandReturnsTheFilesItWrote) {
  for (const TCommandCase& c : Commands()) {
    if (c.returned == TReturned::Other) continue;
    SCOPED_TRACE(c.name);
    TempDir out;
    testutil::Capture capturedOut(testutil::Capture::kStdout);
    const TWrittenFiles written = c.run(out.path());
    capturedOut.Take();
    std::vector<std::string> inDir;
    for (const auto& e : std::filesystem::directory_iterator(out.path())) inDir.push_back(e.path().string());
    std::vector<std::string> sorted = written;
    std::sort(sorted.begin(), sorted.end());
    std::sort(inDir.begin(), inDir.end());
    EXPECT_EQ(sorted, inDir);
    EXPECT_EQ(written.empty(), c.returned == TReturned::Nothing);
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
