// "Crear modelo CEGH" and "Generar Eshy": the window's identification
// commands without the window. They check the file name, load the series,
// apply the analog-years filter, convert the parameters in the order the
// window reads them and run the identification with the outputs in the
// output directory.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "core/configuration.h"
#include "core/memory_bound.h"
#include "commands/command_support.h"
#include "commands/identify_common.h"
#include "commands/option_table.h"
#include "identification/analog_years.h"
#include "identification/identification.h"
#include "identification/output_names.h"
#include "model/series_file.h"
#include "numeric/least_squares.h"
#include "core/thread_pool.h"
#include "text/tokens.h"
#include "text/number_format.h"
#include "text/expression.h"
#include "text/report.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

// Window message (UTF-8).
void CheckSeriesFile(const std::string& text) {
  if (!FileExists(text)) throw Exception("Nombre de Archivo Inv\xC3\xA1lido: " + text);
}

// The parameters in the window's reading order: eTraslapping,
// eNPuntosPorMiniCiclo, eHorasEntreMuestras, cbFiltrarMenores,
// eUmbralFiltro, then for the fixed filter cb_FiltrarAlGaussianizar,
// eUmbralAlGaussianizar and rbg_calculoB, then eNDigitosDesformadores,
// eNDecimalesDesformadores, eNP_Deformadores, eOverlapping and
// eOrdenDelFiltro. The first text that does not convert ends the command.
TIdentificationValues ReadParams(const TIdentifyTexts& p, bool fixedFilter, bool withGaussThreshold) {
  TIdentificationValues q;
  q.Traslapping = StrToInt(p.Traslapping);
  q.PointsPerMiniCycle = StrToInt(p.PointsPerMiniCycle);
  q.HoursBetweenSamples = StrToInt(p.HoursBetweenSamples);
  q.FilterLow = p.FilterBelow;
  q.Threshold = EvalToReal(p.Threshold);
  if (fixedFilter) {
    if (withGaussThreshold && kConfiguration.GaussThresholdBox) {
      q.FilterAtGauss = p.FilterAtGauss;
      q.GaussThreshold = EvalToReal(p.GaussThreshold);
    }
    q.BMethod = p.BMethod;
  }
  q.Width = StrToInt(p.Width);
  q.Decimals = StrToInt(p.Decimals);
  q.DeformerPoints = kConfiguration.DeformerPointsBox ? StrToInt(p.DeformerPoints) : kConfiguration.FixedDeformerPoints;
  q.Overlapping = StrToInt(p.Overlapping);
  q.Order = StrToInt(p.Order);
  q.RepairCovariance = p.RepairCovariance;
  return q;
}

namespace {
void CheckIdentificationMemory(TCommandContext& ctx, const TSeriesDeDatos& series, const TIdentificationValues& q,
                               bool variable) {
  if (q.Order < 1) return;
  const int32_t threads = ctx.Pool().Threads();
  CheckMemoryEstimate("eOrdenDelFiltro", "--order", q.Order,
                      variable ? PerStepCorrelationsBytes(series.NSeries, q.Order, threads, series.PointsPerCycle)
                               : CorrelationsBytes(series.NSeries, q.Order, threads));
}

[[noreturn]] void RefuseParam(const char* box, const char* option, int64_t value, const std::string& why) {
  std::string msg = std::string(box) + " (" + option + ") ";
  AppendInt(msg, value);
  throw Exception(msg + ": " + why);
}
}  // namespace

