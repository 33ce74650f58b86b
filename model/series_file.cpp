// TSeriesDeDatos: reader and writer of the series data file.
//
// File layout (lines numbered from 1 in file order):
//   VERSION_FORMATO_SERIES:<TAB>2        version line: any line holding the
//                                        keyword; its second token is the
//                                        version. Without it the version is 0
//                                        and every line below moves up by one.
//   NSeries                              first token, integer >= 0
//   year<TAB>month<TAB>day<TAB>hour<TAB>minute<TAB>second
//   HoursBetweenSamples                  first token through EvalToReal;
//                                        finite and above 0
//   NPoints                              first token, integer >= 0
//   PointsPerCycle                       first token, integer >= 1
//   xyx...                               only when the version > 0: character
//                                        i is "x" (SALIDA) or anything else
//                                        (ENTRADA); at least NSeries of them
//   name1<TAB>name2 ...                  NSeries tokens; missing ones are ""
//   j<TAB>v1<TAB>v2 ...                  NPoints rows: a label (read, ignored)
//                                        and NSeries reals, whitespace-
//                                        separated and free to run across
//                                        line ends; the rest of the row's last
//                                        line is ignored.
// The writer produces version 2 with CR LF line ends and every real in the
// default real format. Header tokens are cut with the separators of
// NextToken (TAB, LF, CR, space, comma, semicolon); data numbers use the
// plain syntax only (sign, digits, "." fraction, exponent), so "2,5",
// "nan" or "inf" in a row are errors of that row's line.
//
// Every failure while reading is "Error leyendo línea: " + the number of the
// line where it happened; when the data end before NPoints rows, the
// message also says how many rows there were. Rows that ran across a line
// end and lines whose text after a row's last value was dropped are
// reported in a warning each, with their first few line numbers. A header that promises more than the file holds
// (a huge NPoints or NSeries) costs nothing: values are collected as the
// rows are read, with room reserved for at most what the file's bytes can
// hold, and the series are built only once every row has been read.
#include "model/series_file.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "core/errors.h"
#include "text/tokens.h"
#include "text/number_format.h"
#include "text/expression.h"
#include "text/report.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

constexpr const char* kVersionKeyword = "VERSION_FORMATO_SERIES";

[[noreturn]] void LineError(int64_t line) {
  std::string msg = "Error leyendo l\xEDnea: ";
  AppendInt(msg, line);
  throw Exception(msg);
}

// The data ended before the rows the header promised: the line error of
// the line where it ended, and how many rows were there.
[[noreturn]] void RowsRanOut(int64_t line, size_t found, size_t promised) {
  std::string msg = "Error leyendo l\xEDnea: ";
  AppendInt(msg, line);
  msg += " (el archivo tiene ";
  AppendInt(msg, static_cast<int64_t>(found));
  msg += found == 1 ? " fila de datos" : " filas de datos";
  msg += " y el encabezado anuncia ";
  AppendInt(msg, static_cast<int64_t>(promised));
  msg += ")";
  throw Exception(msg);
}

[[noreturn]] void CannotOpen(const std::string& fileName) {
  throw EInOutError("No puedo abrir el archivo: " + fileName);
}

// The next header line; a header line missing at the end of the file is an
// error of the line that should have been there.
std::string HeaderLine(TTextReader& r) {
  if (r.Eof()) LineError(r.LineNumber() + 1);
  return r.ReadLine();
}

// The first token of `line` as an integer in [min, ...]; any other text is
// an error of line `lineNo`.
int32_t HeaderInt(std::string& line, int64_t lineNo, int32_t min = INT32_MIN) {
  int32_t v;
  try {
    v = NextInt(line);
  } catch (const Exception&) {
    LineError(lineNo);
  }
  if (v < min) LineError(lineNo);
  return v;
}

// Line numbers of the rows read in an unusual way, for one warning each.
struct TOddRows {
  static constexpr size_t kShown = 5;
  std::vector<int64_t> lines;  // the first kShown
  int64_t count = 0;
  void Add(int64_t line) {
    if (lines.size() < kShown) lines.push_back(line);
    ++count;
  }
  // "línea 9" or "líneas 9, 12, ..." (the first kShown, then "...").
  std::string List() const {
    std::string t = count == 1 ? "l\xEDnea " : "l\xEDneas ";
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) t += ", ";
      AppendInt(t, lines[i]);
    }
    if (count > static_cast<int64_t>(lines.size())) t += ", ...";
    return t;
  }
};

