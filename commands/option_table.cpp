/*
 * Describes the command line's options as constant records and derives three things from them: the
 * table of each command, the check of a typed value and the help text. Defaults flow from the
 * parameter structs into TDeclarations, and the tables hold pointers into that one object, so both
 * live in function-local statics built at the first request and kept until the program ends. A
 * caller finds its table with OptionTableOf, passes each value's text through CheckOptionValue and
 * prints the table with OptionsHelp. Input mistakes are thrown as EOptionValue with a message for
 * the user, while mistakes in the tables or in the calling code are std::logic_error.
 */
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

// Fills both halves of the value: the number for code that computes with it and its decimal text
// for the help and for fields that hold text.
TOptionValue Whole(int64_t x) { return {std::to_string(x), x}; }
// Leaves the number at 0 whatever the text says, so a default such as the filter order must be
// read from Text, not from the number.
TOptionValue Plain(const std::string& text) { return {text, 0}; }
// The cast through unsigned char keeps bytes above 127 positive where char is signed: byte 0xE9 is
// stored as 233, not as -23.
TOptionValue OneChar(char c) { return {std::string(1, c), static_cast<unsigned char>(c)}; }


// Every option, once. The defaults are those of the parameter structs,
// which hold the window's initial contents.
struct TDeclarations {
  // Identification ("Crear modelo CEGH", "Generar Eshy", order selection).
  TOptionDeclaration Order{.Name = "--order", .ValueName = "P", .Kind = K::Integer, .Min = 1,
                    .Default = Plain(TIdentifyTexts{}.Order), .Help = {"filter order ({})"},
                    .Box = "eOrdenDelFiltro"};
  // The help states in words the rule that OverlappingForCycle computes, with its limits of 52 and
  // 12 points; a change to one needs the same change in the other.
  TOptionDeclaration Overlapping{.Name = "--overlapping", .ValueName = "W", .Kind = K::Integer, .Min = 0,
                          .Default = Plain(TIdentifyTexts{}.Overlapping),
                          .Help = {"half-width of the pooling window, in points (default",
                                   "from the cycle: {} for 52 or more points per cycle, 0 for",
                                   "12 or fewer, between them a window of at most a quarter",
                                   "of the cycle)"},
                          .Box = "eOverlapping"};
  TOptionDeclaration Traslapping{.Name = "--traslapping", .ValueName = "T", .Kind = K::Integer, .Min = 0,
                          .Default = Plain(TIdentifyTexts{}.Traslapping),
                          .Help = {"mini-cycles pooled on each side ({})"}, .Box = "eTraslapping"};
  TOptionDeclaration MiniCyclePoints{.Name = "--minicycle-points", .ValueName = "M", .Kind = K::Integer, .Min = 0,
                              .Default = Plain(TIdentifyTexts{}.PointsPerMiniCycle),
                              .Help = {"points per mini-cycle ({})"}, .Box = "eNPuntosPorMiniCiclo"};
  // Without --hours the command line takes the file's own step; the
  // window's default is the fallback.
  TOptionDeclaration Hours{.Name = "--hours", .ValueName = "H", .Kind = K::Integer, .Min = 1,
                    .Default = Plain(TIdentifyTexts{}.HoursBetweenSamples),
                    .Help = {"hours between samples written into the model (the",
                             "file's own when a whole number, else {})"},
                    .Box = "eHorasEntreMuestras"};
  // A switch that turns filtering off: its presence is the whole message, so there is no value to
  // check and OptionLabel prints the bare name.
  TOptionDeclaration NoFilterBelow{.Name = "--no-filter-below",
                            .Help = {"values at or below the threshold are data, not gaps"},
                            .Box = "cbFiltrarMenores"};
  TOptionDeclaration Threshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Real,
                        .Default = Plain(TIdentifyTexts{}.Threshold),
                        .Help = {"gap threshold, any expression ({})"}, .Box = "eUmbralFiltro"};
  // Exists takes the same configuration switch as --gauss-threshold below, so the help shows both
  // options or neither; one without the other would make no sense.
  TOptionDeclaration FilterAtGauss{.Name = "--filter-at-gauss",
                            .Help = {"fixed filter: values below the gaussianisation threshold", "become gaps"},
                            .Box = "cb_FiltrarAlGaussianizar", .Exists = kConfiguration.GaussThresholdBox};
  // "That threshold" in the help refers to the line of --filter-at-gauss, so this declaration has
  // to stay directly after it in the tables.
  TOptionDeclaration GaussThreshold{.Name = "--gauss-threshold", .ValueName = "X", .Kind = K::Real,
                             .Default = Plain(TIdentifyTexts{}.GaussThreshold), .Help = {"that threshold ({})"},
                             .Box = "eUmbralAlGaussianizar", .Exists = kConfiguration.GaussThresholdBox};
  // The default goes through Whole because BMethod is a number in the parameter struct, unlike the
  // neighbouring fields that hold the text of an edit box.
  TOptionDeclaration BMethod{.Name = "--b-method", .ValueName = "0|1|2", .Kind = K::Integer, .Min = 0, .Max = 2,
                      .Default = Whole(TIdentifyTexts{}.BMethod),
                      .Help = {"noise matrix B: 0 Cholesky of the residual covariance,",
                               "1 Gram-Schmidt noise components, 2 Cholesky of the noise ({})"},
                      .Box = "rbg_calculoB"};
  // The second help line has two "{}": the first shows this option's default, the second that of
  // --decimals, which shares the line. Removing --decimals from behind this option in a table
  // would leave the second one without an option and make OptionsHelp throw.
  TOptionDeclaration Width{.Name = "--width", .ValueName = "W", .Kind = K::Integer, .Min = 0, .Max = 100,
                    .Default = Plain(TIdentifyTexts{}.Width),
                    .Help = {"format of the deformer values in the model, 0 .. 100", "({}, {})"},
                    .Box = "eNDigitosDesformadores"};
  // Has no Help on purpose: OptionsHelp joins such an option to the one before it, giving the
  // label "--width W, --decimals D".
  TOptionDeclaration Decimals{.Name = "--decimals", .ValueName = "D", .Kind = K::Integer, .Min = 0, .Max = 100,
                       .Default = Plain(TIdentifyTexts{}.Decimals), .Box = "eNDecimalesDesformadores"};
  // Needs at least 2 points, and appears in the help only in configurations that have the box;
  // CheckOptionValue itself does not look at Exists.
  TOptionDeclaration DeformerPoints{.Name = "--deformer-points", .ValueName = "N", .Kind = K::Integer, .Min = 2,
                             .Default = Plain(TIdentifyTexts{}.DeformerPoints),
                             .Help = {"points of each deforming function ({})"}, .Box = "eNP_Deformadores",
                             .Exists = kConfiguration.DeformerPointsBox};
  TOptionDeclaration Analog{.Name = "--analog", .Help = {"keep only the analog years (the window's default list)"},
                     .Box = "cbAniosAnalogos"};
  // Kind Text passes the list on unchanged, so a malformed year is not noticed at this stage. The
  // help has no "{}" and therefore does not print the default list.
  TOptionDeclaration AnalogYears{.Name = "--analog-years", .ValueName = "LIST", .Kind = K::Text,
                          .Default = Plain(TIdentifyTexts{}.AnalogYearsList),
                          .Help = {"keep only these years (separated by blanks, commas,",
                                   "semicolons, TABs or line breaks)"},
                          .Box = "lstAniosAnalogos"};
  TOptionDeclaration AnalogStartWeek{.Name = "--analog-start-week", .ValueName = "K", .Kind = K::Integer, .Min = 1,
                              .Default = Plain(TIdentifyTexts{}.AnalogStartWeek),
                              .Help = {"first week of an analog year's window ({})"},
                              .Box = "eSemanaInicioVentanaAnaloga"};
  TOptionDeclaration Variable{.Name = "--variable", .Help = {"one filter per season"}, .Box = "cbFiltroCiclico"};
  // Here the configuration removes only the box, by a null name, and leaves Exists alone: the
  // command line keeps the option even where the window has no control for it.
  TOptionDeclaration RepairCovariance{.Name = "--repair-covariance",
                               .Help = {"raise the small eigenvalues of a residual covariance that",
                                        "is not positive definite (warning on standard error)"},
                               .Box = kConfiguration.RepairCovarianceBox ? "cbRepararCovarianza" : nullptr};
  // OutOfRange names both ends of the range, since it is also the text shown for a value above
  // 4096. Text that is no number, such as "abc", gets the general message instead.
  TOptionDeclaration IdentifyThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                              .Default = Whole(TCommandContext{}.Threads),
                              .Help = {"threads to use, 0 for every core of the machine ({}); the",
                                       "results are the same for any number"},
                              .OutOfRange = "option --threads takes a whole number from 0 to 4096"};
  TOptionDeclaration EshyOrder{.Name = "--eshy-order", .ValueName = "N", .Kind = K::Integer, .Min = 1,
                        .Default = Plain(TEshyParams{}.EshyOrder), .Help = {"number of models ({})"},
                        .Box = "eOrdenESHY"};
  // Stands alone in the visible part of select-order's table; the identification options that
  // command also takes are listed there under Other.
  TOptionDeclaration MaxOrder{.Name = "--max-order", .ValueName = "N", .Kind = K::Integer, .Min = 1,
                       .Default = Plain(TSelectOrderParams{}.MaxOrder),
                       .Help = {"largest order tried (default {})"}};

  // The analyses (Hurst, Autoco, H2(f)) and the monthly means.
  TOptionDeclaration AnalysisThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Real,
                                .Default = Plain(TIdentifyTexts{}.Threshold),
                                .Help = {"gap threshold of that warning (default {})"}, .Box = "eUmbralFiltro"};
  // Takes its default from the monthly means' own parameters, not from the identification's.
  // Several declarations share the name --threshold, and this works because no table contains more
  // than one of them.
  TOptionDeclaration MonthlyThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Real,
                               .Default = Plain(TMonthlyMeansParams{}.Threshold),
                               .Help = {"values at or below X are left out (default {};",
                                        "any expression the program reads as a real)"},
                               .Box = "eUmbralFiltro"};
  TOptionDeclaration MonthlyNoFilterBelow{.Name = "--no-filter-below", .Help = {"keep every value, gap marks included"},
                                   .Box = "cbFiltrarMenores"};
  // Without an OutOfRange text the message is composed from the bounds: 5000 gives "option
  // --threads takes a whole number from 0 to 4096 (got '5000')".
  TOptionDeclaration LoadThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                          .Default = Whole(TCommandContext{}.Threads),
                          .Help = {"threads reading the file, 0 for every core of the",
                                   "machine ({}); the values read are the same for any number"}};
  // Has no Help and is listed under Other, which OptionsHelp does not read. Moved into a Shown
  // list behind another option, it would be joined to that option's line.
  TOptionDeclaration DataDir{.Name = "--data-dir", .ValueName = "DIR", .Kind = K::Text, .Default = Plain("")};

  // Synthesis and validation.
  TOptionDeclaration Cycles{.Name = "--cycles", .ValueName = "N", .Kind = K::Integer, .Min = 1,
                     .Default = Whole(TSynthesizeParams{}.Cycles),
                     .Help = {"cycles to write (default {}; per scenario with --scenarios)"}};
  // No upper bound is set, because the number of seasons belongs to the model, which is not known
  // while options are checked.
  TOptionDeclaration StartSeason{.Name = "--start-season", .ValueName = "S", .Kind = K::Integer, .Min = 1,
                          .Default = Whole(TSynthesizeParams{}.StartSeason),
                          .Help = {"season of the first value drawn (default {}); with --from,",
                                   "and for validate's history, the model's season of the",
                                   "history's first point (the seasons continue from its end)"}};
  // Separate from StartSeason although the name is the same: for a forecast the number refers to
  // the first point of the history, not to the first value drawn.
  TOptionDeclaration ForecastStartSeason{.Name = "--start-season", .ValueName = "K", .Kind = K::Integer, .Min = 1,
                                  .Default = Whole(TForecastParams{}.StartSeason),
                                  .Help = {"the model's season of the history's first point",
                                           "(default {})"}};
  // The default (-1) leaves the choice to the command.
  TOptionDeclaration Warmup{.Name = "--warmup", .ValueName = "N", .Kind = K::Integer, .Min = 0,
                     .Default = Whole(TSynthesizeParams{}.Warmup),
                     .Help = {"cycles drawn and discarded first (default 10, or 0 with", "--from)"}};
  // The bounds span all signed 32-bit integers, so negative seeds such as -5 are valid and must
  // not be taken for a missing value.
  TOptionDeclaration SynthSeed{.Name = "--seed", .ValueName = "S", .Kind = K::Integer, .Min = INT32_MIN, .Max = INT32_MAX,
                        .Default = Whole(TSynthesizeParams{}.Seed),
                        .Help = {"seed of the model's Gaussian source (default {}, the",
                                 "model's own); with --scenarios, the seed of the set"}};
  TOptionDeclaration From{.Name = "--from", .ValueName = "SERIESFILE", .Kind = K::Text,
                   .Default = Plain(TSynthesizeParams{}.FromSeries),
                   .Help = {"start the filter state from the end of a historical file",
                            "instead of zeros; the output starts after its last date"}};
  // Differs from ValidateOutput only in the help: with --scenarios this path names a directory,
  // whereas validate then writes no series by default.
  TOptionDeclaration SynthOutput{.Name = "-o", .ValueName = "OUT", .Kind = K::Text,
                          .Default = Plain(TSynthesizeParams{}.Output),
                          .Help = {"series file written (default {});",
                                   "with --scenarios, the directory (created if missing)"}};
  TOptionDeclaration ValidateOutput{.Name = "-o", .ValueName = "OUT", .Kind = K::Text,
                             .Default = Plain(TSynthesizeParams{}.Output),
                             .Help = {"series file written (default {};", "none with --scenarios)"}};
  // Absent: 0, one series instead of a set.
  TOptionDeclaration Scenarios{.Name = "--scenarios", .ValueName = "N", .Kind = K::Integer, .Min = 1,
                        .Default = Whole(TSynthesizeParams{}.Scenarios),
                        .Help = {"draw a set of N independent scenarios instead of one",
                                 "series: scenario k comes from its own random stream of",
                                 "(seed, k), so it is the same whatever N and whatever the",
                                 "number of threads; each scenario starts from the same state",
                                 "(zeros and the warm-up, or the end of --from) and season"}};
  // Shared by synthesize and validate, which both receive it from synthesisWith; a new wording
  // appears in the help of both commands.
  TOptionDeclaration SynthThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                           .Default = Whole(TCommandContext{}.Threads),
                           .Help = {"threads drawing the scenarios, 0 for every core ({})"}};
  // The tie to --scenarios exists here only as help text: CheckOptionValue sees one option at a
  // time and cannot test combinations.
  TOptionDeclaration SingleFile{.Name = "--single-file", .Help = {"with --scenarios, one file holding every scenario"}};
  TOptionDeclaration SynthNetcdf{.Name = "--netcdf", .ValueName = "FILE", .Kind = K::Text, .Default = Plain(""),
                          .Help = {"with --scenarios, write the set into one netCDF-4 file",
                                   "FILE instead (scenario, time, series; CF time)"}};
  // Lets a large set be drawn in parts: K = 5 with N = 3 means scenarios 5, 6 and 7, numbered as
  // they would be in the whole set.
  TOptionDeclaration FirstScenario{.Name = "--first", .ValueName = "K", .Kind = K::Integer, .Min = 1,
                            .Default = Whole(TSynthesizeParams{}.FirstScenario),
                            .Help = {"with --scenarios, draw scenarios K .. K + N - 1 of the set,",
                                     "each numbered and drawn as in the whole set (default {})"}};
  TOptionDeclaration ValidateThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Real,
                                .Default = Plain(TValidateParams{}.Threshold),
                                .Help = {"history values at or below X are gaps ({})"}};
  // The struct holds this default as a number, and FormatGeneral turns it into text because Real
  // options are carried as text. For this kind CheckOptionValue tests that the value is finite and
  // does not compare it with Min or Max.
  TOptionDeclaration DroughtQuantile{.Name = "--drought-quantile", .ValueName = "Q", .Kind = K::Real,
                              .Default = Plain(FormatGeneral(TValidateParams{}.DroughtQuantile)),
                              .Help = {"droughts: values below this quantile of the history's",
                                       "season, cycle totals below this quantile of its totals ({})"}};
  // The help contains no "{}", so the default level is not printed; the text describes only what a
  // given X does.
  TOptionDeclaration DroughtLevel{.Name = "--drought-level", .ValueName = "X", .Kind = K::Real,
                           .Default = Plain(TValidateParams{}.DroughtLevel),
                           .Help = {"droughts: below X in every season (cycle totals: below", "X times the points per cycle)"}};
  // The help says "one cycle" in words instead of using "{}", because the length of a cycle
  // depends on the data and is no fixed number.
  TOptionDeclaration MaxLag{.Name = "--lags", .ValueName = "L", .Kind = K::Integer, .Min = 0,
                     .Default = Whole(TValidateParams{}.MaxLag),
                     .Help = {"autocorrelation lags compared (default one cycle)"}};

  // Forecast.
  TOptionDeclaration Horizon{.Name = "--horizon", .ValueName = "H", .Kind = K::Integer, .Min = 1,
                      .Default = Whole(TForecastParams{}.Horizon), .Help = {"steps ahead (required)"},
                      .OutOfRange = "--horizon H is required and must be at least 1"};
  // An ensemble of 1 is refused with the text in OutOfRange, which names only the minimum;
  // CheckOptionValue has a separate message for values above an open upper end.
  TOptionDeclaration ForecastScenarios{.Name = "--scenarios", .ValueName = "N", .Kind = K::Integer, .Min = 2,
                                .Default = Whole(TForecastParams{}.Scenarios), .Help = {"ensemble size (default {})"},
                                .OutOfRange = "--scenarios must be at least 2"};
  // Its own message speaks of a 32-bit integer, which tells the user more than a lower bound of
  // -2147483648 would.
  TOptionDeclaration ForecastSeed{.Name = "--seed", .ValueName = "S", .Kind = K::Integer, .Min = INT32_MIN,
                           .Max = INT32_MAX, .Default = Whole(TForecastParams{}.Seed),
                           .Help = {"seed of the scenarios' noise streams (default {})"},
                           .OutOfRange = "--seed must be a 32-bit integer"};
  TOptionDeclaration ForecastThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                              .Default = Whole(TCommandContext{}.Threads),
                              .Help = {"threads drawing the scenarios, 0 for every core ({})"}};

  // Backtest.
  TOptionDeclaration Origins{.Name = "--origins", .ValueName = "K", .Kind = K::Integer, .Min = 1,
                      .Default = Whole(TBacktestParams{}.Origins),
                      .Help = {"rolling origins, the last K whose H steps are in the", "history (default {})"}};
  // Kept apart from the forecast's ensemble size because the default comes from TBacktestParams
  // and the help counts scenarios per origin.
  TOptionDeclaration BacktestScenarios{.Name = "--scenarios", .ValueName = "N", .Kind = K::Integer, .Min = 2,
                                .Default = Whole(TBacktestParams{}.Scenarios),
                                .Help = {"ensemble size per origin (default {})"},
                                .OutOfRange = "--scenarios must be at least 2"};
  TOptionDeclaration BacktestSeed{.Name = "--seed", .ValueName = "S", .Kind = K::Integer, .Min = INT32_MIN,
                           .Max = INT32_MAX, .Default = Whole(TBacktestParams{}.Seed),
                           .Help = {"seed of the scenarios' random streams (default {})"},
                           .OutOfRange = "--seed must be a 32-bit integer"};
  TOptionDeclaration BacktestThreads{.Name = "--threads", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Max = 4096,
                              .Default = Whole(TCommandContext{}.Threads),
                              .Help = {"threads scoring the origins, 0 for every core ({}); the", "scores are the same for any number"}};

  // Charts. --series chooses the series (0: not given, the first one);
  // --horizon (0: not given) is for forecast files only.
  TOptionDeclaration PlotOutput{.Name = "-o", .Alias = "--output", .ValueName = "OUT", .Kind = K::Text,
                         .Help = {"the picture to write (required)"}};
  // The "(1)" is written out in the help because "{}" would print the stored 0, the mark for an
  // option that was not given.
  TOptionDeclaration PlotSeries{.Name = "--series", .ValueName = "N", .Kind = K::Integer, .Min = 0, .Default = Whole(0),
                         .Help = {"series of a model, validation or forecast file (1)"},
                         .OutOfRange = "--series / --horizon must be at least 1"};
  // As with --series, the defaults in the help are written by hand, since they depend on the kind
  // of file while the stored default is the mark 0.
  TOptionDeclaration PlotHorizon{.Name = "--horizon", .ValueName = "H", .Kind = K::Integer, .Min = 0, .Default = Whole(0),
                          .Help = {"PronosticoNino34-0712.xlt: its horizon (1); pronostico.xlt:",
                                   "the last forecast step drawn (all); refused for other files"},
                          .OutOfRange = "--series / --horizon must be at least 1"};
  TOptionDeclaration PlotSeasons{.Name = "--seasons", .ValueName = "N", .Kind = K::Integer, .Min = 1, .Max = 1000,
                          .Default = Whole(TPlotOptions{}.Seasons),
                          .Help = {"deforming functions drawn per model series ({})"},
                          .OutOfRange = "--seasons must be 1 .. 1000"};
  // Its two "{}" become "960 x 600": the second default is that of --height, which must follow
  // directly in the table. The limits 16 to 20000 are repeated in the message, so both places
  // change together.
  TOptionDeclaration PlotWidth{.Name = "--width", .ValueName = "W", .Kind = K::Integer, .Min = 16, .Max = 20000,
                        .Default = Whole(960), .Help = {"size of each chart in pixels ({} x {})"},
                        .OutOfRange = "--width and --height must be 16 .. 20000"};
  // Carries no Help in order to share the line of --width, and the same OutOfRange text serves
  // either option.
  TOptionDeclaration PlotHeight{.Name = "--height", .ValueName = "H", .Kind = K::Integer, .Min = 16, .Max = 20000,
                         .Default = Whole(600), .OutOfRange = "--width and --height must be 16 .. 20000"};
  // Checked by the command, only when values are filtered.
  TOptionDeclaration PlotThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Text,
                            .Default = Plain(TIdentifyTexts{}.Threshold),
                            .Help = {"series files: values <= X are gaps ({})"}};
  TOptionDeclaration PlotNoFilterBelow{.Name = "--no-filter-below", .Help = {"series files: draw every value"}};

  // CSV tables.
  TOptionDeclaration ImportOutput{.Name = "-o", .ValueName = "SERIES.txt", .Kind = K::Text,
                           .Default = Plain(TCsvImportParams{}.Output),
                           .Help = {"series file written (default: FILE with .txt,", "in the current directory or DIR)"}};
  // The comma-separated names arrive as one text; this check neither splits them nor looks them up
  // in a file.
  TOptionDeclaration NetcdfVar{.Name = "--var", .ValueName = "NAME[,NAME]", .Kind = K::Text, .Default = Plain(""),
                        .Help = {"the variables read, one series each (required)"}};
  // Points are separated by semicolons because the comma already separates latitude from longitude
  // within a point.
  TOptionDeclaration NetcdfPoint{.Name = "--point", .ValueName = "LAT,LON[;...]", .Kind = K::Text, .Default = Plain(""),
                          .Help = {"the nearest grid points, one series each"}};
  // The order is south, north, west, east. As a Text option it is passed on without a check that
  // four numbers are present.
  TOptionDeclaration NetcdfBox{.Name = "--box", .ValueName = "S,N,W,E", .Kind = K::Text, .Default = Plain(""),
                        .Help = {"the mean over the box, weighted by cos(latitude)"}};
  // One declaration serves import-csv and import-netcdf, so both show and check the same range;
  // the default is read from the CSV parameters for both.
  TOptionDeclaration PointsPerCycle{.Name = "--points-per-cycle", .ValueName = "N", .Kind = K::Integer, .Min = 0,
                             .Max = 1'000'000, .Default = Whole(TCsvImportParams{}.PointsPerCycle),
                             .Help = {"season length instead of the inferred one"},
                             .OutOfRange = "--points-per-cycle must be 1 .. 1000000"};
  // The help prints the default character itself between quotes, while a TAB, hard to type on a
  // command line, is entered as the word "tab".
  TOptionDeclaration ImportDelimiter{.Name = "--delimiter", .ValueName = "C", .Kind = K::Character,
                              .Default = OneChar(TCsvImportParams{}.Delimiter),
                              .Help = {"field separator (default '{}'; \"tab\" for TAB)"}};
  TOptionDeclaration ImportDecimal{.Name = "--decimal", .ValueName = "C", .Kind = K::Character,
                            .Default = OneChar(TCsvImportParams{}.Decimal),
                            .Help = {"decimal separator (default '{}'; ',' with", "--delimiter ';' for European tables)"}};
  TOptionDeclaration MaxGapRatio{.Name = "--max-gap-ratio", .ValueName = "N", .Kind = K::Integer, .Min = 0,
                          .Default = Whole(TCsvImportParams{}.MaxGapRatio),
                          .Help = {"refuse more than N missing rows per row present", "(default {})"}};
  // A single "-" is an ordinary text to the check and is handed on as it stands; its meaning as
  // standard output is the command's business.
  TOptionDeclaration ExportOutput{.Name = "-o", .ValueName = "FILE.csv", .Kind = K::Text,
                           .Default = Plain(TCsvExportParams{}.Output),
                           .Help = {"table written (default: SERIESFILE with .csv); - for",
                                    "standard output"}};
  // Not shared with ImportDelimiter, because the default comes from the export parameters and
  // could differ from the import's.
  TOptionDeclaration ExportDelimiter{.Name = "--delimiter", .ValueName = "C", .Kind = K::Character,
                              .Default = OneChar(TCsvExportParams{}.Delimiter),
                              .Help = {"field separator (default '{}'; \"tab\" for TAB)"}};
  TOptionDeclaration ExportDecimal{.Name = "--decimal", .ValueName = "C", .Kind = K::Character,
                            .Default = OneChar(TCsvExportParams{}.Decimal),
                            .Help = {"decimal separator (default '{}')"}};
  // Written as given: the command reads it.
  TOptionDeclaration ExportThreshold{.Name = "--threshold", .ValueName = "X", .Kind = K::Text,
                              .Default = Plain(TCsvExportParams{}.Threshold),
                              .Help = {"values at or below X are gaps ({})"}};
};

