// analyses: the series analysis commands "Hurst", "Autoco" and "H2(f)".
//
// Each reads the series data file, analyses every series in file order and
// writes one TAB-separated table (CR LF line ends) into the output
// directory. Reals are in the default real format, integers plain.
//
// "hurst.xlt":
//   serie<TAB>slope<TAB>intercept
//   s<TAB>slope<TAB>intercept             one line per series s = 1 .. NSeries;
//                                         kHurstNoFit in both cells when the
//                                         series has fewer than two levels
//   (empty line)
//   logN<TAB>logRS_<name 1><TAB>logRS_<name 2> ...
//   log2(m)<TAB>logRS of series 1<TAB> ... one line per level of the longest
//                                         ladder; a series whose ladder
//                                         stopped earlier has empty cells
// "autoco.xlt":
//   k<TAB>r_<name 1><TAB>r_<name 2> ...
//   l<TAB>c_l of series 1<TAB> ...         l = 0 .. n - 1
// "h2f.xlt":
//   k<TAB>h2_<name 1><TAB>h2_<name 2> ...
//   k<TAB>P_k of series 1<TAB> ...         k = 0 .. n div 2
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"

#include "commands/command_support.h"
#include "model/series_file.h"
#include "core/errors.h"
#include "stats/series_analysis.h"
#include "text/number_format.h"
#include "text/expression.h"
#include "text/report.h"
#include "text/output_place.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

// Text of the slope and intercept cells of a series whose ladder has fewer
// than two levels, so that no line can be fitted.
constexpr const char* kHurstNoFit = "SIN AJUSTE (menos de dos niveles)";

// Reads the series file; the object goes to *loaded when the caller keeps
// it (the previous one is released first), else to `local`.
TSeriesDeDatos& LoadSeries(TCommandContext& ctx, const std::string& fileName, std::unique_ptr<TSeriesDeDatos>* loaded,
                           std::unique_ptr<TSeriesDeDatos>& local) {
  if (loaded) loaded->reset();
  auto series = std::make_unique<TSeriesDeDatos>(TSeriesDeDatos::LoadFromFile(fileName, ctx));
  TSeriesDeDatos& ref = *series;
  if (loaded)
    *loaded = std::move(series);
  else
    local = std::move(series);
  return ref;
}

std::string SeriesName(const TSeriesDeDatos& s, size_t i) {
  return i < s.Names.size() ? s.Names[i] : std::string();
}

// The absolute name of the input, or "" when it names no regular file.
std::string InputFile(const std::string& seriesFile) {
  if (seriesFile.empty()) return std::string();
  std::string name = AbsolutePath(seriesFile);
  // Anything that exists but a directory is handed to the reader, which
  // reads files and pipes and refuses devices with its message.
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? name : std::string();
}

// The analyses have no notion of gaps: a gap mark enters the sums as the
// value it is. Warns, per series, of the values at or below the gap
// threshold, before the analysis changes them in place. A threshold that
// does not evaluate gives no warning (the analysis itself does not use it).
void WarnGapsTakenAsValues(TCommandContext& ctx, const TSeriesDeDatos& s, const std::string& gapThreshold, const char* analysis) {
  if (gapThreshold.empty()) return;
  double threshold;
  try {
    threshold = EvalToReal(gapThreshold);
  } catch (const Exception&) {
    ClearFloatingPoint();
    return;
  }
  for (size_t i = 0; i < s.Series.size(); ++i) {
    const TVectR& v = s.Series[i];
    int64_t gaps = 0;
    for (int32_t j = 1; j <= v.Count(); ++j) gaps += v[j] <= threshold;
    if (gaps == 0) continue;
    std::string w = std::string("Aviso: ") + analysis + ", serie ";
    AppendInt(w, static_cast<int64_t>(i) + 1);
    w += " (" + SeriesName(s, i) + "): ";
    AppendInt(w, gaps);
    w += " de ";
    AppendInt(w, v.Count());
    w += " valores est\xE1n en o por debajo del umbral de huecos (" + gapThreshold +
         ") y el an\xE1lisis los tom\xF3 como valores.";
    ctx.Warn(w);
  }
}

// Line 1 of "autoco.xlt" and "h2f.xlt": "k", then the prefixed names.
// The series of an analysis, read from `seriesFile` (into *loaded when
// given, else into `local`), after the warning about gaps taken as values;
// nullptr when no file is named.
TSeriesDeDatos* AnalysisSeries(TCommandContext& ctx, const std::string& seriesFile, std::unique_ptr<TSeriesDeDatos>* loaded,
                               std::unique_ptr<TSeriesDeDatos>& local, const std::string& gapThreshold,
                               const char* analysis) {
  const std::string fileName = InputFile(seriesFile);
  if (fileName.empty()) return nullptr;
  ClearFloatingPoint();
  TSeriesDeDatos& s = LoadSeries(ctx, fileName, loaded, local);
  WarnGapsTakenAsValues(ctx, s, gapThreshold, analysis);
  return &s;
}

