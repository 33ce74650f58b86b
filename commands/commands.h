// commands: one Qt-free function per window command.
//
// Each takes a plain parameter struct holding the window's values as the
// window holds them (edit boxes as texts, check boxes as booleans), whose
// defaults are the window's initial contents, and the command context
// (text/command_context.h): the directory that receives the outputs, the
// threads, progress and cancellation, where warnings and reports go, the
// user's formats, and the record of the files read and written. The
// command converts the texts in the order the window reads them, so the
// first text that fails to convert is the one reported. Input file names
// are taken relative to the current directory of the caller. Every command
// opens with a TCommandEntry (commands/command_support.h), which clears
// the floating-point flags left raised by whatever ran before it and
// starts the context's record of files and warnings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "core/gap_threshold.h"
#include "text/command_context.h"

namespace tamboril {

class TSeriesDeDatos;

/// The files a command wrote: absolute names in the order they were
/// completed (a cache the user never asked for is not among them). The
/// window draws its charts from these.
using TWrittenFiles = std::vector<std::string>;

/// The analog-years list of the window's initial contents: six lines of
/// five years, each year followed by a TAB.
extern const char* const kDefaultAnalogYears;

/// Identification parameters shared by "Crear modelo CEGH", "Generar Eshy"
/// and the order selection, as the texts of the window's boxes (converted
/// to a TIdentificationValues when the command runs).
struct TIdentifyTexts {
  std::string SeriesFile;                 // eArchiSeriesDeDatos
  std::string Order = "1";                // eOrdenDelFiltro
  std::string Overlapping = kConfiguration.DefaultOverlapping;  // eOverlapping
  std::string Traslapping = "0";          // eTraslapping
  std::string PointsPerMiniCycle = "0";   // eNPuntosPorMiniCiclo
  std::string DeformerPoints = "200";     // eNP_Deformadores
  std::string HoursBetweenSamples = "168";// eHorasEntreMuestras
  bool FilterBelow = true;                // cbFiltrarMenores
  std::string Threshold = kDefaultGapThresholdText;        // eUmbralFiltro
  bool FilterAtGauss = false;             // cb_FiltrarAlGaussianizar
  std::string GaussThreshold = "10";      // eUmbralAlGaussianizar
  bool VariableFilter = false;            // cbFiltroCiclico
  std::string Width = "8";                // eNDigitosDesformadores
  std::string Decimals = "3";             // eNDecimalesDesformadores
  int32_t BMethod = 0;                    // rbg_calculoB
  bool AnalogYears = false;               // cbAniosAnalogos
  std::string AnalogYearsList = kDefaultAnalogYears;  // lstAniosAnalogos
  std::string AnalogStartWeek = "27";     // eSemanaInicioVentanaAnaloga
  bool RepairCovariance = false;          // repair a residual covariance that is not positive definite
};

struct TIdentifyResult {
  double Unexplained = 0;   // the variance the filter leaves unexplained
  std::string ModelFile;    // the model file written (full path)
  TWrittenFiles Written;    // every file written, the model file among them
};

/// "Crear modelo CEGH": fixed filter, or one filter per season with
/// VariableFilter. `loaded` receives the series object while it is in use
/// (the window's LoadedSeries); it is released when the command succeeds.
/// A note for the user: its English text with %1 ... %9 standing for its
/// values, so that the command line shows it in its own language
/// (TrFormat of text/translation.h); empty when there is nothing to say.
struct TNote {
  std::string Format;
  std::vector<std::string> Args;
  bool Empty() const { return Format.empty(); }
};

/// The model's step when no hours are given: the series file's own
/// HoursBetweenSamples when that is a whole number of hours, else the
/// window's 168. `note` receives the line that says which was taken (empty
/// when the file cannot be read: the command reports that).
std::string HoursOfSeriesFile(const std::string& seriesFile, TNote& note);
/// The half-width of the pooling window when none is given: the one that
/// follows the series file's points per cycle (OverlappingForCycle of
/// commands/option_table.h), or the configuration's default when the file
/// cannot be read (the command reports that). `note` receives the line that
/// says which was taken (empty when the file cannot be read).
std::string OverlappingOfSeriesFile(const std::string& seriesFile, TNote& note);

TIdentifyResult CrearModeloCEGH(const TIdentifyTexts& p, TCommandContext& ctx,
                                std::unique_ptr<TSeriesDeDatos>* loaded = nullptr);

struct TEshyParams {
  TIdentifyTexts Identify;
  std::string EshyOrder = "4";  // eOrdenESHY
};
/// "Generar Eshy".
TWrittenFiles GenerarEshy(const TEshyParams& p, TCommandContext& ctx,
                          std::unique_ptr<TSeriesDeDatos>* loaded = nullptr);

/// "Leer datos básicos": loads the series file.
std::unique_ptr<TSeriesDeDatos> LeerDatosBasicos(const std::string& seriesFile, TCommandContext& ctx);
/// The summary of a loaded series object, in UTF-8 lines: format version,
/// series, start date, hours between samples, points, points per cycle,
/// then per series its name, kind and the minimum, mean and maximum of the
/// values above -1111 (the gaps), or "sin valores".
std::string SeriesSummary(const TSeriesDeDatos& s);

/// "Hurst", "Autoco", "H2(f)": write "hurst.xlt", "autoco.xlt", "h2f.xlt"
/// and return the files written; return none (doing nothing) when the
/// series file does not exist. These
/// analyses take every value as data: with a gap threshold (the window's
/// eUmbralFiltro; "" for none) a warning says, per series, how many values
/// lie at or below it. Hurst also hands each series' fitted slope to
/// `slopes` when given.
struct THurstSlope {
  std::string Name;
  bool Fitted = false;  // false: fewer than two block sizes
  double Slope = 0;
};
TWrittenFiles Hurst(const std::string& seriesFile, TCommandContext& ctx, std::unique_ptr<TSeriesDeDatos>* loaded,
                    const std::string& gapThreshold, std::vector<THurstSlope>* slopes);
inline TWrittenFiles Hurst(const std::string& seriesFile, TCommandContext& ctx,
                           std::unique_ptr<TSeriesDeDatos>* loaded, const std::string& gapThreshold) {
  return Hurst(seriesFile, ctx, loaded, gapThreshold, nullptr);
}
TWrittenFiles Autoco(const std::string& seriesFile, TCommandContext& ctx, std::unique_ptr<TSeriesDeDatos>* loaded,
                     const std::string& gapThreshold);
TWrittenFiles H2f(const std::string& seriesFile, TCommandContext& ctx, std::unique_ptr<TSeriesDeDatos>* loaded,
                  const std::string& gapThreshold);
/// The same without the gap warning.
inline TWrittenFiles Hurst(const std::string& seriesFile, TCommandContext& ctx,
                           std::unique_ptr<TSeriesDeDatos>* loaded = nullptr) {
  return Hurst(seriesFile, ctx, loaded, std::string());
}
inline TWrittenFiles Autoco(const std::string& seriesFile, TCommandContext& ctx,
                            std::unique_ptr<TSeriesDeDatos>* loaded = nullptr) {
  return Autoco(seriesFile, ctx, loaded, std::string());
}
inline TWrittenFiles H2f(const std::string& seriesFile, TCommandContext& ctx,
                         std::unique_ptr<TSeriesDeDatos>* loaded = nullptr) {
  return H2f(seriesFile, ctx, loaded, std::string());
}

struct TMonthlyMeansParams {
  std::string SeriesFile;
  bool FilterBelow = true;
  std::string Threshold = kDefaultGapThresholdText;
};
/// "Calcular promedios mensuales": writes "promedios_mensuales.xlt".
TWrittenFiles PromediosMensuales(const TMonthlyMeansParams& p, TCommandContext& ctx);

/// "Leer_CEGH_y_Weibullizar": writes "weibullizator.xlt" for a model file.
TWrittenFiles Weibullizar(const std::string& modelFile, TCommandContext& ctx);

/// "Test varianza Ax+Br": reports the variances (standard output).
void TestVarianza(const std::string& modelFile, TCommandContext& ctx);

/// "Predictor Niño34": writes "PronosticoNino34-0712.xlt". dataDir holds
/// "serieNino34.txt" and "SintCEGH-mensual-nino34-fo1.txt".
TWrittenFiles PredictorNino34(const std::string& dataDir, TCommandContext& ctx);

/// The predictor's data directory setting: the given one if not empty,
/// else $TAMBORIL_NINO34_DIR, else examples/nino34 of the installation.
std::string Nino34DataDir(const std::string& given);

/// "Test Distribución Gaussiana": writes "gamma.txt" and
/// "serie_gaussiana_test.xlt".
TWrittenFiles TestDistribucionGaussiana(TCommandContext& ctx);
/// "Genera Ruido Rectificado y Filtrado": writes "series_ruidorectificado.xls".
TWrittenFiles GenerarRuidoRectificado(TCommandContext& ctx);

/// Synthesis of series from a stored model, run as a simulator runs it.
struct TSynthesizeParams {
  std::string ModelFile;
  int32_t Cycles = 100;        // cycles written
  int32_t StartSeason = 1;     // season of the first value drawn; with FromSeries (and in validation)
                               // the season of the history's first point
  int32_t Warmup = -1;         // cycles drawn and discarded first; -1: 10, or 0 with FromSeries
  int64_t Seed = 31;           // seed of the model's Gaussian source
  std::string FromSeries;      // start the state from the end of this series file
  std::string Output = "series_sinteticas.txt";
  // A scenario set: Scenarios > 0 draws that many independent scenarios of
  // Cycles cycles each, scenario k from its own random stream of (Seed, k),
  // into ScenarioDir as "escenario_0001.txt" ..., or with SingleFile one
  // after another in ScenarioDir/"escenarios.txt". Output is then unused.
  // FirstScenario = K draws scenarios K .. K + Scenarios - 1 of the set
  // (files numbered K ...), so a set can be drawn in parts anywhere.
  int64_t Scenarios = 0;
  int64_t FirstScenario = 1;
  bool SingleFile = false;
  std::string ScenarioDir = ".";
};
/// Draws the series and writes them as a series data file, streamed as
/// they are drawn; returns its full path (for a scenario set, the full path
/// of the single file or of the directory). The files written are in
/// ctx.Files().Written().
std::string Sintetizar(const TSynthesizeParams& p, TCommandContext& ctx);

/// What Sintetizar writes, drawn into memory instead: the series header
/// (names, start date, step, points per cycle) and, for one synthesis or
/// for each scenario of the set, the values as the files hold them (every
/// value read back from its text in the file, so equal to what a reader of
/// the file gets). Values[((s * NPoints) + t) * NSeries + i] is scenario s
/// (from 0; the first one is p.FirstScenario), point t (from 0), series i.
struct TDrawnSeries {
  std::vector<std::string> Names;
  std::array<int32_t, 6> StartDate{};
  double HoursBetweenSamples = 0;
  int32_t PointsPerCycle = 0;
  int32_t NPoints = 0;      // per scenario
  int64_t Scenarios = 1;    // 1 for one synthesis
  std::vector<double> Values;
};
TDrawnSeries SintetizarEnMemoria(const TSynthesizeParams& p, TCommandContext& ctx);

/// Validation of a model against the history it should reproduce.
struct TValidateParams {
  TSynthesizeParams Synthesis;
  std::string SeriesFile;        // the history
  std::string Threshold = kDefaultGapThresholdText;  // history values at or below are gaps
  // Droughts: below this quantile of the history's season (and of its cycle
  // totals), or below DroughtLevel (cycle totals: P times it) when given.
  double DroughtQuantile = 0.2;
  std::string DroughtLevel;
  int32_t MaxLag = 0;  // autocorrelation lags of the persistence table; 0: one cycle
  // Scenario statistics held in memory at a time (256 MB): beyond it they are
  // taken a group of columns at a time, each scenario drawn again for each
  // group, which gives the same numbers.
  int64_t MaxHeldValues = 32'000'000;
};
/// Synthesises, compares per series and season with the history, writes
/// "validacion.xlt" and the planner's statistics (droughts, storage-yield,
/// persistence, flow duration, extremes) beside the history's in
/// "validacion_planificacion.xlt", and returns the printed summary. With a
/// scenario set (Synthesis.Scenarios > 0) the set is drawn in memory, not
/// written, and the spread of every statistic across the scenarios goes
/// beside the historical value into "validacion_escenarios.xlt" and
/// "validacion_planificacion.xlt"; the memory held stays bounded whatever
/// the number of scenarios. The files written are in ctx.Files().Written().
std::string SintetizarYValidar(const TValidateParams& p, TCommandContext& ctx);

/// Choice of the filter order by information criteria.
struct TSelectOrderParams {
  TIdentifyTexts Identify;     // every identification option (Order is ignored)
  std::string MaxOrder = "6";
};
struct TOrderRow {
  int32_t Order = 0;
  bool Singular = false;        // the normal equations could not be solved
  int64_t N = 0;                // valid samples
  double Unexplained = 0;       // trace(C) / ns
  double LogDetC = 0;           // ln det of the residual correlation C
  double AIC = 0, BIC = 0;      // n ln det C + 2k, n ln det C + k ln n, k = ns^2 p
};
struct TSelectOrderResult {
  std::vector<TOrderRow> Rows;
  int32_t BestAIC = 0, BestBIC = 0;  // orders that minimise each (0: none)
  std::string Table;                 // the short table printed
  TWrittenFiles Written;
};
/// Gaussianises once, estimates the fixed filter for p = 1 .. MaxOrder and
/// writes "seleccion_orden.xlt".
TSelectOrderResult ElegirOrden(const TSelectOrderParams& p, TCommandContext& ctx);

}  // namespace tamboril