// Returns a reference to the single instance, built at the first call. The tables keep addresses
// of its members, so it must not be copied or returned by value: pointers into a temporary copy
// would dangle.
const TDeclarations& Declarations() {
  static const TDeclarations declarations;
  return declarations;
}

// Assembles the tables from shared lists, so that options common to several commands are declared
// and ordered once. The call to Declarations comes first and completes that object before the
// static tables, hence it is also destroyed after them and their pointers stay valid to the end.
std::vector<TOptionTable> BuildTables() {
  const TDeclarations& s = Declarations();
  // The order here is the order of the help. It matters beyond looks for Width and Decimals, since
  // an option without Help joins whichever one precedes it.
  const std::vector<const TOptionDeclaration*> identify = {
      &s.Order,         &s.Overlapping,     &s.Traslapping,    &s.MiniCyclePoints, &s.Hours,
      &s.NoFilterBelow, &s.Threshold,       &s.FilterAtGauss,  &s.GaussThreshold,  &s.BMethod,
      &s.Width,         &s.Decimals,        &s.DeformerPoints, &s.Analog,          &s.AnalogYears,
      &s.AnalogStartWeek, &s.Variable,      &s.RepairCovariance, &s.IdentifyThreads};
  // Puts the command's own option first and then repeats the whole identification list, so an
  // option added to identify reaches eshy as well.
  std::vector<const TOptionDeclaration*> eshy = {&s.EshyOrder};
  eshy.insert(eshy.end(), identify.begin(), identify.end());
  const std::vector<const TOptionDeclaration*> synthesis = {&s.Cycles, &s.StartSeason, &s.Warmup, &s.SynthSeed, &s.From};
  // Builds a list in fixed order: the five common options, `middle`, --scenarios, --threads, then
  // `last`. For synthesize that makes 5 + 1 + 2 + 3 = 11 options, for validate 5 + 1 + 2 + 4 = 12.
  // It works on a copy, so the common list stays unchanged between the two calls.
  auto synthesisWith = [&](std::vector<const TOptionDeclaration*> middle, std::vector<const TOptionDeclaration*> last) {
    std::vector<const TOptionDeclaration*> v = synthesis;
    v.insert(v.end(), middle.begin(), middle.end());
    v.push_back(&s.Scenarios);
    v.push_back(&s.SynthThreads);
    v.insert(v.end(), last.begin(), last.end());
    return v;
  };
  const std::vector<const TOptionDeclaration*> analysis = {&s.AnalysisThreshold};
  // HelpColumn is where the help texts start and should be at least the longest label plus 4, two
  // blanks on either side. For load, "--threads N" has 11 characters, which gives exactly 15.
  // Options under Other belong to the command without being printed in its own help.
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

// Between 13 and 51 points per cycle it picks the largest half-width W whose window of 2W + 1
// points fits in a quarter of the cycle, but no more than the configured one. For P = 24 the
// quarter is 6 and W = (6 - 1) / 2 = 2, a window of 5 points; for P = 36 it is 9 and W = 4, a
// window of 9.
int32_t OverlappingForCycle(int32_t P) {
  // The configuration holds this default as text, hence the conversion; strtol yields 0 for a text
  // that does not start with a number.
  const int32_t configured = static_cast<int32_t>(std::strtol(kConfiguration.DefaultOverlapping, nullptr, 10));
  if (P >= 52) return configured;
  // Also catches zero and negative P, so the division below is reached only with P from 13 to 51.
  if (P <= 12) return 0;
  return std::min(configured, std::max(0, (P / 4 - 1) / 2));
}

// Gives the phrase that CheckOptionValue puts after "takes". An upper limit of INT32_MAX or more
// counts as none: (1, INT32_MAX) becomes "a whole number of at least 1", (0, 4096) becomes "a
// whole number from 0 to 4096".
std::string WholeNumberRangeText(int64_t min, int64_t max) {
  if (max >= INT32_MAX) return TrFormat("a whole number of at least %1", {std::to_string(min)});
  return TrFormat("a whole number from %1 to %2", {std::to_string(min), std::to_string(max)});
}

// Turns the text typed for one option into its stored value, or throws EOptionValue with a message
// that names the option. The result is normalised and may differ from the input: "007" comes back
// as "7" with the number 7, and a real comes back in the program's encoding.
TOptionValue CheckOptionValue(const TOptionDeclaration& decl, const std::string& text) {
  const std::string name = decl.Name;
  switch (decl.Kind) {
    // A flag has no value to check, so arriving here is a mistake of the calling code and not of
    // the user; hence logic_error instead of EOptionValue.
    case TOptionKind::Flag:
      throw std::logic_error("option " + name + " takes no value");
    case TOptionKind::Text:
      return Plain(text);
    case TOptionKind::Character:
      // Must come before the length test, because both spellings are longer than one character;
      // the second is a backslash followed by the letter t.
      if (text == "tab" || text == "\\t") return OneChar('\t');
      // The size counts bytes, so a character that UTF-8 encodes in two bytes is refused, as is an
      // empty text.
      if (text.size() != 1) throw EOptionValue(TrFormat("%1 takes one character (or \"tab\")", {name}));
      return OneChar(text[0]);
    case TOptionKind::Integer: {
      char* end = nullptr;
      // strtoll sets errno on overflow but does not reset it on success, so an ERANGE left by an
      // earlier call would otherwise reject a good number.
      errno = 0;
      const long long x = std::strtoll(text.c_str(), &end, 10);
      // The empty text needs its own test, since there `end` points at the terminator just as
      // after a full parse. "12x" fails because `end` stops at the x, and a number beyond 64 bits
      // fails through ERANGE and counts as not whole.
      const bool whole = !text.empty() && *end == '\0' && errno != ERANGE;
      // Both bounds are inclusive: with a range of 0 to 4096, both 0 and 4096 pass.
      if (whole && x >= decl.Min && x <= decl.Max) return Whole(x);
      // An option's own text for a value out of range tells its minimum:
      // a value above the largest it takes is told so.
      if (whole && x > decl.Max && decl.Max == kNoUpperLimit && decl.OutOfRange != nullptr)
        throw EOptionValue("option " + name + " takes a whole number from " + std::to_string(decl.Min) + " to " +
                           std::to_string(decl.Max) + " (got '" + text + "')");
      // The option's own text describes a range, so it is used only when a whole number was read;
      // for "abc" the plain statement that a whole number is needed says more.
      if (decl.OutOfRange != nullptr)
        throw EOptionValue(whole ? Tr(std::string(decl.OutOfRange))
                                 : TrFormat("option %1 takes a whole number", {name}));
      // Reached by options without their own text, for values out of range and for text that is no
      // number alike; the input is quoted so the user can see what was read.
      throw EOptionValue(TrFormat("option %1 takes %2 (got '%3')",
                                  {name, WholeNumberRangeText(decl.Min, decl.Max), text}));
    }
    case TOptionKind::Real: {
      // Read as the program reads every real, in its own encoding.
      const std::string value = Utf8ToCp1252(text);
      // Three kinds of failure end in the one handler below: an expression that cannot be read, a
      // floating-point error during its evaluation, and a result that is infinite or not a number.
      try {
        // Drops any state left by earlier calculations, so that the check after the evaluation
        // reports on this expression alone.
        ClearFloatingPoint();
        const double x = EvalToReal(value);
        CheckFloatingPoint();
        // Thrown only to reach the handler, which writes its own message, so the text given here
        // is not used.
        if (!std::isfinite(x)) throw Exception("");
      } catch (const std::exception&) {
        // A failed evaluation may leave floating-point state behind; without this, a later check
        // could blame an unrelated calculation.
        ClearFloatingPoint();
        // Quotes `text`, not `value`, so the message shows the input in the encoding in which it
        // was typed.
        throw EOptionValue(TrFormat("option %1 takes a number (or an expression of one; got '%2')", {name, text}));
      }
      // Returns the expression itself, not its result: "1/4" stays "1/4" and the number stays 0,
      // so whoever uses the option evaluates the text again.
      return Plain(value);
    }
  }
  // The switch has no default branch, which lets a compiler warn when a new kind is not handled; a
  // kind without a case ends here.
  throw std::logic_error("option " + name + ": unknown kind");
}

// Builds the tables at the first call and returns the same vector afterwards. It is never
// modified, so references to its elements remain valid for the rest of the run.
const std::vector<TOptionTable>& OptionTables() {
  static const std::vector<TOptionTable> tables = BuildTables();
  return tables;
}

// Compares names exactly, including case. A command without a table is a mistake in the program
// and raises logic_error, so user input has to be matched against the known commands beforehand.
const TOptionTable& OptionTableOf(const std::string& command) {
  for (const TOptionTable& t : OptionTables())
    if (command == t.Command) return t;
  throw std::logic_error("no option table for " + command);
}

// Joins name, alias and value name, leaving out whichever is absent: "-o, --output OUT" for the
// picture of plot, "--order P" for the filter order, and the bare name for a flag.
std::string OptionLabel(const TOptionDeclaration& decl) {
  std::string label = decl.Name;
  if (decl.Alias != nullptr) label += std::string(", ") + decl.Alias;
  if (decl.ValueName != nullptr) label += std::string(" ") + decl.ValueName;
  return label;
}

// Writes the visible options in table order. An option with Help starts a line and those behind it
// without Help share it; labels and "{}" are then filled from that group.
std::string OptionsHelp(const TOptionTable& table) {
  std::string help;
  const std::vector<const TOptionDeclaration*>& shown = table.Shown;
  // Has no increment because one pass consumes a whole group; `i` moves to the start of the next
  // group inside the body.
  for (size_t i = 0; i < shown.size();) {
    // The options of one line: this one and those that join it.
    size_t end = i + 1;
    while (end < shown.size() && shown[end]->Help.empty()) ++end;
    // Options absent from this configuration are removed after the grouping, not before; otherwise
    // one without Help could slip onto the line of an unrelated option.
    std::vector<const TOptionDeclaration*> group;
    for (size_t j = i; j < end; ++j)
      if (shown[j]->Exists) group.push_back(shown[j]);
    // Must precede the `continue` below: a group with no existing option would otherwise be
    // visited forever.
    i = end;
    if (group.empty()) continue;
    std::string label;
    for (const TOptionDeclaration* decl : group) label += (label.empty() ? "" : ", ") + OptionLabel(*decl);
    size_t next = 0;  // the option whose default the next "{}" shows
    const std::string indent(static_cast<size_t>(table.HelpColumn), ' ');
    for (size_t k = 0; k < group.front()->Help.size(); ++k) {
      // Translates before filling in the defaults, because the text with its "{}" marks is what
      // gets looked up. A translation must therefore keep the marks in the same number and order.
      std::string line = Tr(group.front()->Help[k]);
      for (size_t at = line.find("{}"); at != std::string::npos; at = line.find("{}", at)) {
        // `next` runs on through all help lines of the group, so each default can be shown once.
        // The checked at() throws if the texts contain more marks than the group has options.
        const std::string& shownDefault = group.at(next++)->Default.Text;
        line.replace(at, 2, shownDefault);
        // Continues behind the inserted text, so a default that itself contained "{}" would not be
        // replaced again.
        at += shownDefault.size();
      }
      if (k == 0) {
        // Counts the two leading blanks, so it can be compared directly with the help column.
        const size_t width = 2 + label.size();
        const size_t column = static_cast<size_t>(table.HelpColumn);
        // Pads to the column, or puts two blanks after a label too long for it; testing the sum
        // first keeps the unsigned subtraction from wrapping. With column 25, "--order P" has
        // width 11 and gets 14 blanks. "--width W, --decimals D" has width 25, so its text starts
        // at 27.
        help += "  " + label + std::string(width + 2 <= column ? column - width : 2, ' ') + line + "\n";
      } else {
        // Continuation lines start at the help column even when the first line had to begin
        // further right.
        help += indent + line + "\n";
      }
    }
  }
  // Empty for a table without visible options, such as that of predict-nino34.
  return help;
}

}  // namespace tamboril
