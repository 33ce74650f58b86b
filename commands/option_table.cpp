#include "commands/option_table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "charts/chart_data.h"
#include "commands/commands.h"
#include "commands/csv_files.h"
#include "commands/backtest.h"
#include "commands/forecast.h"
#include "core/configuration.h"
#include "text/encoding.h"
#include "text/expression.h"
#include "text/number_format.h"
#include "text/translation.h"

namespace tamboril {

namespace {

using K = TOptionKind;

TOptionValue Whole(int64_t x) { return {std::to_string(x), x}; }
TOptionValue Plain(const std::string& text) { return {text, 0}; }
TOptionValue OneChar(char c) { return {std::string(1, c), static_cast<unsigned char>(c)}; }


// Every option, once. The defaults are those of the parameter structs,
// which hold the window's initial contents.
struct TSpecs {
  // Identification ("Crear modelo CEGH", "Generar Eshy", order selection).
  TOptionSpec Order{.Name = "--order", .ValueName = "P", .Kind = K::Integer, .Min = 1,
                    .Default = Plain(TIdentifyTexts{}.Order), .Help = {"filter order ({})"},
                    .Box = "eOrdenDelFiltro"};
  TOptionSpec Overlapping{.Name = "--overlapping", .ValueName = "W", .Kind = K::Integer, .Min = 0,
                          .Default = Plain(TIdentifyTexts{}.Overlapping),
                          .Help = {"half-width of the pooling window, in points (default",
                                   "from the cycle: {} for 52 or more points per cycle, 0 for",
                                   "12 or fewer, between them a window of at most a quarter",
                                   "of the cycle)"},
                          .Box = "eOverlapping"};
  TOptionSpec Traslapping{.Name = "--traslapping", .ValueName = "T", .Kind = K::Integer, .Min = 0,
                          .Default = Plain(TIdentifyTexts{}.Traslapping),
                          .Help = {"mini-cycles pooled on each side ({})"}, .Box = "eTraslapping"};
  TOptionSpec MiniCyclePoints{.Name = "--minicycle-points", .ValueName = "M", .Kind = K::Integer, .Min = 0,
                              .Default = Plain(TIdentifyTexts{}.PointsPerMiniCycle),
                              .Help = {"points per mini-cycle ({})"}, .Box = "eNPuntosPorMiniCiclo"};
  // Without --hours the command line takes the file's own step; the
  // window's default is the fallback.
  TOptionSpec Hours{.Name = "--hours", .ValueName = "H", .Kind = K::Integer, .Min = 1,
                    .Default = Plain(TIdentifyTexts{}.HoursBetweenSamples),
                    .Help = {"hours between samples written into the model (the",
                             "file's own when a whole number, else {})"},
                    .Box = "eHorasEntreMuestras"};
  TOptionSpec NoFilterBelow{.Name = "--no-filter-below",
                            .Help = {"values at or below the threshold are data, not gaps"},
                            .Box = "cbFiltrarMenores"};
  TOptionSpec Threshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Real,
                        .Default = Plain(TIdentifyTexts{}.Threshold),
                        .Help = {"gap threshold, any expression ({})"}, .Box = "eUmbralFiltro"};
  TOptionSpec FilterAtGauss{.Name = "--filter-at-gauss",
                            .Help = {"fixed filter: values below the gaussianisation threshold", "become gaps"},
                            .Box = "cb_FiltrarAlGaussianizar", .Exists = kConfiguration.GaussThresholdBox};
  TOptionSpec GaussThreshold{.Name = "--gauss-threshold", .ValueName = "X", .Kind = K::Real,
                             .Default = Plain(TIdentifyTexts{}.GaussThreshold), .Help = {"that threshold ({})"},
                             .Box = "eUmbralAlGaussianizar", .Exists = kConfiguration.GaussThresholdBox};
  TOptionSpec BMethod{.Name = "--b-method", .ValueName = "0|1|2", .Kind = K::Integer, .Min = 0, .Max = 2,
                      .Default = Whole(TIdentifyTexts{}.BMethod),
                      .Help = {"noise matrix B: 0 Cholesky of the residual covariance,",
                               "1 Gram-Schmidt noise components, 2 Cholesky of the noise ({})"},
                      .Box = "rbg_calculoB"};
  TOptionSpec Width{.Name = "--width", .ValueName = "W", .Kind = K::Integer, .Min = 0, .Max = 100,
                    .Default = Plain(TIdentifyTexts{}.Width),
                    .Help = {"format of the deformer values in the model, 0 .. 100", "({}, {})"},
                    .Box = "eNDigitosDesformadores"};
  TOptionSpec Decimals{.Name = "--decimals", .ValueName = "D", .Kind = K::Integer, .Min = 0, .Max = 100,
                       .Default = Plain(TIdentifyTexts{}.Decimals), .Box = "eNDecimalesDesformadores"};
  TOptionSpec DeformerPoints{.Name = "--deformer-points", .ValueName = "N", .Kind = K::Integer, .Min = 2,
                             .Default = Plain(TIdentifyTexts{}.DeformerPoints),
                             .Help = {"points of each deforming function ({})"}, .Box = "eNP_Deformadores",
                             .Exists = kConfiguration.DeformerPointsBox};
  TOptionSpec Analog{.Name = "--analog", .Help = {"keep only the analog years (the window's default list)"},
                     .Box = "cbAniosAnalogos"};
  TOptionSpec AnalogYears{.Name = "--analog-years", .ValueName = "LIST", .Kind = K::Text,
                          .Default = Plain(TIdentifyTexts{}.AnalogYearsList),
                          .Help = {"keep only these years (separated by blanks, commas,",
                                   "semicolons, TABs or line breaks)"},
                          .Box = "lstAniosAnalogos"};
  TOptionSpec AnalogStartWeek{.Name = "--analog-start-week", .ValueName = "K", .Kind = K::Integer, .Min = 1,
                              .Default = Plain(TIdentifyTexts{}.AnalogStartWeek),
                              .Help = {"first week of an analog year's window ({})"},
                              .Box = "eSemanaInicioVentanaAnaloga"};
  TOptionSpec Variable{.Name = "--variable", .Help = {"one filter per season"}, .Box = "cbFiltroCiclico"};
  TOptionSpec RepairCovariance{.Name = "--repair-covariance",
                               .Help = {"raise the small eigenvalues of a residual covariance that",
                                        "is not positive definite (warning on standard error)"},
                               .Box = kConfiguration.RepairCovarianceBox ? "cbRepararCovarianza" : nullptr};
  TOptionSpec IdentifyThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                              .Default = Whole(TCommandContext{}.Threads),
                              .Help = {"threads to use, 0 for every core of the machine ({}); the",
                                       "results are the same for any number"},
                              .OutOfRange = "option --threads takes a whole number from 0 to 4096"};
  TOptionSpec EshyOrder{.Name = "--eshy-order", .ValueName = "N", .Kind = K::Integer, .Min = 1,
                        .Default = Plain(TEshyParams{}.EshyOrder), .Help = {"number of models ({})"},
                        .Box = "eOrdenESHY"};
  TOptionSpec MaxOrder{.Name = "--max-order", .ValueName = "N", .Kind = K::Integer, .Min = 1,
                       .Default = Plain(TSelectOrderParams{}.MaxOrder),
                       .Help = {"largest order tried (default {})"}};