TSeriesDeDatos Parse(TTextReader& r, const std::string& fileName, bool headerOnly = false) {
  TStandardFormatsScope formats;
  TSeriesDeDatos s;
  s.FileName = fileName;

  std::string line = HeaderLine(r);
  if (line.find(kVersionKeyword) != std::string::npos) {
    NextToken(line);
    s.FormatVersion = HeaderInt(line, r.LineNumber());
    line = HeaderLine(r);
  } else {
    s.FormatVersion = 0;  // this line already holds NSeries
  }
  s.NSeries = HeaderInt(line, r.LineNumber(), 0);

  line = HeaderLine(r);
  for (int32_t& d : s.StartDate) d = HeaderInt(line, r.LineNumber());

  line = HeaderLine(r);
  try {
    s.HoursBetweenSamples = EvalToReal(NextToken(line));
  } catch (const Exception&) {
    LineError(r.LineNumber());
  }
  // A step of no time, or backwards, dates nothing.
  if (!std::isfinite(s.HoursBetweenSamples) || !(s.HoursBetweenSamples > 0)) LineError(r.LineNumber());

  line = HeaderLine(r);
  s.NPoints = HeaderInt(line, r.LineNumber(), 0);
  line = HeaderLine(r);
  s.PointsPerCycle = HeaderInt(line, r.LineNumber(), 1);

  const size_t ns = static_cast<size_t>(s.NSeries);
  std::vector<TIPO_SERIE> types(0);
  if (s.FormatVersion > 0) {
    line = HeaderLine(r);
    if (line.size() < ns) LineError(r.LineNumber());
    types.resize(ns);
    for (size_t i = 0; i < ns; ++i) types[i] = line[i] == 'x' ? TIPO_SERIE::SALIDA : TIPO_SERIE::ENTRADA;
  }

  line = HeaderLine(r);
  // Only a version-0 file without rows can name more series than it has
  // bytes; such a header is taken as damage rather than allocated.
  if (ns > r.Size()) LineError(r.LineNumber());
  std::vector<std::string> names(ns);
  {
    std::string_view rest = line;
    for (size_t i = 0; i < ns && !rest.empty(); ++i) names[i] = std::string(NextTokenView(rest));
  }
  if (types.empty()) types.assign(ns, TIPO_SERIE::SALIDA);
  if (headerOnly) {
    s.Names = std::move(names);
    s.SeriesTypes = std::move(types);
    return s;
  }

  // Data rows, collected row by row. Every value takes at least two bytes of
  // the file (a digit and a blank), which bounds what may be reserved.
  const size_t np = static_cast<size_t>(s.NPoints);
  std::vector<double> values;
  values.reserve(static_cast<size_t>(
      std::min<uint64_t>(static_cast<uint64_t>(np) * ns, r.Size() / 2 + 1)));
  // A row short of numbers takes the rest from the next line and text after
  // a row's last value is dropped, as the format says; both usually mean a
  // damaged file (an empty cell shifts every later value by one series), so
  // the lines where they happened are reported.
  TOddRows wrapped, overflowing;
  for (size_t j = 0; j < np; ++j) {
    const int64_t first = r.PeekTokenLine();
    int64_t label;
    if (!r.ReadInt(label)) {
      if (r.Eof()) RowsRanOut(r.PeekTokenLine(), j, np);
      LineError(r.PeekTokenLine());
    }
    for (size_t i = 0; i < ns; ++i) {
      double v;
      if (!r.ReadDouble(v)) {
        if (r.Eof()) RowsRanOut(r.PeekTokenLine(), j, np);
        LineError(r.PeekTokenLine());
      }
      values.push_back(v);
    }
    if (r.LineNumber() != first) wrapped.Add(first);
    if (r.RestOfLineHasText()) overflowing.Add(r.LineNumber());
    r.SkipRestOfLine();
  }
  if (wrapped.count > 0) {
    std::string w = "Aviso: " + fileName + ": ";
    AppendInt(w, wrapped.count);
    w += wrapped.count == 1 ? " fila de datos tiene menos valores que series y sigue"
                            : " filas de datos tienen menos valores que series y siguen";
    w += " en la l\xEDnea siguiente (" + wrapped.List() +
         "); los valores que siguen pueden quedar corridos de serie.";
    Warning(w);
  }
  if (overflowing.count > 0) {
    std::string w = "Aviso: " + fileName + ": ";
    AppendInt(w, overflowing.count);
    w += overflowing.count == 1 ? " l\xEDnea de datos tiene" : " l\xEDneas de datos tienen";
    w += " texto despu\xE9s del \xFAltimo valor de su fila, que se ignor\xF3 (" + overflowing.List() + ").";
    Warning(w);
  }

  s.Names = std::move(names);
  s.SeriesTypes = std::move(types);
  s.Series.reserve(ns);
  std::vector<double*> dst(ns);
  for (size_t i = 0; i < ns; ++i) {
    s.Series.emplace_back(s.NPoints);
    dst[i] = s.Series.back().Data();
  }
  const double* src = values.data();
  for (size_t j = 0; j < np; ++j)
    for (size_t i = 0; i < ns; ++i) dst[i][j] = *src++;
  return s;
}

}  // namespace

