// "Leer datos básicos": loads the series data file named in the window.
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/command_support.h"
#include "core/gap_threshold.h"
#include "core/errors.h"
#include "model/series_file.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "text/text_reader.h"

namespace tamboril {

namespace {

// Values at or below this are gaps (the window's default threshold).

// A date or time field with at least two digits.
std::string TwoDigits(int32_t x) {
  std::string s = x >= 0 && x < 10 ? "0" : "";
  AppendInt(s, x);
  return s;
}

// A name ending in ".csv" (any case), or a first line holding a comma or
// a semicolon and no tab: the table import-csv reads.
bool LooksLikeCsvTable(const std::string& name) {
  if (name.size() >= 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".csv") return true;
  }
  TTextReader r;
  if (!r.Open(name)) return false;
  const std::string first = r.ReadLine();
  return first.find('\t') == std::string::npos &&
         (first.find(',') != std::string::npos || first.find(';') != std::string::npos);
}

}  // namespace

std::unique_ptr<TSeriesDeDatos> LeerDatosBasicos(const std::string& seriesFile, TCommandContext& ctx) {
  TCommandEntry entry(ctx);
  // The caller has released the object loaded before, so a failed read
  // leaves nothing loaded.
  try {
    return std::make_unique<TSeriesDeDatos>(TSeriesDeDatos::LoadFromFile(seriesFile, ctx));
  } catch (const Exception& e) {
    // A CSV table is not a series data file, but import-csv makes one of it.
    if (!LooksLikeCsvTable(seriesFile)) throw;
    throw Exception(std::string(e.what()) + " (" + seriesFile +
                    " es una tabla CSV; import-csv la convierte en un archivo de series)");
  }
}

std::string SeriesSummary(const TSeriesDeDatos& s) {
  std::string out;
  out += "format version: " + FormatInt(s.FormatVersion) + "\n";
  out += "series: " + FormatInt(s.NSeries) + "\n";
  const auto& d = s.StartDate;
  out += "start date: " + FormatInt(d[0]) + "-" + TwoDigits(d[1]) + "-" + TwoDigits(d[2]) + " " + TwoDigits(d[3]) +
         ":" + TwoDigits(d[4]) + ":" + TwoDigits(d[5]) + "\n";
  out += "hours between samples: " + FormatGeneral(s.HoursBetweenSamples) + "\n";
  out += "points: " + FormatInt(s.NPoints) + "\n";
  out += "points per cycle: " + FormatInt(s.PointsPerCycle) + "\n";

  TFloatingPointScope fp;
  for (int32_t i = 0; i < s.NSeries; ++i) {
    const TVectR& v = s.Series[static_cast<size_t>(i)];
    int64_t n = 0;
    double sum = 0, lo = 0, hi = 0;
    for (int32_t j = 1; j <= v.Count(); ++j) {
      const double x = v[j];
      if (x <= kDefaultGapThreshold) continue;
      if (n == 0 || x < lo) lo = x;
      if (n == 0 || x > hi) hi = x;
      sum += x;
      ++n;
    }
    double mean = n > 0 ? sum / static_cast<double>(n) : 0;
    if (n > 0 && !std::isfinite(sum)) {
      // Values near the ends of the double range: their sum leaves it, the
      // sum of each value's share of the mean does not.
      ClearFloatingPoint();
      mean = 0;
      for (int32_t j = 1; j <= v.Count(); ++j)
        if (v[j] > kDefaultGapThreshold) mean += v[j] / static_cast<double>(n);
    }
    fp.Check();
    out += "serie " + FormatInt(i + 1) + "\t" + ToDisplayText(s.Names[static_cast<size_t>(i)]) + "\t" +
           (s.SeriesTypes[static_cast<size_t>(i)] == TIPO_SERIE::SALIDA ? "SALIDA" : "ENTRADA");
    if (n == 0)
      out += "\tsin valores\n";
    else
      out += "\tmin " + FormatGeneral(lo, 10) + "\tmean " + FormatGeneral(mean, 10) +
             "\tmax " + FormatGeneral(hi, 10) + "\n";
  }
  return out;
}

}  // namespace tamboril