  // The analyses (Hurst, Autoco, H2(f)) and the monthly means.
  TOptionSpec AnalysisThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Real,
                                .Default = Plain(TIdentifyTexts{}.Threshold),
                                .Help = {"gap threshold of that warning (default {})"}, .Box = "eUmbralFiltro"};
  TOptionSpec MonthlyThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Real,
                               .Default = Plain(TMonthlyMeansParams{}.Threshold),
                               .Help = {"values at or below X are left out (default {};",
                                        "any expression the program reads as a real)"},
                               .Box = "eUmbralFiltro"};
  TOptionSpec MonthlyNoFilterBelow{.Name = "--no-filter-below", .Help = {"keep every value, gap marks included"},
                                   .Box = "cbFiltrarMenores"};
  TOptionSpec LoadThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                          .Default = Whole(TCommandContext{}.Threads),
                          .Help = {"threads reading the file, 0 for every core of the",
                                   "machine ({}); the values read are the same for any number"}};
  TOptionSpec DataDir{.Name = "--data-dir", .ValueName = "DIR", .Kind = K::Text, .Default = Plain("")};

  // Synthesis and validation.
  TOptionSpec Cycles{.Name = "--cycles", .ValueName = "N", .Kind = K::Integer, .Min = 1,
                     .Default = Whole(TSynthesizeParams{}.Cycles),
                     .Help = {"cycles to write (default {}; per scenario with --scenarios)"}};
  TOptionSpec StartSeason{.Name = "--start-season", .ValueName = "S", .Kind = K::Integer, .Min = 1,
                          .Default = Whole(TSynthesizeParams{}.StartSeason),
                          .Help = {"season of the first value drawn (default {}); with --from,",
                                   "and for validate's history, the model's season of the",
                                   "history's first point (the seasons continue from its end)"}};
  TOptionSpec ForecastStartSeason{.Name = "--start-season", .ValueName = "K", .Kind = K::Integer, .Min = 1,
                                  .Default = Whole(TForecastParams{}.StartSeason),
                                  .Help = {"the model's season of the history's first point",
                                           "(default {})"}};
  // The default (-1) leaves the choice to the command.
  TOptionSpec Warmup{.Name = "--warmup", .ValueName = "N", .Kind = K::Integer, .Min = 0,
                     .Default = Whole(TSynthesizeParams{}.Warmup),
                     .Help = {"cycles drawn and discarded first (default 10, or 0 with", "--from)"}};
  TOptionSpec SynthSeed{.Name = "--seed", .ValueName = "S", .Kind = K::Integer, .Min = INT32_MIN, .Max = INT32_MAX,
                        .Default = Whole(TSynthesizeParams{}.Seed),
                        .Help = {"seed of the model's Gaussian source (default {}, the",
                                 "model's own); with --scenarios, the seed of the set"}};
  TOptionSpec From{.Name = "--from", .ValueName = "SERIESFILE", .Kind = K::Text,
                   .Default = Plain(TSynthesizeParams{}.FromSeries),
                   .Help = {"start the filter state from the end of a historical file",
                            "instead of zeros; the output starts after its last date"}};
  TOptionSpec SynthOutput{.Name = "-o", .ValueName = "OUT", .Kind = K::Text,
                          .Default = Plain(TSynthesizeParams{}.Output),
                          .Help = {"series file written (default {});",
                                   "with --scenarios, the directory (created if missing)"}};
  TOptionSpec ValidateOutput{.Name = "-o", .ValueName = "OUT", .Kind = K::Text,
                             .Default = Plain(TSynthesizeParams{}.Output),
                             .Help = {"series file written (default {};", "none with --scenarios)"}};
  // Absent: 0, one series instead of a set.
  TOptionSpec Scenarios{.Name = "--scenarios", .ValueName = "N", .Kind = K::Integer, .Min = 1,
                        .Default = Whole(TSynthesizeParams{}.Scenarios),
                        .Help = {"draw a set of N independent scenarios instead of one",
                                 "series: scenario k comes from its own random stream of",
                                 "(seed, k), so it is the same whatever N and whatever the",
                                 "number of threads; each scenario starts from the same state",
                                 "(zeros and the warm-up, or the end of --from) and season"}};
  TOptionSpec SynthThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                           .Default = Whole(TCommandContext{}.Threads),
                           .Help = {"threads drawing the scenarios, 0 for every core ({})"}};
  TOptionSpec SingleFile{.Name = "--single-file", .Help = {"with --scenarios, one file holding every scenario"}};
  TOptionSpec SynthNetcdf{.Name = "--netcdf", .ValueName = "FILE", .Kind = K::Text, .Default = Plain(""),
                          .Help = {"with --scenarios, write the set into one netCDF-4 file",
                                   "FILE instead (scenario, time, series; CF time)"}};
  TOptionSpec FirstScenario{.Name = "--first", .ValueName = "K", .Kind = K::Integer, .Min = 1,
                            .Default = Whole(TSynthesizeParams{}.FirstScenario),
                            .Help = {"with --scenarios, draw scenarios K .. K + N - 1 of the set,",
                                     "each numbered and drawn as in the whole set (default {})"}};
  TOptionSpec ValidateThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Real,
                                .Default = Plain(TValidateParams{}.Threshold),
                                .Help = {"history values at or below X are gaps ({})"}};
  TOptionSpec DroughtQuantile{.Name = "--drought-quantile", .ValueName = "Q", .Kind = K::Real,
                              .Default = Plain(FormatGeneral(TValidateParams{}.DroughtQuantile)),
                              .Help = {"droughts: values below this quantile of the history's",
                                       "season, cycle totals below this quantile of its totals ({})"}};
  TOptionSpec DroughtLevel{.Name = "--drought-level", .ValueName = "X", .Kind = K::Real,
                           .Default = Plain(TValidateParams{}.DroughtLevel),
                           .Help = {"droughts: below X in every season (cycle totals: below", "X times the points per cycle)"}};
  TOptionSpec MaxLag{.Name = "--lags", .ValueName = "L", .Kind = K::Integer, .Min = 0,
                     .Default = Whole(TValidateParams{}.MaxLag),
                     .Help = {"autocorrelation lags compared (default one cycle)"}};

  // Forecast.
  TOptionSpec Horizon{.Name = "--horizon", .ValueName = "H", .Kind = K::Integer, .Min = 1,
                      .Default = Whole(TForecastParams{}.Horizon), .Help = {"steps ahead (required)"},
                      .OutOfRange = "--horizon H is required and must be at least 1"};
  TOptionSpec ForecastScenarios{.Name = "--scenarios", .ValueName = "N", .Kind = K::Integer, .Min = 2,
                                .Default = Whole(TForecastParams{}.Scenarios), .Help = {"ensemble size (default {})"},
                                .OutOfRange = "--scenarios must be at least 2"};
  TOptionSpec ForecastSeed{.Name = "--seed", .ValueName = "S", .Kind = K::Integer, .Min = INT32_MIN,
                           .Max = INT32_MAX, .Default = Whole(TForecastParams{}.Seed),
                           .Help = {"seed of the scenarios' noise streams (default {})"},
                           .OutOfRange = "--seed must be a 32-bit integer"};
  TOptionSpec ForecastThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                              .Default = Whole(TCommandContext{}.Threads),
                              .Help = {"threads drawing the scenarios, 0 for every core ({})"}};

  // Backtest.
  TOptionSpec Origins{.Name = "--origins", .ValueName = "K", .Kind = K::Integer, .Min = 1,
                      .Default = Whole(TBacktestParams{}.Origins),
                      .Help = {"rolling origins, the last K whose H steps are in the", "history (default {})"}};
  TOptionSpec BacktestScenarios{.Name = "--scenarios", .ValueName = "N", .Kind = K::Integer, .Min = 2,
                                .Default = Whole(TBacktestParams{}.Scenarios),
                                .Help = {"ensemble size per origin (default {})"},
                                .OutOfRange = "--scenarios must be at least 2"};
  TOptionSpec BacktestSeed{.Name = "--seed", .ValueName = "S", .Kind = K::Integer, .Min = INT32_MIN,
                           .Max = INT32_MAX, .Default = Whole(TBacktestParams{}.Seed),
                           .Help = {"seed of the scenarios' random streams (default {})"},
                           .OutOfRange = "--seed must be a 32-bit integer"};
  TOptionSpec BacktestThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                              .Default = Whole(TCommandContext{}.Threads),
                              .Help = {"threads scoring the origins, 0 for every core ({}); the", "scores are the same for any number"}};

  // Charts. --series chooses the series (0: not given, the first one);
  // --horizon (0: not given) is for forecast files only.
  TOptionSpec PlotOutput{.Name = "-o", .Alias = "--output", .ValueName = "OUT", .Kind = K::Text,
                         .Help = {"the picture to write (required)"}};
  TOptionSpec PlotSeries{.Name = "--series", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Default = Whole(0),
                         .Help = {"series of a model, validation or forecast file (1)"},
                         .OutOfRange = "--series / --horizon must be at least 1"};
  TOptionSpec PlotHorizon{.Name = "--horizon", .ValueName = "H", .Kind = K::Integer, .Min = 0, .Default = Whole(0),
                          .Help = {"PronosticoNino34-0712.xlt: its horizon (1); pronostico.xlt:",
                                   "the last forecast step drawn (all); refused for other files"},
                          .OutOfRange = "--series / --horizon must be at least 1"};
  TOptionSpec PlotSeasons{.Name = "--seasons", .ValueName = "N", .Kind = K::Integer, .Min = 1, .Max = 1000,
                          .Default = Whole(TPlotOptions{}.Seasons),
                          .Help = {"deforming functions drawn per model series ({})"},
                          .OutOfRange = "--seasons must be 1 .. 1000"};
  TOptionSpec PlotWidth{.Name = "--width", .ValueName = "W", .Kind = K::Integer, .Min = 16, .Max = 20000,
                        .Default = Whole(960), .Help = {"size of each chart in pixels ({} x {})"},
                        .OutOfRange = "--width and --height must be 16 .. 20000"};
  TOptionSpec PlotHeight{.Name = "--height", .ValueName = "H", .Kind = K::Integer, .Min = 16, .Max = 20000,
                         .Default = Whole(600), .OutOfRange = "--width and --height must be 16 .. 20000"};
  // Checked by the command, only when values are filtered.
  TOptionSpec PlotThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Text,
                            .Default = Plain(TIdentifyTexts{}.Threshold),
                            .Help = {"series files: values <= X are gaps ({})"}};
  TOptionSpec PlotNoFilterBelow{.Name = "--no-filter-below", .Help = {"series files: draw every value"}};

  // CSV tables.
  TOptionSpec ImportOutput{.Name = "-o", .ValueName = "SERIES.txt", .Kind = K::Text,
                           .Default = Plain(TCsvImportParams{}.Output),
                           .Help = {"series file written (default: FILE with .txt,", "in the current directory or DIR)"}};
  TOptionSpec NetcdfVar{.Name = "--var", .ValueName = "NAME[,NAME]", .Kind = K::Text, .Default = Plain(""),
                        .Help = {"the variables read, one series each (required)"}};
  TOptionSpec NetcdfPoint{.Name = "--point", .ValueName = "LAT,LON[;...]", .Kind = K::Text, .Default = Plain(""),
                          .Help = {"the nearest grid points, one series each"}};
  TOptionSpec NetcdfBox{.Name = "--box", .ValueName = "S,N,W,E", .Kind = K::Text, .Default = Plain(""),
                        .Help = {"the mean over the box, weighted by cos(latitude)"}};
  TOptionSpec PointsPerCycle{.Name = "--points-per-cycle", .ValueName = "N", .Kind = K::Integer, .Min = 0,
                             .Max = 1'000'000, .Default = Whole(TCsvImportParams{}.PointsPerCycle),
                             .Help = {"season length instead of the inferred one"},
                             .OutOfRange = "--points-per-cycle must be 1 .. 1000000"};
  TOptionSpec ImportDelimiter{.Name = "--delimiter", .ValueName = "C", .Kind = K::Character,
                              .Default = OneChar(TCsvImportParams{}.Delimiter),
                              .Help = {"field separator (default '{}'; \"tab\" for TAB)"}};
  TOptionSpec ImportDecimal{.Name = "--decimal", .ValueName = "C", .Kind = K::Character,
                            .Default = OneChar(TCsvImportParams{}.Decimal),
                            .Help = {"decimal separator (default '{}'; ',' with", "--delimiter ';' for European tables)"}};
  TOptionSpec MaxGapRatio{.Name = "--max-gap-ratio", .ValueName = "N", .Kind = K::Integer, .Min = 0,
                          .Default = Whole(TCsvImportParams{}.MaxGapRatio),
                          .Help = {"refuse more than N missing rows per row present", "(default {})"}};
  TOptionSpec ExportOutput{.Name = "-o", .ValueName = "FILE.csv", .Kind = K::Text,
                           .Default = Plain(TCsvExportParams{}.Output),
                           .Help = {"table written (default: SERIESFILE with .csv); - for",
                                    "standard output"}};
  TOptionSpec ExportDelimiter{.Name = "--delimiter", .ValueName = "C", .Kind = K::Character,
                              .Default = OneChar(TCsvExportParams{}.Delimiter),
                              .Help = {"field separator (default '{}'; \"tab\" for TAB)"}};
  TOptionSpec ExportDecimal{.Name = "--decimal", .ValueName = "C", .Kind = K::Character,
                            .Default = OneChar(TCsvExportParams{}.Decimal),
                            .Help = {"decimal separator (default '{}')"}};
  // Written as given: the command reads it.
  TOptionSpec ExportThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Text,
                              .Default = Plain(TCsvExportParams{}.Threshold),
                              .Help = {"values at or below X are gaps ({})"}};
};

