// tamboril-cli load FILE: the window's "Leer datos básicos" with a summary.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "commands/commands.h"
#include "model/series_file.h"
#include "core/errors.h"
#include "text/number_format.h"
#include "text/encoding.h"

namespace tamboril::cli {
namespace {

// Values at or below this are gaps (the window's default threshold).
constexpr double kGapThreshold = -1111;

void Print(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// A date or time field with at least two digits.
std::string TwoDigits(int32_t x) { return (x >= 0 && x < 10 ? "0" : "") + FormatInt(x); }

int RunLoad(TCliArgs& args) {
  const auto pos = args.Positionals(1, 1);
  RequireInput(pos[0]);
  const std::unique_ptr<TSeriesDeDatos> s = LeerDatosBasicos(pos[0]);

  std::string out;
  out += "format version: " + FormatInt(s->FormatVersion) + "\n";
  out += "series: " + FormatInt(s->NSeries) + "\n";
  const auto& d = s->StartDate;
  out += "start date: " + FormatInt(d[0]) + "-" + TwoDigits(d[1]) + "-" + TwoDigits(d[2]) + " " + TwoDigits(d[3]) +
         ":" + TwoDigits(d[4]) + ":" + TwoDigits(d[5]) + "\n";
  out += "hours between samples: " + FormatGeneral(s->HoursBetweenSamples) + "\n";
  out += "points: " + FormatInt(s->NPoints) + "\n";
  out += "points per cycle: " + FormatInt(s->PointsPerCycle) + "\n";

  TFloatingPointScope fp;
  for (int32_t i = 0; i < s->NSeries; ++i) {
    const TVectR& v = s->Series[static_cast<size_t>(i)];
    int64_t n = 0;
    double sum = 0, lo = 0, hi = 0;
    for (int32_t j = 1; j <= v.Count(); ++j) {
      const double x = v[j];
      if (x <= kGapThreshold) continue;
      if (n == 0 || x < lo) lo = x;
      if (n == 0 || x > hi) hi = x;
      sum += x;
      ++n;
    }
    fp.Check();  // a sum beyond the double range
    out += "serie " + FormatInt(i + 1) + "\t" + ToDisplayText(s->Names[static_cast<size_t>(i)]) + "\t" +
           (s->SeriesTypes[static_cast<size_t>(i)] == TIPO_SERIE::SALIDA ? "SALIDA" : "ENTRADA");
    if (n == 0)
      out += "\tsin valores\n";
    else
      out += "\tmin " + FormatGeneral(lo, 10) + "\tmean " + FormatGeneral(sum / static_cast<double>(n), 10) +
             "\tmax " + FormatGeneral(hi, 10) + "\n";
  }
  Print(out);
  return 0;
}

const TCliRegistrar reg({"load", "read a series data file and print a summary of it",
                         "usage: tamboril-cli load FILE\n"
                         "\n"
                         "Reads the series data file FILE as the window's \"Leer datos b\xC3\xA1sicos\"\n"
                         "does and prints a summary on standard output:\n"
                         "\n"
                         "  format version: V          0 for a file without the version line\n"
                         "  series: N\n"
                         "  start date: YYYY-MM-DD hh:mm:ss\n"
                         "  hours between samples: H\n"
                         "  points: P                  samples in every series\n"
                         "  points per cycle: C        seasons of the cycle (52 weekly, 12 monthly)\n"
                         "  serie I<TAB>NAME<TAB>KIND<TAB>min X<TAB>mean X<TAB>max X\n"
                         "\n"
                         "one line per series, KIND being SALIDA or ENTRADA. The minimum, mean\n"
                         "and maximum are taken over the values above -1111 (lower values are\n"
                         "gaps); a series without such values shows \"sin valores\" instead.\n"
                         "Figures use the user's decimal separator; FILE is read with \".\".\n"
                         "\n"
                         "Writes no file. Fails with exit status 1 and the reader's message\n"
                         "(\"No puedo abrir el archivo: FILE\", \"Error leyendo l\xC3\xADnea: N\").\n",
                         RunLoad});

}  // namespace
}  // namespace tamboril::cli
