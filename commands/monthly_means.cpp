// "Calcular promedios mensuales": the mean of every series in each calendar
// month over all years, written to "promedios_mensuales.xlt":
//   the current date and time (user's short date and long time format)
//   #TAMBORIL_PROMEDIOS_MENSUALES
//   Serie de datos: <the series file name as given>
//   Valores esperados por mes:::::
//   m (right-aligned in 8) then per series TAB and the mean (12.3) or
//   "-SIN VALOR-", one line per month 1 .. 12.
// Value i is counted in the month of its date as export-csv writes it
// (PointDate): monthly, quarterly and yearly files step by whole calendar
// months, every other file by its step in hours.
#include <cmath>
#include <vector>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "model/series_file.h"
#include "numeric/int_vector.h"
#include "numeric/real_matrix.h"
#include "core/errors.h"
#include "stats/calendar.h"
#include "text/number_format.h"
#include "text/expression.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

TWrittenFiles PromediosMensuales(const TMonthlyMeansParams& p, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  TFloatingPointScope fp;
  double threshold = 0;
  if (p.FilterBelow) threshold = EvalToReal(p.Threshold);
  const TSeriesDeDatos data = TSeriesDeDatos::LoadFromFile(p.SeriesFile, ctx);

  const auto& sd = data.StartDate;

  const int32_t ns = data.NSeries;
  const int32_t n = ns > 0 ? data.Series[0].Count() : 0;
  std::vector<TVectR> sums(static_cast<size_t>(ns), TVectR(12));
  std::vector<TVectE> counts(static_cast<size_t>(ns), TVectE(12));
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t month = PointDate(sd, data.PointsPerCycle, data.HoursBetweenSamples, i)[1];
    for (int32_t s = 0; s < ns; ++s) {
      const double v = data.Series[s].Get(i);
      // A value equal to the threshold is left out too.
      if (p.FilterBelow && !(v > threshold)) continue;
      sums[s].Add(month, v);
      counts[s].Add(month, 1);
    }
  }
  fp.Check();

  const TOutputPlace place = ctx.Output();
  TTextWriter w(place, "promedios_mensuales.xlt");
  const TFormatSettings& fs = FormatSettings();
  w.Line(FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, Now()));
  w.Line("#TAMBORIL_PROMEDIOS_MENSUALES");
  w.Line("Serie de datos: " + p.SeriesFile);
  w.Line("Valores esperados por mes:::::");
  for (int32_t m = 1; m <= 12; ++m) {
    w.Int(m, 8);
    for (int32_t s = 0; s < ns; ++s) {
      w.Tab();
      const int32_t c = counts[s].Get(m);
      if (c > 0)
        w.Fixed(sums[s].Get(m) / c, 12, 3);
      else
        w.Put("-SIN VALOR-");
    }
    w.EndLine();
  }
  w.Close();
  return entry.Written();
}

}  // namespace tamboril