const TSpecs& Specs() {
  static const TSpecs specs;
  return specs;
}

std::vector<TOptionTable> BuildTables() {
  const TSpecs& s = Specs();
  const std::vector<const TOptionSpec*> identify = {
      &s.Order,         &s.Overlapping,     &s.Traslapping,    &s.MiniCyclePoints, &s.Hours,
      &s.NoFilterBelow, &s.Threshold,       &s.FilterAtGauss,  &s.GaussThreshold,  &s.BMethod,
      &s.Width,         &s.Decimals,        &s.DeformerPoints, &s.Analog,          &s.AnalogYears,
      &s.AnalogStartWeek, &s.Variable,      &s.RepairCovariance, &s.IdentifyThreads};
  std::vector<const TOptionSpec*> eshy = {&s.EshyOrder};
  eshy.insert(eshy.end(), identify.begin(), identify.end());
  const std::vector<const TOptionSpec*> synthesis = {&s.Cycles, &s.StartSeason, &s.Warmup, &s.SynthSeed, &s.From};
  auto synthesisWith = [&](std::vector<const TOptionSpec*> middle, std::vector<const TOptionSpec*> last) {
    std::vector<const TOptionSpec*> v = synthesis;
    v.insert(v.end(), middle.begin(), middle.end());
    v.push_back(&s.Scenarios);
    v.push_back(&s.SynthThreads);
    v.insert(v.end(), last.begin(), last.end());
    return v;
  };
  const std::vector<const TOptionSpec*> analysis = {&s.AnalysisThreshold};
  return {
      {.Command = "identify", .HelpColumn = 25, .Shown = identify},
      {.Command = "eshy", .HelpColumn = 25, .Shown = eshy},
      {.Command = "select-order", .HelpColumn = 21, .Shown = {&s.MaxOrder}, .Other = identify,
       .SeeCommand = "identify"},
      {.Command = "hurst", .HelpColumn = 21, .Shown = analysis},
      {.Command = "autoco", .HelpColumn = 21, .Shown = analysis},
      {.Command = "h2f", .HelpColumn = 21, .Shown = analysis},
      {.Command = "monthly-means", .HelpColumn = 21, .Shown = {&s.MonthlyThreshold, &s.MonthlyNoFilterBelow}},
      {.Command = "load", .HelpColumn = 15, .Shown = {&s.LoadThreads}},
      {.Command = "predict-nino34", .Other = {&s.DataDir}},
      {.Command = "synthesize", .HelpColumn = 21, .Shown = synthesisWith({&s.SynthOutput}, {&s.FirstScenario, &s.SingleFile, &s.SynthNetcdf})},
      {.Command = "validate", .HelpColumn = 21,
       .Shown = synthesisWith({&s.ValidateOutput},
                             {&s.ValidateThreshold, &s.DroughtQuantile, &s.DroughtLevel, &s.MaxLag})},
      {.Command = "forecast", .HelpColumn = 20, .Shown = {&s.Horizon, &s.ForecastScenarios, &s.ForecastSeed, &s.ForecastStartSeason, &s.ForecastThreads}},
      {.Command = "backtest", .HelpColumn = 20,
       .Shown = {&s.Origins, &s.Horizon, &s.BacktestScenarios, &s.BacktestSeed, &s.BacktestThreads}},
      {.Command = "plot", .HelpColumn = 25,
       .Shown = {&s.PlotOutput, &s.PlotSeries, &s.PlotHorizon, &s.PlotSeasons, &s.PlotWidth, &s.PlotHeight,
                 &s.PlotThreshold, &s.PlotNoFilterBelow}},
      {.Command = "import-csv", .HelpColumn = 25,
       .Shown = {&s.ImportOutput, &s.PointsPerCycle, &s.ImportDelimiter, &s.ImportDecimal, &s.MaxGapRatio}},
      {.Command = "import-netcdf", .HelpColumn = 25,
       .Shown = {&s.NetcdfVar, &s.NetcdfPoint, &s.NetcdfBox, &s.ImportOutput, &s.PointsPerCycle}},
      {.Command = "export-csv", .HelpColumn = 25,
       .Shown = {&s.ExportOutput, &s.ExportDelimiter, &s.ExportDecimal, &s.ExportThreshold}},
  };
}

}  // namespace