void WriteHeader(TTextWriter& w, const TSeriesDeDatos& s, const char* prefix) {
  w.Put("k");
  for (size_t i = 0; i < s.Series.size(); ++i) w.Tab().Put(prefix).Put(SeriesName(s, i));
  w.EndLine();
}

// Rows 0 .. rows-1: the row number, then value row + 1 of every series.
void WriteRows(TTextWriter& w, const TSeriesDeDatos& s, int32_t rows) {
  std::string& buf = w.Buffer();
  for (int32_t r = 0; r < rows; ++r) {
    AppendInt(buf, r);
    for (const TVectR& v : s.Series) {
      buf += '\t';
      if (r < v.Count()) AppendReal(buf, v[r + 1]);
    }
    w.EndLine();
  }
}

}  // namespace

TWrittenFiles Hurst(const std::string& seriesFile, TCommandContext& ctx, std::unique_ptr<TSeriesDeDatos>* loaded,
                    const std::string& gapThreshold, std::vector<THurstSlope>* slopes) {
  TCommandEntry entry(ctx);
  std::unique_ptr<TSeriesDeDatos> local;
  TSeriesDeDatos* const series = AnalysisSeries(ctx, seriesFile, loaded, local, gapThreshold, "Hurst");
  if (!series) return {};
  TSeriesDeDatos& s = *series;
  const TOutputPlace place = ctx.Output();

  TTextWriter w(place, "hurst.xlt");
  w.Put("serie").Tab().Put("slope").Tab().Put("intercept").EndLine();
  std::vector<THurst_Rescaled> fits;
  fits.reserve(s.Series.size());
  for (size_t i = 0; i < s.Series.size(); ++i) {
    const TVectR& v = s.Series[i];
    fits.emplace_back(v.Data(), v.Count());
    const THurst_Rescaled& h = fits.back();
    w.Int(static_cast<int64_t>(i) + 1).Tab();
    if (h.Fitted())
      w.Real(h.slope).Tab().Real(h.intercept);
    else
      w.Put(kHurstNoFit).Tab().Put(kHurstNoFit);
    w.EndLine();
  }
  w.EndLine();

  w.Put("logN");
  for (size_t i = 0; i < s.Series.size(); ++i) w.Tab().Put("logRS_").Put(SeriesName(s, i));
  w.EndLine();
  // Every series has the same length, hence the same block sizes: the
  // longest ladder gives the logN column, shorter ones leave empty cells.
  size_t longest = 0;
  for (size_t i = 1; i < fits.size(); ++i)
    if (fits[i].logN.Count() > fits[longest].logN.Count()) longest = i;
  const int32_t rows = fits.empty() ? 0 : fits[longest].logN.Count();
  for (int32_t r = 1; r <= rows; ++r) {
    w.Real(fits[longest].logN[r]);
    for (const THurst_Rescaled& h : fits) {
      w.Tab();
      if (r <= h.logRS.Count()) w.Real(h.logRS[r]);
    }
    w.EndLine();
  }
  w.Close();
  if (slopes) {
    slopes->clear();
    for (size_t i = 0; i < fits.size(); ++i) slopes->push_back({SeriesName(s, i), fits[i].Fitted(), fits[i].slope});
  }
  for (THurst_Rescaled& h : fits) h.Release();
  return entry.Written();
}

TWrittenFiles Autoco(const std::string& seriesFile, TCommandContext& ctx, std::unique_ptr<TSeriesDeDatos>* loaded,
                     const std::string& gapThreshold) {
  TCommandEntry entry(ctx);
  std::unique_ptr<TSeriesDeDatos> local;
  TSeriesDeDatos* const series = AnalysisSeries(ctx, seriesFile, loaded, local, gapThreshold, "Autoco");
  if (!series) return {};
  TSeriesDeDatos& s = *series;
  for (TVectR& v : s.Series) Autoco(v.Count(), v.Data());
  const TOutputPlace place = ctx.Output();
  TTextWriter w(place, "autoco.xlt");
  WriteHeader(w, s, "r_");
  WriteRows(w, s, s.Series.empty() ? 0 : s.Series[0].Count());
  w.Close();
  return entry.Written();
}

TWrittenFiles H2f(const std::string& seriesFile, TCommandContext& ctx, std::unique_ptr<TSeriesDeDatos>* loaded,
                  const std::string& gapThreshold) {
  TCommandEntry entry(ctx);
  std::unique_ptr<TSeriesDeDatos> local;
  TSeriesDeDatos* const series = AnalysisSeries(ctx, seriesFile, loaded, local, gapThreshold, "H2(f)");
  if (!series) return {};
  TSeriesDeDatos& s = *series;
  for (TVectR& v : s.Series) {
    if (v.Count() <= 0) continue;
    v.AddConstant(-v.Mean());
    v.ApplyHannWindow();
    H2f(v.Count(), v.Data());
  }
  const TOutputPlace place = ctx.Output();
  TTextWriter w(place, "h2f.xlt");
  WriteHeader(w, s, "h2_");
  const int32_t n = s.Series.empty() ? 0 : s.Series[0].Count();
  WriteRows(w, s, n > 0 ? n / 2 + 1 : 0);
  w.Close();
  return entry.Written();
}

}  // namespace tamboril