TSeriesDeDatos TSeriesDeDatos::LoadFromFile(const std::string& fileName) {
  TTextReader r;
  if (!r.Open(fileName)) CannotOpen(fileName);
  return Parse(r, fileName);
}

TSeriesDeDatos TSeriesDeDatos::LoadHeaderFromFile(const std::string& fileName) {
  TTextReader r;
  if (!r.Open(fileName)) CannotOpen(fileName);
  return Parse(r, fileName, true);
}

TSeriesDeDatos TSeriesDeDatos::LoadFromText(std::string text, const std::string& fileName) {
  TTextReader r;
  r.OpenText(std::move(text));
  return Parse(r, fileName);
}

void TSeriesDeDatos::WriteToFile(const std::string& fileName) { WriteToFile(TOutputPlace(), fileName); }

void TSeriesDeDatos::WriteToFile(const TOutputPlace& place, const std::string& fileName) {
  const std::string path = place.PathOf(fileName);
  // The fields are public and callers change them: a count that the lists
  // do not back is refused before anything is created.
  const size_t ns = NSeries < 0 ? 0 : static_cast<size_t>(NSeries);
  if (NSeries < 0 || NPoints < 0 || Names.size() < ns || Series.size() < ns || SeriesTypes.size() < ns)
    throw ERangeError();
  for (size_t i = 0; i < ns; ++i)
    if (Series[i].Count() < NPoints) throw ERangeError();

  // The file is written under a temporary name and renamed over the target
  // when complete, so a failure (a NaN, a full disk) leaves the old file as
  // it was. A target that exists but may not be written is refused as the
  // direct creation would have refused it.
  if (::access(path.c_str(), F_OK) == 0 && (::access(path.c_str(), W_OK) != 0 || !FileExists(path)))
    CannotOpen(fileName);
  std::unique_ptr<TTextWriter> writer;
  try {
    writer = std::make_unique<TTextWriter>(place, fileName, true);
  } catch (const EInOutError&) {
    CannotOpen(fileName);
  }
  TTextWriter& w = *writer;
  TStandardFormatsScope formats;

  w.Put(kVersionKeyword).Put(":\t").Int(2).EndLine();
  w.Int(NSeries).EndLine();
  for (size_t k = 0; k < StartDate.size(); ++k) {
    if (k > 0) w.Tab();
    w.Int(StartDate[k]);
  }
  w.EndLine();
  w.Real(HoursBetweenSamples).EndLine();
  w.Int(NPoints).EndLine();
  w.Int(PointsPerCycle).EndLine();
  for (size_t i = 0; i < ns; ++i) w.Put(SeriesTypes[i] == TIPO_SERIE::SALIDA ? 'x' : 'y');
  w.EndLine();
  for (size_t i = 0; i < ns; ++i) {
    if (i > 0) w.Tab();
    w.Put(Names[i]);
  }
  w.EndLine();

  std::vector<const double*> src(ns);
  for (size_t i = 0; i < ns; ++i) src[i] = Series[i].Data();
  std::string& buf = w.Buffer();
  for (int32_t j = 1; j <= NPoints; ++j) {
    AppendInt(buf, j);
    for (size_t i = 0; i < ns; ++i) {
      buf += '\t';
      AppendReal(buf, src[i][j - 1]);
    }
    w.EndLine();
  }
  w.Close();
  FileName = fileName;
}

}  // namespace tamboril