int32_t OverlappingForCycle(int32_t P) {
  const int32_t configured = static_cast<int32_t>(std::strtol(kConfiguration.DefaultOverlapping, nullptr, 10));
  if (P >= 52) return configured;
  if (P <= 12) return 0;
  return std::min(configured, std::max(0, (P / 4 - 1) / 2));
}

std::string WholeNumberRangeText(int64_t min, int64_t max) {
  if (max >= INT32_MAX) return TrFormat("a whole number of at least %1", {std::to_string(min)});
  return TrFormat("a whole number from %1 to %2", {std::to_string(min), std::to_string(max)});
}

TOptionValue CheckOptionValue(const TOptionSpec& spec, const std::string& text) {
  const std::string name = spec.Name;
  switch (spec.Kind) {
    case TOptionKind::Flag:
      throw std::logic_error("option " + name + " takes no value");
    case TOptionKind::Text:
      return Plain(text);
    case TOptionKind::Character:
      if (text == "tab" || text == "\\t") return OneChar('\t');
      if (text.size() != 1) throw EOptionValue(TrFormat("%1 takes one character (or \"tab\")", {name}));
      return OneChar(text[0]);
    case TOptionKind::Integer: {
      char* end = nullptr;
      errno = 0;
      const long long x = std::strtoll(text.c_str(), &end, 10);
      const bool whole = !text.empty() && *end == '\0' && errno != ERANGE;
      if (whole && x >= spec.Min && x <= spec.Max) return Whole(x);
      // An option's own text for a value out of range tells its minimum:
      // a value above the largest it takes is told so.
      if (whole && x > spec.Max && spec.Max == kNoUpperLimit && spec.OutOfRange != nullptr)
        throw EOptionValue("option " + name + " takes a whole number from " + std::to_string(spec.Min) + " to " +
                           std::to_string(spec.Max) + " (got '" + text + "')");
      if (spec.OutOfRange != nullptr)
        throw EOptionValue(whole ? Tr(std::string(spec.OutOfRange))
                                 : TrFormat("option %1 takes a whole number", {name}));
      throw EOptionValue(TrFormat("option %1 takes %2 (got '%3')",
                                  {name, WholeNumberRangeText(spec.Min, spec.Max), text}));
    }
    case TOptionKind::Real: {
      // Read as the program reads every real, in its own encoding.
      const std::string value = Utf8ToCp1252(text);
      try {
        ClearFloatingPoint();
        const double x = EvalToReal(value);
        CheckFloatingPoint();
        if (!std::isfinite(x)) throw Exception("");
      } catch (const std::exception&) {
        ClearFloatingPoint();
        throw EOptionValue(TrFormat("option %1 takes a number (or an expression of one; got '%2')", {name, text}));
      }
      return Plain(value);
    }
  }
  throw std::logic_error("option " + name + ": unknown kind");
}