void CheckAgainstData(TCommandContext& ctx, const TSeriesDeDatos& series, const TIdentificationValues& q, int32_t maxOrder) {
  const int32_t n = series.NPoints;
  // The deforming functions are built from whole cycles: a file without
  // one cannot be identified, and the points of a last, partial cycle are
  // left out of them.
  const int32_t cycle = series.PointsPerCycle;
  if (cycle > 0 && n < cycle)
    throw Exception("El archivo de series " + series.FileName + " tiene " + FormatInt(n) +
                    " puntos, menos que un ciclo de " + FormatInt(cycle) +
                    " puntos por ciclo: las funciones deformantes necesitan al menos un ciclo entero.");
  if (cycle > 0 && n % cycle != 0)
    ctx.Warn("Aviso: los " + FormatInt(n % cycle) + " puntos del \xFAltimo ciclo, incompleto, del archivo de series " +
             series.FileName + " quedan fuera de las funciones deformantes (" + FormatInt(n / cycle) +
             " ciclos enteros de " + FormatInt(cycle) + " puntos).");
  const char* box = maxOrder == q.Order ? "eOrdenDelFiltro" : "Orden m\xE1ximo";
  const char* option = maxOrder == q.Order ? "--order" : "--max-order";
  if (maxOrder >= n && maxOrder > 0)
    RefuseParam(box, option, maxOrder,
                "el orden del filtro debe ser menor que la cantidad de puntos de las series (" + FormatInt(n) + ").");
  // The moments of order p come from at most n - p samples: a state of
  // ns p values or more makes them singular, however long the run.
  const int64_t state = static_cast<int64_t>(series.NSeries) * maxOrder, samples = static_cast<int64_t>(n) - maxOrder;
  if (maxOrder > 0 && state >= samples)
    RefuseParam(box, option, maxOrder,
                "el estado del filtro (" + FormatInt(series.NSeries) + " series por " + FormatInt(maxOrder) + " = " +
                    FormatInt(state) + " valores) debe ser menor que las " + FormatInt(samples) +
                    " muestras de ese orden (puntos menos orden).");
  if (q.Width > 100) RefuseParam("eNDigitosDesformadores", "--width", q.Width, "el ancho debe estar entre 0 y 100.");
  // The deformer reads NPD quantiles of a season's sample; many more than
  // the sample holds repeat interpolated values and only cost memory.
  const int32_t P = series.PointsPerCycle;
  if (kConfiguration.DeformerPointsBox && P > 0 && q.Overlapping >= 0 && q.Traslapping >= 0) {
    const int64_t S = (2 * static_cast<int64_t>(q.Overlapping) + 1) * (n / P) * (2 * static_cast<int64_t>(q.Traslapping) + 1);
    constexpr int64_t kFactor = 100;
    if (q.DeformerPoints > std::max<int64_t>(1000, kFactor * S))
      RefuseParam("eNP_Deformadores", "--deformer-points", q.DeformerPoints,
                  "m\xE1s de " + FormatInt(kFactor) + " veces los " + FormatInt(S) +
                      " valores de la muestra de cada estaci\xF3n.");
  }
  const double h = series.HoursBetweenSamples;
  if (h != static_cast<double>(q.HoursBetweenSamples)) {
    std::string shown;
    {
      TStandardFormatsScope standard;
      shown = FormatGeneral(h, 15);
    }
    ctx.Warn("Aviso: DurPasoSorteo " + FormatInt(q.HoursBetweenSamples) + " no coincide con las " + shown +
            " horas entre muestras del archivo de series " + series.FileName + ".");
  }
}

void CheckMemoryEstimate(const char* box, const char* option, int64_t value, double bytes) {
  const double bound = MemoryBoundBytes();
  if (bytes <= bound) return;
  constexpr double kMB = 1024.0 * 1024.0;
  RefuseParam(box, option, value,
              "el c\xE1lculo necesitar\xED" "a unos " + FormatInt(static_cast<int64_t>(bytes / kMB)) +
                  " MB de memoria, m\xE1s que el l\xEDmite de " + FormatInt(static_cast<int64_t>(bound / kMB)) +
                  " MB (la mitad de la memoria del equipo, o el l\xEDmite ulimit -v del proceso).");
}

void ApplyAnalogYears(const TIdentifyTexts& p, TSeriesDeDatos& series) {
  if (!p.AnalogYears) return;
  const double threshold = EvalToReal(p.Threshold);
  TAnalogYearsFilter filter;
  filter.ReadAnalogYears(p.AnalogYearsList, p.AnalogStartWeek);
  filter.FilterAnalogYears(series, threshold);
}

// Loads the series into *loaded (or a local holder), releasing what was
// loaded before so a failed read leaves nothing loaded.
TSeriesDeDatos& LoadSeriesInto(TCommandContext& ctx, const std::string& absName,
                               std::unique_ptr<TSeriesDeDatos>& holder) {
  holder.reset();
  holder = std::make_unique<TSeriesDeDatos>(TSeriesDeDatos::LoadFromFile(absName, ctx));
  return *holder;
}