const std::vector<TOptionTable>& OptionTables() {
  static const std::vector<TOptionTable> tables = BuildTables();
  return tables;
}

const TOptionTable& OptionTableOf(const std::string& command) {
  for (const TOptionTable& t : OptionTables())
    if (command == t.Command) return t;
  throw std::logic_error("no option table for " + command);
}

std::string OptionLabel(const TOptionSpec& spec) {
  std::string label = spec.Name;
  if (spec.Alias != nullptr) label += std::string(", ") + spec.Alias;
  if (spec.ValueName != nullptr) label += std::string(" ") + spec.ValueName;
  return label;
}

std::string OptionsHelp(const TOptionTable& table) {
  std::string help;
  const std::vector<const TOptionSpec*>& shown = table.Shown;
  for (size_t i = 0; i < shown.size();) {
    // The options of one line: this one and those that join it.
    size_t end = i + 1;
    while (end < shown.size() && shown[end]->Help.empty()) ++end;
    std::vector<const TOptionSpec*> group;
    for (size_t j = i; j < end; ++j)
      if (shown[j]->Exists) group.push_back(shown[j]);
    i = end;
    if (group.empty()) continue;
    std::string label;
    for (const TOptionSpec* spec : group) label += (label.empty() ? "" : ", ") + OptionLabel(*spec);
    size_t next = 0;  // the option whose default the next "{}" shows
    const std::string indent(static_cast<size_t>(table.HelpColumn), ' ');
    for (size_t k = 0; k < group.front()->Help.size(); ++k) {
      std::string line = Tr(group.front()->Help[k]);
      for (size_t at = line.find("{}"); at != std::string::npos; at = line.find("{}", at)) {
        const std::string& shownDefault = group.at(next++)->Default.Text;
        line.replace(at, 2, shownDefault);
        at += shownDefault.size();
      }
      if (k == 0) {
        const size_t width = 2 + label.size();
        const size_t column = static_cast<size_t>(table.HelpColumn);
        help += "  " + label + std::string(width + 2 <= column ? column - width : 2, ' ') + line + "\n";
      } else {
        help += indent + line + "\n";
      }
    }
  }
  return help;
}

}  // namespace tamboril