TIdentifyResult CrearModeloCEGH(const TIdentifyTexts& p, TCommandContext& ctx,
                                std::unique_ptr<TSeriesDeDatos>* loaded) {
  TCommandEntry entry(ctx);
  CheckSeriesFile(p.SeriesFile);
  const std::string input = AbsolutePath(p.SeriesFile);
  std::unique_ptr<TSeriesDeDatos> local;
  std::unique_ptr<TSeriesDeDatos>& holder = loaded ? *loaded : local;
  TSeriesDeDatos& series = LoadSeriesInto(ctx, input, holder);
  ApplyAnalogYears(p, series);
  TIdentificationValues q = ReadParams(p, !p.VariableFilter, true);
  CheckAgainstData(ctx, series, q, q.Order);
  CheckIdentificationMemory(ctx, series, q, p.VariableFilter);
  ctx.ReportProgress(0.2);

  TIdentifyResult result;
  {
    // The tables and the model are synced and renamed in the background
    // while the identification goes on; nothing here reads them back.
    TDeferredCommits commits;
    q.Output = ctx.Output();
    // An identification writes several tables before the model: a model
    // name that is the input itself is refused before any of them.
    for (const char* out : {kSeriesGaussianasFile, kMatrizXXtFile, kCovarianzasXX0File, kBtbFile,
                            p.VariableFilter ? kSintetizadorCEGHmcFile : kSintetizadorCEGHFile})
      ctx.Files().CheckNotAnInput(q.Output.PathOf(out), out);
    if (p.VariableFilter) {
      result.Unexplained = IdentifyVariableFilter(ctx, series, q);
      result.ModelFile = AbsolutePath(q.Output.PathOf(kSintetizadorCEGHmcFile));
    } else {
      result.Unexplained = IdentifyFixedFilter(ctx, series, q);
      result.ModelFile = AbsolutePath(q.Output.PathOf(kSintetizadorCEGHFile));
    }
    commits.Finish();
  }
  holder.reset();
  result.Written = entry.Written();
  return result;
}

TWrittenFiles GenerarEshy(const TEshyParams& p, TCommandContext& ctx,
                          std::unique_ptr<TSeriesDeDatos>* loaded) {
  TCommandEntry entry(ctx);
  const TIdentifyTexts& id = p.Identify;
  CheckSeriesFile(id.SeriesFile);
  const std::string input = AbsolutePath(id.SeriesFile);
  const std::string ownName = BaseName(id.SeriesFile);
  std::unique_ptr<TSeriesDeDatos> local;
  std::unique_ptr<TSeriesDeDatos>& holder = loaded ? *loaded : local;
  holder.reset();
  const int32_t n = StrToInt(p.EshyOrder);
  TIdentificationValues q = ReadParams(id, !id.VariableFilter, false);

  for (int32_t H = 1; H <= n; ++H) {
    TSeriesDeDatos& series = LoadSeriesInto(ctx, input, holder);
    if (H == 1) {
      // A window of more points than the series has gives the model of
      // all of them again.
      if (n > series.NPoints)
        RefuseParam("eOrdenESHY", "--eshy-order", n,
                    "m\xE1s modelos que los " + FormatInt(series.NPoints) +
                        " puntos de las series (una ventana de m\xE1s puntos repite el modelo de todos).");
      CheckAgainstData(ctx, series, q, q.Order);
      CheckIdentificationMemory(ctx, series, q, id.VariableFilter);
    }
    AppendLikeESHYSeries(series, H);
    const std::string h = FormatInt(H);
    q.Output = ctx.Output();
    series.WriteToFile(q.Output, ownName + "serie_LikeESHY_H_" + h + ".txt", ctx.Pool());
    ApplyAnalogYears(id, series);
    if (id.VariableFilter)
      IdentifyVariableFilter(ctx, series, q);
    else
      IdentifyLikeESHY(ctx, series, q, "CEGH_" + ownName + "_LikeESHY_H_" + h + ".txt");
  }
  holder.reset();
  return entry.Written();
}

std::string OverlappingOfSeriesFile(const std::string& seriesFile, TNote& note) {
  note = TNote();
  std::string overlapping = kConfiguration.DefaultOverlapping;
  if (!FileExists(seriesFile)) return overlapping;
  int32_t P = 0;
  try {
    P = TSeriesDeDatos::LoadHeaderFromFile(seriesFile).PointsPerCycle;
  } catch (const std::exception&) {
    return overlapping;
  }
  if (P < 1) return overlapping;
  overlapping = FormatInt(OverlappingForCycle(P));
  note = {"--overlapping %1 (%2 points per cycle in %3; give --overlapping to choose another)",
          {overlapping, FormatInt(P), seriesFile}};
  return overlapping;
}

std::string HoursOfSeriesFile(const std::string& seriesFile, TNote& note) {
  note = TNote();
  std::string hours = TIdentifyTexts{}.HoursBetweenSamples;
  if (!FileExists(seriesFile)) return hours;
  double h = 0;
  try {
    h = TSeriesDeDatos::LoadHeaderFromFile(seriesFile).HoursBetweenSamples;
  } catch (const std::exception&) {
    return hours;
  }
  if (h >= 1 && h <= INT32_MAX && h == std::floor(h)) {
    hours = FormatInt(static_cast<int64_t>(h));
    note = {"--hours %1 (HoursBetweenSamples of %2)", {hours, seriesFile}};
  } else {
    std::string shown;
    {
      TStandardFormatsScope standard;
      shown = FormatGeneral(h, 15);
    }
    note = {"--hours %1: HoursBetweenSamples of %2 (%3) is not a whole number of hours; give --hours to choose "
            "another",
            {hours, seriesFile, shown}};
  }
  return hours;
}

}  // namespace tamboril
